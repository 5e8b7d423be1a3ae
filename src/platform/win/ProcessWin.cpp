#ifdef _WIN32

#include "platform/win/ProcessWin.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/win/WideText.h"

namespace fyllark::platform {

namespace {

constexpr DWORD kPipeBufferBytes = 64 * 1024;
// After the program has ended, how long output still open elsewhere (something it left running
// outside the job) is waited for. Output the program wrote itself is in the pipe by then.
constexpr ULONGLONG kOutputGraceMilliseconds = 1000;
// Longest single wait; INFINITE (0xFFFFFFFF) must not be passed by accident.
constexpr ULONGLONG kMaxWaitSlice = 0x7FFFFFFF;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE Get() const { return m_handle; }
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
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

// The command line CreateProcess is given: each argument quoted so that the program's own parsing
// gives it back unchanged. Batch files are refused: CreateProcess hands them to cmd.exe, which
// parses the arguments again.
bool CommandLineOf(const ProcessRequest& request, std::wstring& commandLine, std::string& error)
{
    std::wstring extension = request.program.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    if (extension == L".bat" || extension == L".cmd") {
        error = "Kommandofiler startas inte: " + PathToUtf8(request.program) + ".";
        return false;
    }
    AppendQuoted(commandLine, request.program.wstring());
    for (const std::string& argument : request.arguments) {
        commandLine += L' ';
        AppendQuoted(commandLine, WideFromUtf8(argument));
    }
    return true;
}

std::string ErrorText(const std::string& what, DWORD code)
{
    return what + ": Windows-fel " + std::to_string(code) + ".";
}

// The program's output comes through a named pipe read with overlapped I/O, so the program's end,
// its output and the time limit are waited for together on this thread: no blocking read can
// keep the run alive. The read end is not inheritable; the write end is, for the program.
bool CreateOutputPipe(Handle& readEnd, Handle& writeEnd)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\fyllark-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L"-" + std::to_wstring(::GetTickCount64());
    // The first instance only: a pipe of that name made by anyone else is never used.
    readEnd.Reset(::CreateNamedPipeW(name.c_str(),
                                     PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                     kPipeBufferBytes, kPipeBufferBytes, 0, nullptr));
    if (!readEnd.Valid()) {
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    writeEnd.Reset(
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return writeEnd.Valid();
}

// Reads the pipe with one overlapped read at a time; its event is set when a read has ended.
class OutputReader {
public:
    OutputReader(HANDLE pipe, std::string& output) : m_pipe(pipe), m_output(output)
    {
        m_event.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_overlapped.hEvent = m_event.Get();
    }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    // The buffer and the OVERLAPPED must outlive the read that uses them.
    ~OutputReader() { Stop(); }

    bool Valid() const { return m_event.Valid(); }
    bool Open() const { return m_open; }
    HANDLE Event() const { return m_event.Get(); }

    void Start() { Issue(); }

    // After the event was set: keeps what the read got and starts the next one.
    void Collect()
    {
        DWORD got = 0;
        if (::GetOverlappedResult(m_pipe, &m_overlapped, &got, FALSE)) {
            Keep(got);
            m_pending = false;
            Issue();
            return;
        }
        if (::GetLastError() == ERROR_IO_INCOMPLETE) {
            return;
        }
        // ERROR_BROKEN_PIPE: every writer has closed its end.
        m_pending = false;
        m_open = false;
    }

    // Cancels a read still waiting and waits for it to be done with the buffer.
    void Stop()
    {
        if (m_pending) {
            ::CancelIoEx(m_pipe, &m_overlapped);
            DWORD got = 0;
            if (::GetOverlappedResult(m_pipe, &m_overlapped, &got, TRUE)) {
                Keep(got);
            }
            m_pending = false;
        }
        m_open = false;
    }

private:
    void Issue()
    {
        ::ResetEvent(m_event.Get());
        // A read that ends at once still sets the event, so both ways are collected alike.
        if (::ReadFile(m_pipe, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr, &m_overlapped) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            m_pending = true;
        } else {
            m_open = false;
        }
    }

    void Keep(DWORD got)
    {
        if (m_output.size() < kMaxProcessOutput) {
            m_output.append(m_buffer.data(), std::min<std::size_t>(got, kMaxProcessOutput - m_output.size()));
        }
    }

    HANDLE m_pipe;
    std::string& m_output;
    Handle m_event;
    OVERLAPPED m_overlapped{};
    std::vector<char> m_buffer = std::vector<char>(kPipeBufferBytes);
    bool m_pending = false;
    bool m_open = true;
};

// Names exactly the handles the program inherits; without it, every inheritable handle of this
// process (another thread's pipes, say) would go to the program too.
class InheritedHandles {
public:
    InheritedHandles(HANDLE first, HANDLE second) : m_handles{first, second}
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_storage = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return;
        }
        m_list = list;
        if (!::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles, sizeof m_handles,
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(m_list);
            m_list = nullptr;
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles()
    {
        if (m_list != nullptr) {
            ::DeleteProcThreadAttributeList(m_list);
        }
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_list; }

private:
    HANDLE m_handles[2];
    std::unique_ptr<std::max_align_t[]> m_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

}  // namespace

ProcessResult RunProcess(const ProcessRequest& request)
{
    return RunProcess(request, ProcessContainment::Job);
}

ProcessResult RunProcess(const ProcessRequest& request, ProcessContainment containment)
{
    ProcessResult result;
    const std::string programName = PathToUtf8(request.program);
    const std::wstring program = request.program.wstring();
    std::wstring commandLine;
    if (!CommandLineOf(request, commandLine, result.error)) {
        return result;
    }

    Handle outRead, outWrite;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nullIn(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nullIn.Valid() || !CreateOutputPipe(outRead, outWrite)) {
        result.error = ErrorText("Kan inte förbereda start av " + programName, ::GetLastError());
        return result;
    }
    // Everything the program starts stays in the job and ends with it.
    Handle job;
    if (containment == ProcessContainment::Job) {
        job.Reset(::CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!job.Valid() ||
            !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            result.error = ErrorText("Kan inte förbereda start av " + programName, ::GetLastError());
            return result;
        }
    }
    const InheritedHandles inherited(nullIn.Get(), outWrite.Get());
    if (inherited.Get() == nullptr) {
        result.error = ErrorText("Kan inte förbereda start av " + programName, ::GetLastError());
        return result;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullIn.Get();
    startup.StartupInfo.hStdOutput = outWrite.Get();
    startup.StartupInfo.hStdError = outWrite.Get();
    startup.lpAttributeList = inherited.Get();
    PROCESS_INFORMATION info{};
    const std::wstring workingDirectory = request.workingDirectory.wstring();
    if (!::CreateProcessW(
            program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
            workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup.StartupInfo, &info)) {
        result.error = ErrorText("Kan inte starta " + programName, ::GetLastError());
        return result;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Assignment can fail (a caller in a job that allows no other); the program then runs alone,
    // and only it can be ended.
    const bool inJob = job.Valid() && ::AssignProcessToJobObject(job.Get(), process.Get()) != 0;
    ::ResumeThread(thread.Get());
    outWrite.Close();
    nullIn.Close();

    OutputReader reader(outRead.Get(), result.output);
    if (!reader.Valid()) {
        const DWORD code = ::GetLastError();
        ::TerminateProcess(process.Get(), 1);
        if (inJob) {
            ::TerminateJobObject(job.Get(), 1);
        }
        result.error = ErrorText("Kan inte läsa utdata från " + programName, code);
        return result;
    }
    reader.Start();

    const ULONGLONG limit =
        static_cast<ULONGLONG>(std::max<std::chrono::milliseconds::rep>(request.timeout.count(), 0));
    const ULONGLONG started = ::GetTickCount64();
    bool ended = false;
    bool timedOut = false;
    DWORD waitError = ERROR_SUCCESS;
    while (!ended && !timedOut && waitError == ERROR_SUCCESS) {
        const ULONGLONG elapsed = ::GetTickCount64() - started;
        if (elapsed >= limit) {
            timedOut = true;
            break;
        }
        const HANDLE objects[2] = {process.Get(), reader.Event()};
        const DWORD count = reader.Open() ? 2 : 1;
        const DWORD waited = ::WaitForMultipleObjects(count, objects, FALSE,
                                                      static_cast<DWORD>(std::min(limit - elapsed, kMaxWaitSlice)));
        if (waited == WAIT_OBJECT_0) {
            ended = true;
        } else if (waited == WAIT_OBJECT_0 + 1) {
            reader.Collect();
        } else if (waited != WAIT_TIMEOUT) {
            waitError = ::GetLastError();
            if (waitError == ERROR_SUCCESS) {
                waitError = ERROR_INVALID_FUNCTION;  // WAIT_ABANDONED cannot come from these objects
            }
        }
    }

    // Ends whatever the program left running, and the program itself unless it ended.
    if (inJob) {
        ::TerminateJobObject(job.Get(), 1);
    }
    if (!ended) {
        ::TerminateProcess(process.Get(), 1);
    }
    const ULONGLONG graceStarted = ::GetTickCount64();
    while (reader.Open()) {
        const ULONGLONG elapsed = ::GetTickCount64() - graceStarted;
        if (elapsed >= kOutputGraceMilliseconds ||
            ::WaitForSingleObject(reader.Event(), static_cast<DWORD>(kOutputGraceMilliseconds - elapsed)) !=
                WAIT_OBJECT_0) {
            break;
        }
        reader.Collect();
    }
    reader.Stop();

    if (timedOut) {
        result.outcome = ProcessOutcome::TimedOut;
        return result;
    }
    DWORD exitCode = 0;
    if (waitError != ERROR_SUCCESS) {
        result.outcome = ProcessOutcome::Signalled;
        result.error = ErrorText("Kan inte vänta på att " + programName + " ska sluta; den avslutades", waitError);
    } else if (!::GetExitCodeProcess(process.Get(), &exitCode)) {
        result.outcome = ProcessOutcome::Signalled;
        result.error = ErrorText("Hur " + programName + " slutade går inte att veta", ::GetLastError());
    } else {
        result.outcome = ProcessOutcome::Exited;
        result.exitCode = static_cast<int>(exitCode);
    }
    return result;
}

ProcessResult StartAndWatch(const ProcessRequest& request)
{
    ProcessResult result;
    const std::string programName = PathToUtf8(request.program);
    const std::wstring program = request.program.wstring();
    std::wstring commandLine;
    if (!CommandLineOf(request, commandLine, result.error)) {
        return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring workingDirectory = request.workingDirectory.wstring();
    // No job and no inherited handle: the program outlives the watch and the caller.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          nullptr, workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info)) {
        result.error = ErrorText("Kan inte starta " + programName, ::GetLastError());
        return result;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    const auto limit = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(request.timeout.count(), 0, std::chrono::milliseconds::rep{60'000}));
    if (::WaitForSingleObject(process.Get(), limit) != WAIT_OBJECT_0) {
        result.outcome = ProcessOutcome::TimedOut;
        return result;
    }
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.Get(), &exitCode)) {
        result.outcome = ProcessOutcome::Signalled;
        result.error = ErrorText("Hur " + programName + " slutade går inte att veta", ::GetLastError());
        return result;
    }
    result.outcome = ProcessOutcome::Exited;
    result.exitCode = static_cast<int>(exitCode);
    return result;
}

}  // namespace fyllark::platform

#endif  // _WIN32
