/*
 * Gives one holder at a time an exclusive lock on a file, also between processes. Acquire opens or
 * creates the file and tries until it gets the lock or the time is up; the lock then lasts until
 * Release closes the handle. The lock file itself stays on disk.
 */
#ifdef _WIN32

#include "platform/FileLock.h"

#include <thread>

#include <windows.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

void SetError(std::string* error, const std::string& what, DWORD code)
{
    if (error != nullptr) {
        *error = what + " (Windows error " + std::to_string(code) + ")";
    }
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds timeout,
                                          std::string* error)
{
    const HANDLE handle = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetError(error, "cannot open the lock file " + PathToUtf8(lockFile), ::GetLastError());
        return std::nullopt;
    }
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        OVERLAPPED whole{};
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            break;
        }
        const DWORD code = ::GetLastError();
        // Only a lock held elsewhere is worth waiting for. The deadline is checked after an
        // attempt, so a timeout of 0 still tries once, and 12 ms tries at about 0, 5, 10 and 15
        // ms.
        if (code != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
            SetError(error, "cannot lock " + PathToUtf8(lockFile), code);
            ::CloseHandle(handle);
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

void FileLock::Release() noexcept
{
    if (m_handle != kNoHandle) {
        // Closing the handle drops the lock.
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
        // Makes a second Release do nothing.
        m_handle = kNoHandle;
    }
}

}  // namespace fyllark::platform

#endif  // _WIN32
