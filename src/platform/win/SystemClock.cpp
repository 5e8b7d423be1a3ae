#ifdef _WIN32

#include <windows.h>

#include "platform/Clock.h"
#include "platform/Unicode.h"
#include "platform/win/DatePicture.h"
#include "platform/win/WideText.h"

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

// lengthWithNul is the count a Windows locale call returns, terminating NUL included. 0 means the
// call failed and 1 an empty string, so both give empty text; for "sv-SE" the count is 6 and five
// characters are converted.
std::string FromWide(const wchar_t* text, int lengthWithNul)
{
    if (lengthWithNul <= 1) {
        return {};
    }
    return Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(lengthWithNul - 1)));
}

// A picture is at most 80 characters; a value of a locale at most this.
constexpr int kLocaleTextChars = 128;

}  // namespace

std::string WidenYearInDatePicture(std::string_view picture)
{
    std::string widened;
    widened.reserve(picture.size() + 4);
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            // '' inside or outside a quote is one quote character; either way the state flips twice.
            quoted = !quoted;
            widened.push_back(c);
            ++i;
            continue;
        }
        if (quoted || c != 'y') {
            widened.push_back(c);
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < picture.size() && picture[i + run] == 'y') {
            ++run;
        }
        // One or two become four and longer runs keep their length: "d/M/yy" turns into
        // "d/M/yyyy", while "yyyy-MM-dd" comes out unchanged.
        widened.append(run <= 2 ? 4 : run, 'y');
        i += run;
    }
    return widened;
}

LocalDateTime CurrentLocalTime()
{
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

SystemClock::SystemClock(const Environment&)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    const int nameLength = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    wchar_t picture[kLocaleTextChars];
    const int pictureLength = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, picture, kLocaleTextChars);
    if (nameLength <= 1 || pictureLength <= 1) {
        return;  // the ISO formats
    }
    m_localeName = FromWide(name, nameLength);
    m_datePattern = WidenYearInDatePicture(FromWide(picture, pictureLength));
}

LocalDateTime SystemClock::Now() const
{
    return CurrentLocalTime();
}

std::string SystemClock::FormatShortDate(const LocalDateTime& moment) const
{
    if (m_localeName.empty()) {
        return FormatIsoDate(moment);
    }
    const SYSTEMTIME time = ToSystemTime(moment);
    const std::wstring picture = WideFromUtf8(m_datePattern);
    wchar_t buffer[kLocaleTextChars];
    const int n =
        ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, picture.c_str(), buffer, kLocaleTextChars, nullptr);
    std::string text = FromWide(buffer, n);
    return text.empty() ? FormatIsoDate(moment) : text;
}

std::string SystemClock::FormatLongTime(const LocalDateTime& moment) const
{
    if (m_localeName.empty()) {
        return FormatIsoTime(moment);
    }
    const SYSTEMTIME time = ToSystemTime(moment);
    wchar_t buffer[kLocaleTextChars];
    // With no picture given, Windows applies the user's time format as it is at this call, whereas
    // the date picture stays as the constructor read it.
    const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, kLocaleTextChars);
    std::string text = FromWide(buffer, n);
    return text.empty() ? FormatIsoTime(moment) : text;
}

}  // namespace fyllark::platform

#endif  // _WIN32
