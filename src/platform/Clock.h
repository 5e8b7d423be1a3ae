#pragma once

#include <string>

#include "platform/Environment.h"

namespace fyllark::platform {

// A moment in local time.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// The current time and the system's way of writing it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
    // The system's short date format ("2026-12-17" on a Swedish system).
    virtual std::string FormatShortDate(const LocalDateTime& moment) const = 0;
    // The system's long time format ("09:39:22" on a Swedish system).
    virtual std::string FormatLongTime(const LocalDateTime& moment) const = 0;
};

// The local time of this computer, without any clock object.
LocalDateTime CurrentLocalTime();

// "YYYY-MM-DD" and "HH:MM:SS": the Swedish formats, also taken when the system has none.
std::string FormatIsoDate(const LocalDateTime& moment);
std::string FormatIsoTime(const LocalDateTime& moment);

// The computer's clock with the formats of the user's locale: on Windows the user's regional
// settings; elsewhere the locale that LC_ALL, LC_TIME or LANG name (in that order). The "C" and
// "POSIX" locales, and a locale that is not installed, give the ISO formats above; a two-digit
// year of the locale is widened to four digits, so that no date is ambiguous.
class SystemClock final : public Clock {
public:
    explicit SystemClock(const Environment& env);

    LocalDateTime Now() const override;
    std::string FormatShortDate(const LocalDateTime& moment) const override;
    std::string FormatLongTime(const LocalDateTime& moment) const override;

    // The locale the formats come from; "" when the ISO formats are used.
    const std::string& LocaleName() const { return m_localeName; }

private:
    std::string m_localeName;
    std::string m_datePattern;  // strftime patterns of the locale; on Windows the short-date picture
    std::string m_timePattern;  // (not used on Windows)
};

}  // namespace fyllark::platform
