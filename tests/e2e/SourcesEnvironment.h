#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/Unicode.h"
#endif

namespace fyllark::testing {

// Sets and unsets variables of this process for the programs a test starts, and puts back what
// was there when it ends. Names and values are UTF-8 (on Windows set in their wide form, which
// holds any text; the narrow one goes through the ANSI code page).
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            Apply(name, value);
        }
    }

    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        Apply(name, value);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        Apply(name, std::nullopt);
    }

private:
    void Save(const std::string& name)
    {
        if (m_saved.count(name) == 0) {
#ifdef _WIN32
            const wchar_t* value = ::_wgetenv(Wide(name).c_str());
            m_saved[name] =
                value == nullptr
                    ? std::nullopt
                    : std::optional<std::string>(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(value)));
#else
            const char* value = std::getenv(name.c_str());
            m_saved[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
#endif
        }
    }

    static void Apply(const std::string& name, const std::optional<std::string>& value)
    {
#ifdef _WIN32
        // An empty value removes the variable.
        ::_wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
#else
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
#endif
    }

#ifdef _WIN32
    static std::wstring Wide(const std::string& text)
    {
        const std::u16string wide = platform::Utf8ToUtf16(text);
        return std::wstring(wide.begin(), wide.end());
    }
#endif

    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace fyllark::testing
