/*
 * Writes a moment's date or time as zero-padded ISO text, so March 7, 2026 gives "2026-03-07"; the
 * fields are not checked for range.
 */
#include "platform/Clock.h"

#include <cstdio>

namespace fyllark::platform {

std::string FormatIsoDate(const LocalDateTime& moment)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", moment.year, moment.month, moment.day);
    return buffer;
}

std::string FormatIsoTime(const LocalDateTime& moment)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", moment.hour, moment.minute, moment.second);
    return buffer;
}

}  // namespace fyllark::platform
