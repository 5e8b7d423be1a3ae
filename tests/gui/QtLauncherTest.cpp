#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QTimer>

#include "shell/LaunchMessages.h"
#include "shell/widgets/QtServices.h"
#include "support/FakeEnvironment.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::shell::widgets {
namespace {

namespace fs = std::filesystem;

// The window's launcher with a fake xdg-open first on the search path: what the opener's exit
// says is what the window is told, and the window keeps painting while it is watched.
TEST(QtLauncher, TheOpenersExitDecides)
{
    testing::TempDir dir;
    testing::FakeEnvironment env;
    env.values["PATH"] = (dir.Path() / "bin").string();
    const std::string document = dir.WriteFile("ut/R.xlsx", "x").string();
    const auto opener = [&](const std::string& body) {
        const fs::path path = dir.WriteFile("bin/xdg-open", "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
    };
    QtLauncher launcher(env);

    opener("exit 3");
    const platform::LaunchResult noHandler = launcher.OpenDocument(document);
    EXPECT_EQ(noHandler.status, platform::LaunchStatus::NoHandler);
    testing::ScriptedDialogs dialogs;
    dialogs.Answer(platform::MessageAnswer::No);
    ReportLaunchFailure(noHandler, document, {}, platform::MessageIcon::Stop, dialogs, launcher);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].text.rfind("Ingen registrerad app kan öppna " + document + ".", 0), 0U);

    opener("exit 0");
    EXPECT_TRUE(launcher.OpenDocument(document));

    // Still running after the watch: opened, and the event loop ran meanwhile.
    opener("exec sleep 5");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(launcher.OpenDocument(document));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_GT(ticks, 5);

    fs::remove(dir.Path() / "bin" / "xdg-open");
    EXPECT_EQ(launcher.OpenDocument(document).status, platform::LaunchStatus::NoOpener);
}

}  // namespace
}  // namespace fyllark::shell::widgets
