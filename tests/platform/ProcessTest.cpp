/*
 * Runs real system tools through RunProcess and checks outcome, exit code, captured output and the
 * fate of child processes. Most tests go through RunTool, which finds the tool with FindProgram
 * and sets a time limit, so a hang turns into a failed check. Tests that alter state of the whole
 * process, such as the current folder, the standard streams or a signal handler, put it back
 * before they check anything.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "support/FakeEnvironment.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fyllark::platform {
namespace {

#ifndef _WIN32

std::filesystem::path Tool(std::string_view name)
{
    const auto found = FindProgram(name, ProcessEnvironment());
    EXPECT_TRUE(found.has_value()) << name;
    // EXPECT does not stop the test, so a missing tool still yields its bare name and the failure
    // is already on record.
    return found.value_or(std::filesystem::path(name));
}

ProcessResult RunTool(std::string_view tool, std::vector<std::string> arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    ProcessRequest request;
    request.program = Tool(tool);
    request.arguments = std::move(arguments);
    request.timeout = timeout;
    return RunProcess(request);
}

// A process that is gone, or a zombie nobody has collected yet, no longer runs.
bool IsRunning(const std::string& pid)
{
    // The line begins like "123 (sleep) S", so the third word is the state as long as the command
    // name has no space. For a process that is gone the file cannot be opened, the read fails and
    // the answer is false.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string pidField, command, state;
    if (!(stat >> pidField >> command >> state)) {
        return false;
    }
    return state != "Z" && state != "X";
}

// A killed process may take a moment to disappear, so this polls up to 200 times 10 ms, about two
// seconds, before the final look.
bool StopsRunning(const std::string& pid)
{
    for (int i = 0; i < 200 && IsRunning(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !IsRunning(pid);
}

TEST(RunProcess, PassesEveryArgumentLiterally)
{
    const std::vector<std::string> tricky = {
        "with space", "\"quoted\"", "it's", "a;b", "$HOME", "`id`", "*", "x > y", "", "ÅÄÖ", "back\\slash",
    };
    // printf reuses its format until the arguments run out, giving one bracketed line each: a;b
    // prints as [a;b] and the empty argument as []. A shell in between would split or expand
    // several of them.
    std::vector<std::string> arguments = {"[%s]\n"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    const ProcessResult result = RunTool("printf", arguments);
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (const std::string& argument : tricky) {
        expected += "[" + argument + "]\n";
    }
    EXPECT_EQ(result.output, expected);
}

TEST(RunProcess, ReportsTheExitCodeAndCapturesBothStreams)
{
    const ProcessResult result = RunTool("sh", {"-c", "echo out; echo err >&2; exit 7"});
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_NE(result.output.find("out\n"), std::string::npos);
    EXPECT_NE(result.output.find("err\n"), std::string::npos);
}

TEST(RunProcess, TimeOutKillsTheProgramAndWhatItStarted)
{
    // The shell prints the process ID of its background sleep, then waits for it, so the 500 ms
    // limit strikes while both are running.
    const ProcessResult result = RunTool("sh", {"-c", "sleep 30 & echo $!; wait"}, std::chrono::milliseconds(500));
    ASSERT_EQ(result.outcome, ProcessOutcome::TimedOut);
    const std::string sleeper = result.output.substr(0, result.output.find('\n'));
    // An empty ID would make the path /proc//stat, which is the system-wide file and tells nothing
    // about the sleeper.
    ASSERT_FALSE(sleeper.empty());
    EXPECT_TRUE(StopsRunning(sleeper));
}

TEST(RunProcess, WhatAFinishedProgramLeftRunningIsEnded)
{
    // The background child keeps the output pipe open; the run must still end with the program.
    const ProcessResult result = RunTool("sh", {"-c", "sleep 30 & echo $!"});
    // Waiting for the pipe to close would take the sleeper's 30 seconds and hit the 20 second
    // limit first, giving TimedOut instead.
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 0);
    const std::string sleeper = result.output.substr(0, result.output.find('\n'));
    ASSERT_FALSE(sleeper.empty());
    EXPECT_TRUE(StopsRunning(sleeper));
}

TEST(RunProcess, StandardInputIsEmpty)
{
    // cat would wait for ever on an inherited terminal or pipe.
    const ProcessResult result = RunTool("cat", {}, std::chrono::seconds(20));
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
}

TEST(RunProcess, KeepsOnlyTheStartOfLongOutput)
{
    const ProcessResult result = RunTool("head", {"-c", "1000000", "/dev/zero"});
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited);
    // Exit code 0 shows that head could write all 1,000,000 bytes: the surplus has to be read and
    // dropped, since a full pipe would block it and a closed one would end it with SIGPIPE.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.size(), kMaxProcessOutput);
}

TEST(RunProcess, RunsInTheWorkingDirectory)
{
    testing::TempDir dir;
    ProcessRequest request;
    request.program = Tool("pwd");
    request.arguments = {"-P"};
    request.workingDirectory = dir.Path();
    const ProcessResult result = RunProcess(request);
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited);
    // Both sides are free of symbolic links, through -P and canonical, so a temporary folder
    // reached by a link still compares equal.
    EXPECT_EQ(result.output, std::filesystem::canonical(dir.Path()).string() + "\n");
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy)
{
    testing::TempDir dir;
    const auto notRunnable = dir.WriteFile("plain.txt", "not a program");
    std::vector<ProcessRequest> requests(3);
    requests[0].program = dir.Path() / "missing";
    requests[1].program = notRunnable;
    requests[2].program = Tool("true");
    // Here the program is fine and only the folder is missing, yet the error must still name the
    // program.
    requests[2].workingDirectory = dir.Path() / "no-such-folder";

    for (const ProcessRequest& request : requests) {
        const ProcessResult result = RunProcess(request);
        EXPECT_EQ(result.outcome, ProcessOutcome::FailedToStart) << request.program;
        EXPECT_NE(result.error.find(request.program.string()), std::string::npos) << result.error;
    }
}

TEST(RunProcess, ARelativeProgramIsTheCallersEvenInAnotherWorkingDirectory)
{
    testing::TempDir dir;
    const auto tool = dir.WriteFile("bin/tool", "#!/bin/sh\necho ran in \"$(pwd -P)\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::filesystem::create_directories(dir.Path() / "work");
    const auto callersFolder = std::filesystem::current_path();
    // bin/tool exists below this folder but not below work, so the run succeeds only if the
    // relative name is resolved against the caller's folder and not the new one.
    std::filesystem::current_path(dir.Path());
    ProcessRequest request;
    request.program = "bin/tool";
    request.workingDirectory = dir.Path() / "work";
    const ProcessResult result = RunProcess(request);
    // Comes before the assertions, because a failed ASSERT would return and leave later tests in
    // the temporary folder.
    std::filesystem::current_path(callersFolder);

    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.output, "ran in " + std::filesystem::canonical(dir.Path() / "work").string() + "\n");
}

TEST(RunProcess, TheProgramGetsAllThreeStreamsWhenTheCallerHasThemClosed)
{
    // Saved copies of the caller's streams, put back before anything is checked or printed.
    const int saved[3] = {::dup(STDIN_FILENO), ::dup(STDOUT_FILENO), ::dup(STDERR_FILENO)};
    ASSERT_TRUE(saved[0] >= 0 && saved[1] >= 0 && saved[2] >= 0);
    ProcessRequest request;
    request.program = Tool("sh");
    request.arguments = {"-c", "cat && echo in; echo out; echo err >&2"};
    // With 0, 1 and 2 free, descriptors opened next get these very numbers, so the pipe itself can
    // land where the program's streams belong. Setting up the child must not overwrite or close it
    // then.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::close(fd);
    }
    const ProcessResult result = RunProcess(request);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }

    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    // "in" appears only if cat could read its input to the end without error. The exact order
    // holds because the shell writes one line after another and both streams end up in the same
    // output.
    EXPECT_EQ(result.output, "in\nout\nerr\n");
}

TEST(RunProcess, AnEndThatCannotBeLearnedIsNotTakenForSuccess)
{
    // Ignoring SIGCHLD lets the system collect the program before its status can be read.
    const auto previous = std::signal(SIGCHLD, SIG_IGN);
    const ProcessResult result = RunTool("sh", {"-c", "exit 3"});
    std::signal(SIGCHLD, previous);

    // The program did start, so that outcome would be wrong too. The other outcomes are accepted,
    // except Exited with code 0.
    EXPECT_NE(result.outcome, ProcessOutcome::FailedToStart);
    EXPECT_FALSE(result.outcome == ProcessOutcome::Exited && result.exitCode == 0) << "exit code 3 became success";
}

TEST(FindProgram, SearchesThePathForRunnableFilesOnly)
{
    testing::TempDir dir;
    const auto first = dir.Path() / "first";
    const auto second = dir.Path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    const auto plain = dir.WriteFile("first/tool", "#!/bin/sh\n");  // not executable: skipped
    const auto runnable = dir.WriteFile("second/tool", "#!/bin/sh\n");
    std::filesystem::permissions(runnable, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

    testing::FakeEnvironment env;
    // The two leading colons make two empty entries. The search has to pass over them and over the
    // plain file in first before it reaches second/tool.
    env.values["PATH"] = "::" + first.string() + ":" + second.string();
    EXPECT_EQ(FindProgram("tool", env), runnable);
    EXPECT_EQ(FindProgram("other", env), std::nullopt);
    EXPECT_EQ(FindProgram("", env), std::nullopt);
    // A name with a folder is a path: the search path is not used.
    EXPECT_EQ(FindProgram(runnable.string(), testing::FakeEnvironment()), runnable);
    // Giving the path outright does not lift the demand that the file be executable.
    EXPECT_EQ(FindProgram(plain.string(), env), std::nullopt);
    // An empty entry is the current folder, which is never searched.
    env.values["PATH"] = "";
    EXPECT_EQ(FindProgram("tool", env), std::nullopt);
}

#endif

}  // namespace
}  // namespace fyllark::platform
