/*
 * Converts paths to and from UTF-8 text and adapts Windows separators, going through char8_t
 * strings because std::filesystem reads and writes those as UTF-8 on every platform.
 */
#include "platform/Paths.h"

#include <algorithm>

namespace fyllark::platform {

std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string WindowsPathToLocal(std::string_view path)
{
    std::string local(path);
#ifndef _WIN32
    std::replace(local.begin(), local.end(), '\\', '/');
#endif
    return local;
}

}  // namespace fyllark::platform
