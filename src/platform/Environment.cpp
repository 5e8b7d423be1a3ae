#include "platform/Environment.h"

#include <cstdlib>

namespace fyllark::platform {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const
{
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace fyllark::platform
