/*
 * Checks the date and time texts of SystemClock under locales chosen through a fake environment,
 * and the fixed ISO formats on their own. A clock is built from the variables of one case, then
 * asked for its formats and for the name of the locale it settled on. The locale cases are left
 * out on Windows.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <locale.h>
#endif

#include "support/FakeEnvironment.h"

namespace fyllark::platform {
namespace {

constexpr LocalDateTime kMoment{2026, 12, 17, 9, 39, 22};

#ifndef _WIN32

TEST(SystemClock, PlainAndMissingLocalesGiveTheSwedishFormats)
{
    // LC_ALL outranks LC_TIME, which outranks LANG, and an empty variable counts as unset: in the
    // fourth case C.UTF-8 wins over the German LANG. A locale that cannot be found ends the same
    // way as a plain one.
    const std::map<std::string, std::string> cases[] = {
        {},
        {{"LANG", "C"}},
        {{"LANG", "POSIX"}},
        {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
        {{"LC_TIME", "C"}, {"LANG", "de_DE.UTF-8"}},
        {{"LANG", "xx_NOWHERE.UTF-8"}},
        {{"LC_ALL", ""}, {"LC_TIME", ""}, {"LANG", "C.utf8"}},
    };
    for (const auto& values : cases) {
        testing::FakeEnvironment env;
        env.values = values;
        const SystemClock clock(env);
        EXPECT_EQ(clock.FormatShortDate(kMoment), "2026-12-17");
        EXPECT_EQ(clock.FormatLongTime(kMoment), "09:39:22");
        EXPECT_EQ(clock.LocaleName(), "");
    }
}

TEST(SystemClock, InstalledLocalesGiveTheirOwnFormatsWithFourDigitYears)
{
    const struct {
        const char* locale;
        const char* date;
        const char* time;
    } cases[] = {
        {"sv_SE.UTF-8", "2026-12-17", "09:39:22"},
        {"de_DE.UTF-8", "17.12.2026", "09:39:22"},
        {"en_GB.UTF-8", "17/12/2026", "09:39:22"},
        {"en_US.UTF-8", "12/17/2026", "09:39:22 AM"},
    };
    int checked = 0;
    for (const auto& c : cases) {
        // A null result means the machine lacks the locale, so the case is passed over, not
        // failed.
        const locale_t installed = ::newlocale(LC_TIME_MASK, c.locale, static_cast<locale_t>(nullptr));
        if (installed == static_cast<locale_t>(nullptr)) {
            continue;
        }
        ::freelocale(installed);
        testing::FakeEnvironment env;
        env.values = {{"LC_TIME", c.locale}, {"LANG", "C"}};
        const SystemClock clock(env);
        EXPECT_EQ(clock.LocaleName(), c.locale);
        EXPECT_EQ(clock.FormatShortDate(kMoment), c.date) << c.locale;
        EXPECT_EQ(clock.FormatLongTime(kMoment), c.time) << c.locale;
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "none of these locales is installed";
    }
}

#endif  // _WIN32

TEST(Clock, IsoFormatsPadEveryField)
{
    EXPECT_EQ(FormatIsoDate({987, 1, 2, 3, 4, 5}), "0987-01-02");
    EXPECT_EQ(FormatIsoTime({987, 1, 2, 3, 4, 5}), "03:04:05");
}

}  // namespace
}  // namespace fyllark::platform
