#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

// What ClaimedFile and RemoveAbandonedClaims need of the system (posix/, win/).
namespace fyllark::platform::claims {

inline constexpr std::intptr_t kNoHandle = -1;

// Creates the file exclusively, never through a link; kNoHandle with code set when it cannot be made
// (std::errc::file_exists when the name is taken in any form). With lock, the file is kept open and
// locked and its handle returned; without, it is closed again and 0 returned.
std::intptr_t CreateExclusive(const std::filesystem::path& path, bool lock, std::error_code& code);
// Closes a handle of CreateExclusive or TakeLock, which drops its lock.
void CloseHandle(std::intptr_t handle) noexcept;

enum class LockState {
    Missing,  // no lock file (or not one of ours: a link, a folder)
    Taken,    // its holder is gone; now held by the caller
    Held,     // a live process holds it, or the system cannot tell
};
LockState TakeLock(const std::filesystem::path& lock, std::intptr_t& handle);

// Removes the name itself (a link, not what it points to), never a folder; only when it was last
// changed before `before`. True when removed.
bool RemoveIfOlder(const std::filesystem::path& path, std::chrono::system_clock::time_point before);
// Removes the name itself, never a folder; quietly does nothing when it is not there.
void RemoveName(const std::filesystem::path& path) noexcept;

}  // namespace fyllark::platform::claims
