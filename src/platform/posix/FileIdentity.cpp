/*
 * Takes a snapshot of a file's device, inode, size and times from one stat call, so that comparing
 * two snapshots shows a replaced or rewritten file.
 */
#include "platform/FileIdentity.h"

#include <cerrno>

#include <sys/stat.h>

namespace fyllark::platform {

namespace {

std::int64_t Nanoseconds(const timespec& time)
{
    // Widened before multiplying, so a narrower time_t cannot overflow; 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Absence is a definite answer; nullopt means the state is unknown.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileIdentity{};
        }
        return std::nullopt;
    }
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modifiedNs = Nanoseconds(status.st_mtim);
    identity.changedNs = Nanoseconds(status.st_ctim);
    return identity;
}

}  // namespace fyllark::platform
