#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fyllark::platform {

// The process environment behind an interface, so tests can set "windir", "TEMP", "KVIB_DEBUG", ...
class Environment {
public:
    virtual ~Environment() = default;
    // nullopt when the variable is not set at all; "" when it is set but empty.
    virtual std::optional<std::string> Get(std::string_view name) const = 0;
};

// The real environment of this process.
class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> Get(std::string_view name) const override;
};

}  // namespace fyllark::platform
