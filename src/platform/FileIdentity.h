#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace fyllark::platform {

// Tells one version of a file from another without reading it. A file replaced by a rename is
// another file (another inode); one changed in place has another size or times. The times are
// kept to the nanosecond, so two writes within one second still differ.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;  // status change (a rename, a change of permissions); 0 where unknown

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path; exists is false when there is none. nullopt when the system
// cannot tell (a folder on the way that may not be searched, say).
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

}  // namespace fyllark::platform
