// A program for the process tests on Windows, where no shell tools can be counted on. Its first
// argument says what to do:
//   args A B ...       writes each argument as "[A]\n", UTF-8
//   exit N             ends with exit code N
//   sleep MS           sleeps, then ends with 0
//   spawn MS           starts "sleep MS" (which shares its output), writes its process id and a
//                      line break, then sleeps MS itself
//   spawn-and-exit MS  the same, but ends at once
//   reset-event H      resets the event with handle value H, if this process holds one there
//   flood BYTES        writes that many bytes

#include <cstdint>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

void Write(const std::string& text)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The grandchild inherits the standard streams, as programs started by a program usually do.
DWORD StartSleeper(const wchar_t* milliseconds)
{
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" sleep " + milliseconds;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        return 0;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        return 100;
    }
    const std::wstring mode = argv[1];
    const wchar_t* value = argc > 2 ? argv[2] : L"0";
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) {
            Write("[" + Utf8(argv[i]) + "]\n");
        }
        return 0;
    }
    if (mode == L"exit") {
        return static_cast<int>(std::wcstol(value, nullptr, 10));
    }
    if (mode == L"sleep") {
        ::Sleep(static_cast<DWORD>(std::wcstoul(value, nullptr, 10)));
        return 0;
    }
    if (mode == L"spawn" || mode == L"spawn-and-exit") {
        const DWORD pid = StartSleeper(value);
        if (pid == 0) {
            return 101;
        }
        Write(std::to_string(pid) + "\n");
        if (mode == L"spawn") {
            ::Sleep(static_cast<DWORD>(std::wcstoul(value, nullptr, 10)));
        }
        return 0;
    }
    if (mode == L"reset-event") {
        const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
        ::ResetEvent(handle);
        return 0;
    }
    if (mode == L"flood") {
        const std::string block(4096, 'x');
        for (unsigned long left = std::wcstoul(value, nullptr, 10); left > 0;) {
            const unsigned long n = left < block.size() ? left : static_cast<unsigned long>(block.size());
            Write(block.substr(0, n));
            left -= n;
        }
        return 0;
    }
    return 102;
}
