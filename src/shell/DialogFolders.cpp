/*
 * Works out start folders for file dialogs, by cutting text in one function and asking the file
 * system in the other.
 */
#include "shell/DialogFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace fyllark::shell {

std::string FolderOf(std::string_view path)
{
    // Either separator counts, so "a\b/c.ini" gives "a\b/".
    const std::size_t end = path.find_last_of("\\/");
    return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::string FirstExistingFolder(std::initializer_list<std::string_view> candidates)
{
    for (const std::string_view candidate : candidates) {
        std::error_code ec;
        // With the error code, a failed query skips the candidate instead of throwing.
        if (!candidate.empty() && std::filesystem::is_directory(platform::PathFromUtf8(candidate), ec)) {
            return std::string(candidate);
        }
    }
    return {};
}

}  // namespace fyllark::shell
