/*
 * Changes environment variables of the test process for as long as an object lives: Set and Unset
 * each save the old value and then apply the new one, and the destructor applies the saved values.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace fyllark::testing {

// Sets and unsets variables of this process for the programs a test starts, and puts back what
// was there when it ends.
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
        // Only the first change of a name saves it: after Set to "a" and then "b" the value from
        // before "a" comes back. The value is copied, as a later change may overwrite what getenv
        // points to.
        if (m_saved.count(name) == 0) {
            const char* value = std::getenv(name.c_str());
            m_saved[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
        }
    }

    // No value means the variable is removed; on Windows an empty text does that.
    static void Apply(const std::string& name, const std::optional<std::string>& value)
    {
#ifdef _WIN32
        ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
#endif
    }

    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace fyllark::testing
