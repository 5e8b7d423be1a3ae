#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ClaimedFileSystem.h"
#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

constexpr std::uint64_t kWritebackStep = std::uint64_t{1} << 20;

// Returns false so that callers can return its result directly. The code comes as an argument
// because closing or unlinking the temporary first may change errno.
bool Fail(std::string* error, std::error_code* codeOut, const std::string& what, int code)
{
    const std::error_code why(code, std::generic_category());
    if (error != nullptr) {
        *error = what + ": " + why.message();
    }
    if (codeOut != nullptr) {
        *codeOut = why;
    }
    return false;
}

// The pid tells processes apart and the atomic counter tells calls and threads apart. With pid
// 4660, seed 0xabc and a fresh counter this gives "1234-abc-0", then "1234-abc-1".
std::string RandomPart()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%x-%x-%x", static_cast<unsigned>(::getpid()), seed, counter++);
    return buffer;
}

// write may take fewer bytes than asked: if 4 of 10 go through, the loop goes on with the
// remaining 6. After false, errno is still that of the failed write.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename changes the folder, not the file, so the folder needs its own flush to keep the new
// name through a crash. A bare file name has an empty parent, which means the current folder.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Some file systems cannot flush a folder; the rename has happened all the same.
        (void)::fsync(fd);
        ::close(fd);
    }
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
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target;
        temporary += std::string(kAtomicTemporaryInfix) + RandomPart();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int failure = errno;
        if (fd < 0 && failure != EEXIST && failure != EINTR) {
            return Fail(error, code, "cannot create " + PathToUtf8(temporary), failure);
        }
    }
    if (fd < 0) {
        return Fail(error, code, "cannot create a temporary file beside " + PathToUtf8(target), EEXIST);
    }
    const auto discard = [&]() {
        ::close(fd);
        ::unlink(temporary.c_str());
    };
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        (void)::fchmod(fd, existing.st_mode & 07777);
    }
    int writeFailure = 0;
    bool produced = false;
    // What is written is handed to the disk a megabyte at a time while the rest is made, so that the fsync
    // at the end waits for little more than the last of it.
    std::uint64_t written = 0;
    std::uint64_t handedOn = 0;
    try {
        produced = produce([&](std::string_view piece) {
            if (writeFailure == 0 && !WriteAll(fd, piece)) {
                writeFailure = errno != 0 ? errno : EIO;
            }
            written += piece.size();
#if defined(__linux__)
            if (writeFailure == 0 && written - handedOn >= kWritebackStep) {
                // Only starts the writing; a file system that cannot is left to the fsync.
                (void)::sync_file_range(fd, static_cast<off_t>(handedOn), static_cast<off_t>(written - handedOn),
                                        SYNC_FILE_RANGE_WRITE);
                handedOn = written;
            }
#endif
            return writeFailure == 0;
        });
    } catch (...) {
        discard();
        throw;
    }
    if (writeFailure != 0) {
        discard();
        return Fail(error, code, "cannot write " + PathToUtf8(temporary), writeFailure);
    }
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
    if (::fsync(fd) != 0) {
        const int failure = errno;
        discard();
        return Fail(error, code, "cannot write " + PathToUtf8(temporary), failure);
    }
    if (::close(fd) != 0) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return Fail(error, code, "cannot write " + PathToUtf8(temporary), failure);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return Fail(error, code, "cannot replace " + PathToUtf8(target), failure);
    }
    SyncFolder(target.parent_path());
    return true;
}

namespace claims {

// With lock, the result is the descriptor holding the lock, which the caller owns until
// CloseHandle. Without it, 0 only says that the name was created; nothing stays open.
std::intptr_t CreateExclusive(const std::filesystem::path& path, bool lock, std::error_code& code)
{
    int fd = -1;
    do {
        // O_EXCL with O_CREAT fails on any existing name, a dangling link included, and never follows one.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        code = std::error_code(errno, std::generic_category());
        return kNoHandle;
    }
    if (!lock) {
        ::close(fd);
        return 0;
    }
    // A cleaner may hold it a moment to test it; it lets go without removing a file this young.
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Should the name have been taken away before the lock was had, the lock holds nothing: the
    // caller tries another name, as for a taken one.
    struct stat held {};
    struct stat named {};
    const bool same = locked == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (!same) {
        // When flock failed, the && chain stopped there, so errno is still its own.
        code = locked != 0 ? std::error_code(errno, std::generic_category())
                           : std::make_error_code(std::errc::file_exists);
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

void CloseHandle(std::intptr_t handle) noexcept
{
    if (handle != kNoHandle) {
        ::close(static_cast<int>(handle));
    }
}

// Only Taken hands over a descriptor. An open that fails for another reason, such as missing
// permission, counts as Held, so a lock that cannot be examined is not taken for an abandoned one.
// O_NONBLOCK keeps the open from waiting on a FIFO.
LockState TakeLock(const std::filesystem::path& lock, std::intptr_t& handle)
{
    handle = kNoHandle;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Gone, or a link where a lock file should be: nothing holds it.
        return errno == ENOENT || errno == ELOOP ? LockState::Missing : LockState::Held;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return LockState::Missing;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return LockState::Held;
    }
    handle = fd;
    return LockState::Taken;
}

// A link is judged by its own age, not its target's. False covers a missing name, a folder, a file
// not older than the limit and a failed unlink.
bool RemoveIfOlder(const std::filesystem::path& path, std::chrono::system_clock::time_point before)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    // unlink removes a link itself and refuses a folder, should one have taken the name since.
    return changed < before && ::unlink(path.c_str()) == 0;
}

void RemoveName(const std::filesystem::path& path) noexcept
{
    ::unlink(path.c_str());
}

}  // namespace claims

}  // namespace fyllark::platform
