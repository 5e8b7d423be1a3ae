#include "platform/WindowsPaths.h"

#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

namespace fyllark::platform {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The last folder listed, with the folder's identity then: mapping many paths below one folder
// (a registry naming thousands of folders) lists it once, and again only once it has changed. One
// for the process, behind a lock, not one per thread: a thread_local with a destructor can be
// destroyed after MinGW's emulated thread-local storage has released it.
struct Listing {
    std::filesystem::path folder;
    std::optional<FileIdentity> identity;
    // Upper-cased name to the entry's name, the first in name order where several fold alike.
    std::unordered_map<std::string, std::string> names;
};

// Makes recent the listing of folder, unless it is that already.
const Listing& ListFolder(const std::filesystem::path& folder, Listing& recent)
{
    const std::filesystem::path listed = folder.empty() ? std::filesystem::path(".") : folder;
    const std::optional<FileIdentity> identity = IdentifyFile(listed);
    if (identity && identity->exists && recent.identity == identity && recent.folder == listed) {
        return recent;
    }
    recent.folder = listed;
    recent.identity = identity;
    recent.names.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(listed, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = PathToUtf8(it->path().filename());
        auto [at, added] = recent.names.try_emplace(ToUpper(name), name);
        if (!added && name < at->second) {
            at->second = std::move(name);
        }
    }
    return recent;
}

// The entry of folder whose name equals part without regard to case; empty when none does.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, std::string_view part)
{
    static std::mutex guard;
    static Listing recent;
    const std::lock_guard lock(guard);
    const Listing& listing = ListFolder(folder, recent);
    const auto found = listing.names.find(ToUpper(part));
    return found == listing.names.end() ? std::filesystem::path() : folder / PathFromUtf8(found->second);
}

}  // namespace

std::vector<std::string_view> SplitPathParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        if (end > start) {
            // The parts are views into text, so they last only as long as it does; "a\\/b" gives
            // "a" and "b".
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& base, std::string_view relative)
{
    std::filesystem::path current = base;
    bool resolving = true;
    for (const std::string_view part : SplitPathParts(relative)) {
        // "." and ".." are appended as written and do not end the matching.
        if (resolving && part != "." && part != "..") {
            std::error_code ec;
            const std::filesystem::path exact = current / PathFromUtf8(part);
            // The link itself is asked about, not its target, so a link that leads nowhere still
            // counts as present.
            if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
                current = exact;
                continue;
            }
            if (std::filesystem::path found = FindIgnoringCase(current, part); !found.empty()) {
                current = std::move(found);
                continue;
            }
            resolving = false;
        }
        current /= PathFromUtf8(part);
    }
    return current;
}

std::string ResolveLocalPath(std::string_view localPath)
{
    std::string local = WindowsPathToLocal(localPath);
    if (local.empty()) {
        return local;
    }
    const std::filesystem::path path = PathFromUtf8(local);
    const std::filesystem::path root = path.root_path();
    const std::string rest = PathToUtf8(path.relative_path());
    std::string resolved = PathToUtf8(ResolveIgnoringCase(root, rest));
    if (resolved.empty()) {
        return local;
    }
    // Splitting drops a trailing separator, so it is put back here; the check above has ruled out
    // an empty resolved before back() is called.
    if (IsSeparator(local.back()) && !IsSeparator(resolved.back())) {
        resolved += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return resolved;
}

std::string PlainWindowsPaths::ToLocal(std::string_view windowsPath) const
{
    return ResolveLocalPath(windowsPath);
}

}  // namespace fyllark::platform
