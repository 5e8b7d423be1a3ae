#include "platform/Process.h"

#include <algorithm>
#include <cwctype>
#include <thread>

#include <windows.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE Get() const { return m_handle; }
    HANDLE* Put()
    {
        Close();
        return &m_handle;
    }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (Valid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

std::wstring Widen(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument quoted so that the program's command-line parser gives it back unchanged
// (the rules of CommandLineToArgvW and the C runtime).
void AppendQuoted(std::wstring& commandLine, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        commandLine += argument;
        return;
    }
    commandLine += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            commandLine.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
        } else {
            commandLine.append(backslashes, L'\\');
        }
        commandLine += *it;
    }
    commandLine += L'"';
}

std::string LastErrorText(const std::string& what)
{
    return what + ": Windows error " + std::to_string(::GetLastError()) + ".";
}

}  // namespace

ProcessResult RunProcess(const ProcessRequest& request)
{
    ProcessResult result;
    const std::wstring program = request.program.wstring();
    std::wstring extension = request.program.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    // CreateProcess hands batch files to cmd.exe, which parses the arguments again.
    if (extension == L".bat" || extension == L".cmd") {
        result.error = "Batch files are not started: " + PathToUtf8(request.program) + ".";
        return result;
    }

    std::wstring commandLine;
    AppendQuoted(commandLine, program);
    for (const std::string& argument : request.arguments) {
        commandLine += L' ';
        AppendQuoted(commandLine, Widen(argument));
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite;
    if (!::CreatePipe(outRead.Put(), outWrite.Put(), &inherit, 0) ||
        !::SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0)) {
        result.error = LastErrorText("Cannot prepare to start " + PathToUtf8(request.program));
        return result;
    }
    Handle nullIn(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    // Everything the program starts stays in the job and ends with it.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!nullIn.Valid() || !job.Valid() ||
        !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        result.error = LastErrorText("Cannot prepare to start " + PathToUtf8(request.program));
        return result;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullIn.Get();
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = outWrite.Get();
    PROCESS_INFORMATION info{};
    const std::wstring workingDirectory = request.workingDirectory.wstring();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info)) {
        result.error = LastErrorText("Cannot start " + PathToUtf8(request.program));
        return result;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Outside the job (assignment can fail), a program that runs too long is ended on its own.
    const bool inJob = ::AssignProcessToJobObject(job.Get(), process.Get()) != 0;
    ::ResumeThread(thread.Get());
    outWrite.Close();
    nullIn.Close();

    // Read on a thread of its own, so a full pipe never stalls the program; joined before the result
    // is touched.
    std::thread reader([&] {
        char buffer[16 * 1024];
        DWORD got = 0;
        while (::ReadFile(outRead.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            if (result.output.size() < kMaxProcessOutput) {
                result.output.append(buffer, std::min<std::size_t>(got, kMaxProcessOutput - result.output.size()));
            }
        }
    });

    const DWORD waited = ::WaitForSingleObject(process.Get(), static_cast<DWORD>(request.timeout.count()));
    ::TerminateJobObject(job.Get(), 1);
    if (!inJob && waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), 1);
    }
    reader.join();
    if (waited == WAIT_TIMEOUT) {
        result.outcome = ProcessOutcome::TimedOut;
        return result;
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.Get(), &exitCode);
    result.outcome = ProcessOutcome::Exited;
    result.exitCode = static_cast<int>(exitCode);
    return result;
}

}  // namespace fyllark::platform
