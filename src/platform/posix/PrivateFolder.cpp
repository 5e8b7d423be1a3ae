/*
 * Creates a new, uniquely named folder under the parent with mkdtemp, which gives access to the
 * owner alone.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Paths.h"

namespace fyllark::platform {

std::optional<std::filesystem::path> CreatePrivateFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                         std::string* error)
{
    const std::string pattern = (parent / std::string(prefix)).native() + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X's in place, so it needs a writable, terminated copy; the chosen
    // name is read back from it.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        if (error != nullptr) {
            *error = "cannot make a private folder in " + PathToUtf8(parent) + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    return std::filesystem::path(name.data());
}

}  // namespace fyllark::platform
