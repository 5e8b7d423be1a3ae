#include "platform/Environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <vector>

#include <windows.h>

#include "platform/Unicode.h"
#endif

namespace fyllark::platform {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const
{
#ifdef _WIN32
    // The wide environment: getenv would give the ANSI code page and lose what it cannot hold.
    const std::u16string utf16 = Utf8ToUtf16(name);
    const std::wstring wideName(utf16.begin(), utf16.end());
    std::vector<wchar_t> buffer(256);
    while (true) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();  // set, but empty
        }
        if (n < buffer.size()) {
            return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
        }
        buffer.resize(n);  // n is the size needed, with the NUL
    }
#else
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
#endif
}

}  // namespace fyllark::platform
