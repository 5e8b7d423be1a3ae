/*
 * Finds the file of a program by name. FindProgram checks a name with a folder part directly, and
 * otherwise walks the folders of PATH from left to right until one gives a hit. Both ways end in
 * RunnableCandidate, which tests the path with IsRunnableFile and, on Windows, may try it again
 * with ".exe" added.
 */
#include "platform/Process.h"

#include <system_error>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

#ifdef _WIN32
constexpr char kPathListSeparator = ';';
#else
constexpr char kPathListSeparator = ':';
#endif

bool IsRunnableFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // status follows symbolic links, so a link to a regular file passes; a folder does not.
    if (ec || !std::filesystem::is_regular_file(status)) {
        return false;
    }
#ifdef _WIN32
    return true;
#else
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
#endif
}

std::optional<std::filesystem::path> RunnableCandidate(const std::filesystem::path& path)
{
    if (IsRunnableFile(path)) {
        return path;
    }
#ifdef _WIN32
    // A name that already has an extension is not extended: "tool.cmd" is never tried as
    // "tool.cmd.exe".
    if (path.extension().empty()) {
        auto withExe = path;
        withExe += ".exe";
        if (IsRunnableFile(withExe)) {
            return withExe;
        }
    }
#endif
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindProgram(std::string_view name, const Environment& env)
{
    if (name.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path asPath = PathFromUtf8(name);
    if (asPath.has_parent_path()) {
        return RunnableCandidate(asPath);
    }
    const std::string searchPath = env.Get("PATH").value_or("");
    std::size_t start = 0;
    // With "/a:/b" (size 5) start goes 0, 3, 6 and the loop ends. An empty PATH gives one pass
    // with an empty folder.
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(kPathListSeparator, start);
        if (end == std::string::npos) {
            end = searchPath.size();
        }
        const std::string_view folder(searchPath.data() + start, end - start);
        // An empty entry would mean the current folder; a program is never picked up from there.
        if (!folder.empty()) {
            if (auto found = RunnableCandidate(PathFromUtf8(folder) / asPath)) {
                return found;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace fyllark::platform
