/*
 * Tells the local time and writes dates and times in the form of the user's locale. The
 * SystemClock constructor picks a locale name from the environment and reads its date and time
 * patterns once; the formatting methods reuse those stored patterns on each call. An empty
 * m_localeName means that no locale is in use. In that case, or when formatting yields no text,
 * the ISO forms are given instead.
 */
#include <ctime>

#include <langinfo.h>
#include <locale.h>

#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace fyllark::platform {

namespace {

// The search is tied to position 0, so "C.UTF-8" counts as plain but "sv_SE.UTF-8" does not.
bool IsPlainLocale(const std::string& name)
{
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Short dates with a two-digit year cannot tell centuries apart; the log should.
std::string WidenYear(std::string pattern)
{
    // Steps over both characters of each conversion, so the y in "%%y" stays literal text, while
    // "%d/%m/%y" becomes "%d/%m/%Y".
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%') {
            if (pattern[i + 1] == 'y') {
                pattern[i + 1] = 'Y';
            }
            ++i;
        }
    }
    return pattern;
}

std::string Format(const std::string& localeName, const std::string& pattern, const LocalDateTime& moment)
{
    const locale_t locale = ::newlocale(LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return {};
    }
    std::tm fields{};
    // A tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
    fields.tm_year = moment.year - 1900;
    fields.tm_mon = moment.month - 1;
    fields.tm_mday = moment.day;
    fields.tm_hour = moment.hour;
    fields.tm_min = moment.minute;
    fields.tm_sec = moment.second;
    fields.tm_isdst = -1;
    // Lets mktime fill in the weekday and day of the year that some patterns name.
    std::tm normalised = fields;
    // Only the two derived fields are taken from the copy, because mktime may also shift the hour
    // or the date.
    if (std::mktime(&normalised) != static_cast<std::time_t>(-1)) {
        fields.tm_wday = normalised.tm_wday;
        fields.tm_yday = normalised.tm_yday;
    }
    char buffer[256];
    // The count is 0 when the text does not fit in the buffer; the result is then empty and the
    // callers fall back to ISO.
    const std::size_t n = ::strftime_l(buffer, sizeof buffer, pattern.c_str(), &fields, locale);
    ::freelocale(locale);
    // A locale in an 8-bit encoding gives 8-bit month names and the like.
    return DecodeTextFile(std::string_view(buffer, n));
}

}  // namespace

LocalDateTime CurrentLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (::localtime_r(&now, &fields) == nullptr) {
        return {};
    }
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

SystemClock::SystemClock(const Environment& env)
{
    std::string name;
    // The first variable that is set and not empty wins, so LC_ALL overrides LC_TIME, which
    // overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const auto value = env.Get(variable); value && !value->empty()) {
            name = *value;
            break;
        }
    }
    if (IsPlainLocale(name)) {
        return;
    }
    const locale_t locale = ::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return;  // not installed
    }
    // Copied into strings because the returned text belongs to the locale, which is freed below.
    const std::string date = ::nl_langinfo_l(D_FMT, locale);
    const std::string time = ::nl_langinfo_l(T_FMT, locale);
    ::freelocale(locale);
    if (date.empty() || time.empty()) {
        return;
    }
    // Set only once both patterns are known, so a non-empty name promises usable patterns.
    m_localeName = name;
    m_datePattern = WidenYear(date);
    m_timePattern = time;
}

LocalDateTime SystemClock::Now() const
{
    return CurrentLocalTime();
}

std::string SystemClock::FormatShortDate(const LocalDateTime& moment) const
{
    if (!m_localeName.empty()) {
        if (std::string text = Format(m_localeName, m_datePattern, moment); !text.empty()) {
            return text;
        }
    }
    return FormatIsoDate(moment);
}

std::string SystemClock::FormatLongTime(const LocalDateTime& moment) const
{
    if (!m_localeName.empty()) {
        if (std::string text = Format(m_localeName, m_timePattern, moment); !text.empty()) {
            return text;
        }
    }
    return FormatIsoTime(moment);
}

}  // namespace fyllark::platform
