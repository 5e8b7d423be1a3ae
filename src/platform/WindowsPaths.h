#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::platform {

// How the Windows paths that KRETSDOK writes into its registry values and files are named on
// this system. Windows itself needs no mapping; under Wine the drive letters lead into the
// prefix's drive folders.
class WindowsPaths {
public:
    virtual ~WindowsPaths() = default;
    // The local path for a Windows path (a local path comes back as it is, resolved the same
    // way). A trailing separator is kept, so a directory text stays a directory text.
    virtual std::string ToLocal(std::string_view windowsPath) const = 0;
};

// Paths as WindowsPathToLocal turns them, each name on the way down matched without regard to
// case when it is not there as written (as the Windows file system matches them).
class PlainWindowsPaths final : public WindowsPaths {
public:
    std::string ToLocal(std::string_view windowsPath) const override;
};

// The names of a path between its separators ("\" or "/"), empty ones left out.
std::vector<std::string_view> SplitPathParts(std::string_view text);

// Walks down from base through the parts of relative ("\" or "/" between them): a part that is
// not there as written is replaced by the one entry of that folder that equals it without
// regard to case (the first in name order when there are several). From the first part that
// matches nothing on, the rest is appended as written, so the result simply does not exist.
std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& base, std::string_view relative);

// The plain mapping of a path, resolved as ResolveIgnoringCase does from its root (or from the
// current folder for a relative path).
std::string ResolveLocalPath(std::string_view localPath);

}  // namespace fyllark::platform
