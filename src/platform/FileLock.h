#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace fyllark::platform {

// How long a writer waits for another one before it gives up.
inline constexpr std::chrono::milliseconds kFileLockTimeout{10000};

// An exclusive advisory lock on a lock file, held until the object is destroyed. Other processes
// that lock the same file wait for it; the operating system drops the lock when its holder ends,
// however it ends, so a killed writer never blocks the others.
class FileLock {
public:
    // Creates the lock file when it is missing. nullopt, with the reason in error (when given),
    // when the file cannot be opened or the lock is not free within the timeout.
    static std::optional<FileLock> Acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds timeout,
                                           std::string* error);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
    void Release() noexcept;

    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;  // a file descriptor, or a Windows HANDLE
};

}  // namespace fyllark::platform
