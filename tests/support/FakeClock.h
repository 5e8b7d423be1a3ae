#pragma once

#include <functional>
#include <string>

#include "platform/Clock.h"

namespace fyllark::testing {

// A clock that stands still at the time the test sets, with the formats of a Swedish system
// unless the test gives others.
class FakeClock final : public platform::Clock {
public:
    platform::LocalDateTime Now() const override { return now; }
    std::string FormatShortDate(const platform::LocalDateTime& moment) const override { return shortDate(moment); }
    std::string FormatLongTime(const platform::LocalDateTime& moment) const override { return longTime(moment); }

    platform::LocalDateTime now{2026, 12, 17, 9, 39, 22};
    std::function<std::string(const platform::LocalDateTime&)> shortDate = platform::FormatIsoDate;
    std::function<std::string(const platform::LocalDateTime&)> longTime = platform::FormatIsoTime;
};

}  // namespace fyllark::testing
