#include "platform/Environment.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/Unicode.h"
#endif

namespace fyllark::platform {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const
{
#ifdef _WIN32
    // The wide environment: getenv would give the ANSI code page, losing what it cannot hold.
    const std::u16string wideName = Utf8ToUtf16(name);
    if (const wchar_t* value = ::_wgetenv(reinterpret_cast<const wchar_t*>(wideName.c_str()))) {
        return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(value)));
    }
    return std::nullopt;
#else
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
#endif
}

}  // namespace fyllark::platform
