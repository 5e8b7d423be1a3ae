/*
 * Replaces files by way of a temporary file, and supplies the Windows side of creating, locking
 * and removing claim files. Both write functions take one path: a new file beside the target is
 * filled piece by piece, flushed, closed and then moved over the target. The target is not touched
 * before that move, and a failure on the way deletes the temporary file. In the claims functions a
 * lock lasts as long as its open handle, which the caller must close.
 */
#ifdef _WIN32

#include "platform/AtomicFile.h"

#include <atomic>
#include <random>

#include <windows.h>

#include "platform/ClaimedFileSystem.h"
#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

// The result is false in every case, so that callers can report and return in one statement.
// Either output may be null.
bool Fail(std::string* error, std::error_code* codeOut, const std::string& what, DWORD code)
{
    if (error != nullptr) {
        *error = what + " (Windows error " + std::to_string(code) + ")";
    }
    if (codeOut != nullptr) {
        *codeOut = std::error_code(static_cast<int>(code), std::system_category());
    }
    return false;
}

// The process id and the counter keep names apart between running processes and between calls; the
// seed helps against files left by an earlier process with the same id.
std::wstring RandomPart()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"-" + std::to_wstring(counter++);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         std::error_code* code)
{
    return WriteFileAtomicallyInPieces(
        target, [bytes](const AtomicFilePieces& write) { return write(bytes); }, error, code);
}

bool WriteFileAtomicallyInPieces(const std::filesystem::path& target,
                                 const std::function<bool(const AtomicFilePieces& write)>& produce, std::string* error,
                                 std::error_code* code)
{
    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Only a name that is already taken leads to another attempt; other errors end the call at
    // once.
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target;
        // The name is extended, not moved to another folder, so the final move stays within the
        // target's folder.
        temporary += std::filesystem::path(std::string(kAtomicTemporaryInfix)).native() + RandomPart();
        handle =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return Fail(error, code, "cannot create " + PathToUtf8(temporary), ::GetLastError());
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(error, code, "cannot create a temporary file beside " + PathToUtf8(target), ERROR_FILE_EXISTS);
    }
    const auto discard = [&]() {
        ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
    };
    // Kept outside the callback, so a write error still fails the call when the producer ignores
    // the false it was given.
    DWORD writeError = ERROR_SUCCESS;
    bool produced = false;
    try {
        produced = produce([&](std::string_view piece) {
            while (writeError == ERROR_SUCCESS && !piece.empty()) {
                // WriteFile takes a 32-bit count, so large pieces are split: 2.5 GiB goes out as
                // 1, 1 and 0.5 GiB.
                const DWORD chunk = piece.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(piece.size());
                DWORD done = 0;
                if (::WriteFile(handle, piece.data(), chunk, &done, nullptr) == 0) {
                    writeError = ::GetLastError();
                    // A failure without an error code must still count as one; otherwise the loop
                    // would go on and the loss would pass as success.
                    writeError = writeError == ERROR_SUCCESS ? ERROR_WRITE_FAULT : writeError;
                }
                // Drops only what was written, so a partial write goes on with the rest.
                piece.remove_prefix(done);
            }
            return writeError == ERROR_SUCCESS;
        });
    } catch (...) {
        // The producer's exception reaches the caller, but leaves neither an open handle nor a
        // temporary file.
        discard();
        throw;
    }
    // Flushed before the move, so that the target's name is not given to data still waiting in the
    // cache.
    if (writeError == ERROR_SUCCESS && produced && ::FlushFileBuffers(handle) == 0) {
        writeError = ::GetLastError();
    }
    if (writeError != ERROR_SUCCESS) {
        discard();
        return Fail(error, code, "cannot write " + PathToUtf8(temporary), writeError);
    }
    // The producer gave up without a write error. There is no system error to pass on, so the code
    // is cleared, which lets the caller tell this case apart.
    if (!produced) {
        discard();
        if (error != nullptr) {
            *error = "the contents of " + PathToUtf8(target) + " could not be made";
        }
        if (code != nullptr) {
            code->clear();
        }
        return false;
    }
    ::CloseHandle(handle);
    // The handle has to be closed by now: it was opened without sharing and would block the move.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before the temporary file is deleted, since that call may change the last error.
        const DWORD failure = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return Fail(error, code, "cannot replace " + PathToUtf8(target), failure);
    }
    return true;
}

namespace claims {

namespace {

std::error_code SystemError(DWORD code)
{
    // The file-exists errors as the portable code the callers test for.
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(code), std::system_category()};
}

// Covers the largest possible range from offset 0, so it also works on an empty file. It fails at
// once instead of waiting when another handle holds the lock.
bool LockWhole(HANDLE handle)
{
    OVERLAPPED whole{};
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) !=
           0;
}

}  // namespace

// Gives the open, locked handle when a lock is asked for, and 0 when the file is only created and
// closed again. On failure it gives kNoHandle and sets the code; on success the code is left
// untouched.
std::intptr_t CreateExclusive(const std::filesystem::path& path, bool lock, std::error_code& code)
{
    // CREATE_NEW fails on any existing name, a link included. A lock file is shared for deleting
    // only: from the moment it exists no cleaner can open it, which tells it that it is in use.
    const DWORD share = lock ? FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        code = SystemError(::GetLastError());
        return kNoHandle;
    }
    if (!lock) {
        ::CloseHandle(handle);
        return 0;
    }
    if (!LockWhole(handle)) {
        // The error is saved first. The name is then deleted while the handle is still open, which
        // FILE_SHARE_DELETE permits.
        code = SystemError(::GetLastError());
        ::DeleteFileW(path.c_str());
        ::CloseHandle(handle);
        return kNoHandle;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

void CloseHandle(std::intptr_t handle) noexcept
{
    if (handle != kNoHandle) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
}

// Taken hands the caller an open handle to close later; otherwise the handle is kNoHandle. Missing
// covers an absent name and also a folder or link, which are not lock files.
LockState TakeLock(const std::filesystem::path& lock, std::intptr_t& handle)
{
    handle = kNoHandle;
    const DWORD attributes = ::GetFileAttributesW(lock.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        // An unclear failure, such as denied access, counts as Held, so a lock that may be in use
        // is not taken for abandoned.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? LockState::Missing : LockState::Held;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return LockState::Missing;
    }
    const HANDLE opened = ::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        // A lock file still open in CreateExclusive's way refuses this open with a sharing
        // violation, and so ends up as Held.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? LockState::Missing : LockState::Held;
    }
    if (!LockWhole(opened)) {
        ::CloseHandle(opened);
        return LockState::Held;
    }
    handle = reinterpret_cast<std::intptr_t>(opened);
    return LockState::Taken;
}

// True only when the file was really deleted. A folder, an unreadable time or a failed deletion
// gives false.
bool RemoveIfOlder(const std::filesystem::path& path, std::chrono::system_clock::time_point before)
{
    // The attributes of the name itself: a link's own, not its target's.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    // 100-nanosecond steps since 1601; the system clock counts from 1970.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // An earlier time would wrap round to a huge value in the unsigned subtraction below.
    if (ticks < kUnixEpoch) {
        return false;
    }
    // For example, 10,000,000 steps past the epoch become 1,000,000,000 ns, one second after the
    // start of 1970.
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds((ticks - kUnixEpoch) * 100)));
    // DeleteFileW removes a file link itself and refuses a folder.
    return changed < before && ::DeleteFileW(path.c_str()) != 0;
}

void RemoveName(const std::filesystem::path& path) noexcept
{
    ::DeleteFileW(path.c_str());
}

}  // namespace claims

}  // namespace fyllark::platform

#endif  // _WIN32
