/*
 * Takes an exclusive flock on a lock file, created when missing, by trying without blocking until
 * a deadline. The resulting FileLock holds the open descriptor, and the file itself stays in place
 * after release.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

void SetError(std::string* error, const std::string& what, int code)
{
    if (error != nullptr) {
        *error = what + ": " + std::error_code(code, std::generic_category()).message();
    }
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds timeout,
                                          std::string* error)
{
    int fd = -1;
    do {
        fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        SetError(error, "cannot open the lock file " + PathToUtf8(lockFile), code);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // flock has no timeout of its own, hence the non-blocking tries with a pause between them. The
    // lock is tried before the clock is read, so a zero timeout still gets one attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EINTR) {
            continue;
        }
        if (code != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            SetError(error, "cannot lock " + PathToUtf8(lockFile), code);
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    return FileLock(fd);
}

void FileLock::Release() noexcept
{
    if (m_handle != kNoHandle) {
        // Closing the descriptor drops the lock.
        ::close(static_cast<int>(m_handle));
        // Makes a second Release harmless: the number may by then belong to another file.
        m_handle = kNoHandle;
    }
}

}  // namespace fyllark::platform
