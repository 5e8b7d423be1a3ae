/*
 * Checks the texts of the about box, the reading of registry values as text, and the start of the
 * system information program. The text tests compare plain strings built from a ProgramInfo. The
 * other two fill an in-memory registry and pass it to the code under test, and the last one adds a
 * recording launcher and scripted dialogs, so that nothing is really started or shown. Its cases
 * each expect either one started program and no message, or one message.
 */
#include "shell/AboutBox.h"

#include <gtest/gtest.h>

#include "platform/MemoryRegistry.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::shell {
namespace {

using platform::RegistryRoot;

ProgramInfo Info(int major, int minor, int revision, std::string mail = "info@kvib.se")
{
    ProgramInfo info;
    info.major = major;
    info.minor = minor;
    info.revision = revision;
    info.mail = std::move(mail);
    return info;
}

TEST(AboutBox, TextsFromTheVersion)
{
    EXPECT_EQ(VersionText(Info(2, 0, 1)), "Version 2.0.1");
    EXPECT_EQ(VersionText(Info(10, 20, 300)), "Version 10.20.300");
    EXPECT_EQ(AboutCaption(Info(2, 0, 1)), "Om Fyllark");
}

// The subject carries just major and minor, so 2.0.1 gives "Version%202.0". In the address "?"
// becomes %3F and "&" becomes %26, while "=" and "@" stay as they are. The å of the title is
// escaped byte by byte from UTF-8, hence %C3%A5.
TEST(AboutBox, MailLinkCarriesAnEncodedSubject)
{
    EXPECT_EQ(MailtoUrl(Info(2, 0, 1)), "mailto:info@kvib.se?subject=Fyllark%20-%20Version%202.0");
    // Nothing in the address can end it early or add a header of its own.
    EXPECT_EQ(MailtoUrl(Info(1, 2, 3, "a?b&c=d@x.se")), "mailto:a%3Fb%26c=d@x.se?subject=Fyllark%20-%20Version%201.2");
    ProgramInfo swedish = Info(1, 0, 0);
    swedish.title = "Fyllark å";
    EXPECT_EQ(MailtoUrl(swedish), "mailto:info@kvib.se?subject=Fyllark%20%C3%A5%20-%20Version%201.0");
}

TEST(AboutBox, KeyValuesAsText)
{
    platform::MemoryRegistry registry;
    ASSERT_TRUE(registry.ImportRegScript("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
                                         "\"S\"=\"C:\\\\a\"\r\n\"D\"=dword:0000002a\r\n\"B\"=hex:01,02\r\n",
                                         nullptr));
    // The explicit length 12 keeps the null and the five characters after it in the stored value;
    // without it the literal would end at "before" and the case would prove nothing. The expected
    // text stops at the null.
    registry.WriteString(RegistryRoot::LocalMachine, "K", "N", std::string("before\0after", 12));
    const struct {
        const char* value;
        // A number comes back in decimal, so dword 0000002a reads as "42". Binary data gives
        // nullopt, the same as a missing value or a missing key.
        std::optional<std::string> text;
    } cases[] = {{"S", "C:\\a"}, {"D", "42"}, {"B", std::nullopt}, {"N", "before"}, {"missing", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetKeyValue(registry, RegistryRoot::LocalMachine, "K", c.value), c.text) << c.value;
    }
    EXPECT_EQ(GetKeyValue(registry, RegistryRoot::LocalMachine, "Nope", "S"), std::nullopt);
}

TEST(AboutBox, SystemInformationStartsFromTheRegistryOrIsReportedMissing)
{
    testing::TempDir dir;
    // The file has to exist: the folder case and the "none" case differ in whether the program is
    // found there. The direct path is expected to reach the launcher unchanged.
    const auto tool = dir.WriteFile("MSINFO32.EXE", "");
    const std::string pathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    const std::string locationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
    const struct {
        const char* name;
        std::string path;
        std::string location;
        bool launcherWorks;
        std::string started;
    } cases[] = {
        {"by its path", "/opt/msinfo", "", true, "/opt/msinfo"},
        {"from its folder", "", dir.Path().string(), true, tool.string()},
        {"a folder without the program", "", (dir.Path() / "none").string(), true, ""},
        {"nothing in the registry", "", "", true, ""},
        {"it fails to start", "/opt/msinfo", "", false, ""},
    };
    for (const auto& c : cases) {
        // A fresh registry for each case, so that a path written by an earlier one can't satisfy a
        // later one.
        platform::MemoryRegistry registry;
        if (!c.path.empty()) {
            registry.WriteString(RegistryRoot::LocalMachine, pathKey, "PATH", c.path);
        }
        if (!c.location.empty()) {
            registry.WriteString(RegistryRoot::LocalMachine, locationKey, "MSINFO", c.location);
        }
        testing::RecordingLauncher launcher;
        launcher.succeed = c.launcherWorks;
        testing::ScriptedDialogs dialogs;
        StartSysInfo(registry, launcher, dialogs, Info(2, 0, 1));
        if (!c.started.empty()) {
            // ASSERT rather than EXPECT, because the next line indexes the first element.
            ASSERT_EQ(launcher.started.size(), 1U) << c.name;
            EXPECT_EQ(launcher.started[0].program, c.started) << c.name;
            EXPECT_TRUE(dialogs.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1U) << c.name;
            EXPECT_EQ(dialogs.messages[0].text, "System Information Is Unavailable At This Time");
            EXPECT_EQ(dialogs.messages[0].title, "Fyllark");
            EXPECT_EQ(dialogs.messages[0].buttons, platform::MessageButtons::Ok);
        }
    }
}

}  // namespace
}  // namespace fyllark::shell
