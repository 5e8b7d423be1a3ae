#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"

namespace fyllark::testing {

// An environment that holds exactly what the test puts in it.
class FakeEnvironment final : public platform::Environment {
public:
    std::optional<std::string> Get(std::string_view name) const override
    {
        const auto it = values.find(std::string(name));
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    std::map<std::string, std::string> values;
};

}  // namespace fyllark::testing
