#ifdef _WIN32

#include <windows.h>

#include "platform/Clock.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

SYSTEMTIME ToSystemTime(const LocalDateTime& moment)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(moment.year);
    time.wMonth = static_cast<WORD>(moment.month);
    time.wDay = static_cast<WORD>(moment.day);
    time.wHour = static_cast<WORD>(moment.hour);
    time.wMinute = static_cast<WORD>(moment.minute);
    time.wSecond = static_cast<WORD>(moment.second);
    return time;
}

std::string FromWide(const wchar_t* text, int lengthWithNul)
{
    if (lengthWithNul <= 1) {
        return {};
    }
    return Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(lengthWithNul - 1)));
}

}  // namespace

LocalDateTime CurrentLocalTime()
{
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

SystemClock::SystemClock(const Environment&) : m_localeName("user default")
{
}

LocalDateTime SystemClock::Now() const
{
    return CurrentLocalTime();
}

std::string SystemClock::FormatShortDate(const LocalDateTime& moment) const
{
    const SYSTEMTIME time = ToSystemTime(moment);
    wchar_t buffer[128];
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, 128, nullptr);
    std::string text = FromWide(buffer, n);
    return text.empty() ? FormatIsoDate(moment) : text;
}

std::string SystemClock::FormatLongTime(const LocalDateTime& moment) const
{
    const SYSTEMTIME time = ToSystemTime(moment);
    wchar_t buffer[128];
    const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, 128);
    std::string text = FromWide(buffer, n);
    return text.empty() ? FormatIsoTime(moment) : text;
}

}  // namespace fyllark::platform

#endif  // _WIN32
