/*
 * Checks how opening a document or link is decided and how the outcome of the started program is
 * judged. Most cases run on recorded programs: the fixture answers the type and handler queries
 * from its fields and notes what would have been started. The StartAndWatch cases outside Windows
 * start real processes and check their exit, their survival past the watch and the files they
 * inherit. The last case joins both halves by running a fake xdg-open through the opener's own
 * runners.
 */
#include "platform/DesktopOpener.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

using testing::FakeEnvironment;
using testing::TempDir;
namespace fs = std::filesystem;

ProcessResult Ran(ProcessOutcome outcome, int exitCode = 0)
{
    ProcessResult result;
    result.outcome = outcome;
    result.exitCode = exitCode;
    return result;
}

// Exit codes 2 and 3 have a meaning of their own only when they come from the opener; from any
// other program a nonzero exit is a plain failure. A program that never started is kept apart from
// one that started and failed.
TEST(DesktopOpener, OutcomesOfTheOpenerAndOfAProgram)
{
    struct Case {
        ProcessOutcome outcome;
        int exitCode;
        LaunchStatus opener;
        LaunchStatus program;
    };
    const Case cases[] = {
        {ProcessOutcome::Exited, 0, LaunchStatus::Started, LaunchStatus::Started},
        // Still running when the watch ended: it opened.
        {ProcessOutcome::TimedOut, -1, LaunchStatus::Started, LaunchStatus::Started},
        {ProcessOutcome::Exited, 2, LaunchStatus::FileMissing, LaunchStatus::Failed},
        {ProcessOutcome::Exited, 3, LaunchStatus::NoHandler, LaunchStatus::Failed},
        {ProcessOutcome::Exited, 4, LaunchStatus::Failed, LaunchStatus::Failed},
        {ProcessOutcome::Exited, 1, LaunchStatus::Failed, LaunchStatus::Failed},
        {ProcessOutcome::Signalled, 9, LaunchStatus::Failed, LaunchStatus::Failed},
        {ProcessOutcome::FailedToStart, -1, LaunchStatus::NotStarted, LaunchStatus::NotStarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        EXPECT_EQ(JudgeOpener(Ran(c.outcome, c.exitCode)).status, c.opener);
        EXPECT_EQ(JudgeStart(Ran(c.outcome, c.exitCode)).status, c.program);
    }
    EXPECT_EQ(JudgeOpener(Ran(ProcessOutcome::Exited, 4)).exitCode, 4);
}

TEST(DesktopOpener, LinksAndPaths)
{
    for (const char* link : {"mailto:info@kvib.se?subject=x", "https://www.kvib.se", "file:///tmp/a"}) {
        EXPECT_TRUE(IsLink(link)) << link;
    }
    // A colon alone does not make a link. One letter before it is a drive, and a scheme cannot
    // start with a digit or hold a slash or a space.
    for (const char* path : {"/tmp/a:b.xlsx", "C:\\Mallar\\a.xlsx", "c:/a", "rapport.xlsx", "", "1x:y", "a b:c"}) {
        EXPECT_FALSE(IsLink(path)) << path;
    }
}

// The opener with its programs recorded: xdg-mime answers from the table, xdg-open as told.
class OpenerTest : public ::testing::Test {
protected:
    // The tools are stubs that need to exist and be executable for the search of PATH to find
    // them; the recorders below stand in for running them. PATH holds nothing but this folder, so
    // tools installed on the machine cannot slip in.
    OpenerTest()
    {
        for (const char* tool : {"xdg-open", "xdg-mime"}) {
            const fs::path path = dir.WriteFile(std::string("bin/") + tool, "#!/bin/sh\n");
            fs::permissions(path, fs::perms::owner_all);
        }
        env.values["PATH"] = (dir.Path() / "bin").string();
        document = dir.WriteFile("ut/R.xlsx", "x").string();
    }

    // Both callbacks read the fixture's fields when they are called, so a test changes an answer
    // by setting a field before Open. The fixture must outlive the opener, since they capture
    // this.
    DesktopOpener Opener()
    {
        return DesktopOpener(
            env,
            [this](const ProcessRequest& request) {
                queries.push_back(request.arguments);
                ProcessResult result = Ran(ProcessOutcome::Exited);
                result.output = request.arguments.at(1) == "filetype" ? type : handler;
                return result;
            },
            [this](const ProcessRequest& request) {
                // Program and arguments go into one flat list, so two starts in a row read as
                // name, argument, name, argument.
                started.push_back(request.program.filename().string());
                for (const std::string& argument : request.arguments) {
                    started.push_back(argument);
                }
                EXPECT_EQ(request.timeout, kLaunchWatch);
                return openerRun;
            });
    }

    TempDir dir;
    FakeEnvironment env;
    std::string document;
    // Ends in a newline, as a tool's output does; the second query must carry the type without it.
    std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\n";
    std::string handler = "libreoffice-calc.desktop\n";
    // A program still running when the watch ends counts as opened, so this is the success case.
    ProcessResult openerRun = Ran(ProcessOutcome::TimedOut);
    std::vector<std::vector<std::string>> queries;
    std::vector<std::string> started;
};

TEST_F(OpenerTest, FileWithAHandlerGoesToTheOpener)
{
    EXPECT_EQ(Opener().Open(document).status, LaunchStatus::Started);
    EXPECT_EQ(queries, (std::vector<std::vector<std::string>>{
                           {"query", "filetype", document},
                           {"query", "default", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}}));
    EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", document}));

    // The opener's own failure is one, whatever it did before.
    started.clear();
    openerRun = Ran(ProcessOutcome::Exited, 3);
    EXPECT_EQ(Opener().Open(document).status, LaunchStatus::NoHandler);
    openerRun = Ran(ProcessOutcome::Exited, 4);
    const LaunchResult failed = Opener().Open(document);
    EXPECT_EQ(failed.status, LaunchStatus::Failed);
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_FALSE(failed);
}

TEST_F(OpenerTest, WhatIsMissingIsSaidBeforeAnythingStarts)
{
    // A blank answer means that no program is registered for the type.
    handler = "\n";
    EXPECT_EQ(Opener().Open(document).status, LaunchStatus::NoHandler);
    EXPECT_EQ(Opener().Open((dir.Path() / "ut" / "borta.xlsx").string()).status, LaunchStatus::FileMissing);
    fs::remove(dir.Path() / "bin" / "xdg-open");
    EXPECT_EQ(Opener().Open(document).status, LaunchStatus::NoOpener);
    EXPECT_TRUE(started.empty());
}

TEST_F(OpenerTest, UnknownTypeAndLinksAreLeftToTheOpener)
{
    // Without xdg-mime nothing can be asked; a link is not asked about.
    fs::remove(dir.Path() / "bin" / "xdg-mime");
    EXPECT_TRUE(Opener().Open(document));
    EXPECT_TRUE(Opener().Open("mailto:info@kvib.se"));
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", document, "xdg-open", "mailto:info@kvib.se"}));
}

#ifndef _WIN32

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The third field of /proc/<pid>/stat is the state. A killed child keeps its entry as a zombie
// until it is waited for, so Z and X count as not running; with no entry at all the read fails and
// gives false.
bool IsRunning(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string pidField, command, state;
    return static_cast<bool>(stat >> pidField >> command >> state) && state != "Z" && state != "X";
}

TEST(StartAndWatch, EndsWithinTheWatchOrIsLeftRunning)
{
    TempDir dir;
    const fs::path sh = *FindProgram("sh", ProcessEnvironment());
    ProcessRequest request{sh, {"-c", "exit 4"}, {}, std::chrono::seconds(10)};
    ProcessResult run = StartAndWatch(request);
    EXPECT_EQ(run.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(run.exitCode, 4);

    // The shell signals itself, and exitCode then carries the signal number instead of an exit
    // status.
    request.arguments = {"-c", "kill -TERM $$"};
    run = StartAndWatch(request);
    EXPECT_EQ(run.outcome, ProcessOutcome::Signalled);
    EXPECT_EQ(run.exitCode, SIGTERM);

    request.program = dir.Path() / "borta";
    EXPECT_EQ(StartAndWatch(request).outcome, ProcessOutcome::FailedToStart);

    // Still running when the watch ends: left running, and not ended with the watch.
    const fs::path pidFile = dir.Path() / "pid";
    // exec keeps the process number, so the one written to the file is that of the sleep. It would
    // run for 30 seconds, far past the 300 ms watch, and is killed at the end of the test.
    request = {sh, {"-c", "echo $$ > '" + pidFile.string() + "'; exec sleep 30"}, {}, std::chrono::milliseconds(300)};
    run = StartAndWatch(request);
    EXPECT_EQ(run.outcome, ProcessOutcome::TimedOut);
    // Time for a kill that comes late, after the watch has returned, to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string pid = ReadAll(pidFile).substr(0, ReadAll(pidFile).find('\n'));
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(IsRunning(pid));
    ::kill(std::stoi(pid), SIGKILL);
}

// A program started from the window outlives it: it must not hold the window's files (its display
// connection) open, even those the window did not mark close-on-exec.
TEST(StartAndWatch, TheProgramInheritsNoFilesButItsStandardStreams)
{
    TempDir dir;
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it down.
    const int inherited = ::open(dir.WriteFile("open.txt", "x").c_str(), O_RDONLY);
    ASSERT_GE(inherited, 0);
    const fs::path sh = *FindProgram("sh", ProcessEnvironment());
    // Exit 1 means that the descriptor number is open in the new shell.
    const std::string check = "test -e /proc/$$/fd/" + std::to_string(inherited) + " && exit 1; exit 0";
    const ProcessResult run = StartAndWatch({sh, {"-c", check}, {}, std::chrono::seconds(10)});
    ::close(inherited);
    EXPECT_EQ(run.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(run.exitCode, 0) << "the caller's file is open in the program";
}

// The real opener path with a fake xdg-open that finds no way to open the file.
TEST(StartAndWatch, OpenerThatExitsThreeIsNoHandler)
{
    TempDir dir;
    // PATH holds no xdg-mime here, so nothing is asked about the file and the exit code alone
    // decides.
    const fs::path opener = dir.WriteFile("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(opener, fs::perms::owner_all);
    FakeEnvironment env;
    env.values["PATH"] = (dir.Path() / "bin").string();
    const std::string document = dir.WriteFile("R.xlsx", "x").string();
    EXPECT_EQ(DesktopOpener(env).Open(document).status, LaunchStatus::NoHandler);
}

#endif

}  // namespace
}  // namespace fyllark::platform
