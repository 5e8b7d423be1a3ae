/*
 * Checks how a Windows date picture gets a four-digit year, and that the system clock writes whole
 * years in the locale of the user who runs the test.
 */
#ifdef _WIN32

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/win/DatePicture.h"
#include "support/FakeEnvironment.h"

namespace fyllark::platform {
namespace {

TEST(WindowsDatePicture, YearsOfOneOrTwoDigitsBecomeFour)
{
    // Runs of one or two y grow to four, longer runs stay as they are. Quoted text is left alone,
    // and a doubled quote inside it does not end it, so the yy after 'o''clock' is still widened.
    const struct {
        const char* picture;
        const char* widened;
    } cases[] = {
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"d/M/yy", "d/M/yyyy"},
        {"dd.MM.y", "dd.MM.yyyy"},
        {"yy-MM-dd 'yy'", "yyyy-MM-dd 'yy'"},
        {"d 'o''clock' yy", "d 'o''clock' yyyy"},
        {"yyyyy", "yyyyy"},
        {"ggyy", "ggyyyy"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidenYearInDatePicture(c.picture), c.widened) << c.picture;
    }
}

TEST(SystemClockWindows, WritesDatesOfTheUsersLocaleWithTheWholeYear)
{
    const SystemClock clock{testing::FakeEnvironment()};
    EXPECT_FALSE(clock.LocaleName().empty());
    // Two dates a century apart can be told apart.
    const std::string then = clock.FormatShortDate({1999, 3, 4, 5, 6, 7});
    const std::string later = clock.FormatShortDate({2099, 3, 4, 5, 6, 7});
    EXPECT_NE(then.find("1999"), std::string::npos) << then;
    EXPECT_NE(later.find("2099"), std::string::npos) << later;
    const std::string time = clock.FormatLongTime({2026, 12, 17, 9, 39, 22});
    // Minutes and seconds are looked for but not the hour, whose form depends on the user's
    // locale.
    EXPECT_NE(time.find("39"), std::string::npos) << time;
    EXPECT_NE(time.find("22"), std::string::npos) << time;
}

}  // namespace
}  // namespace fyllark::platform

#endif  // _WIN32
