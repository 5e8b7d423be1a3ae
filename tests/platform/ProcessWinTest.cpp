/*
 * Starts a real child program through RunProcess and checks what comes back: outcome, exit code,
 * captured output and error text. Child builds the requests, and the first argument tells the
 * child what to do. Where a test is about processes left behind, WrittenPids takes ids from the
 * captured output, and IsRunning, StopsRunning and Kill then look at or end those processes from
 * outside the run.
 */
#ifdef _WIN32

#include "platform/win/ProcessWin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace fyllark::platform {
namespace {

using namespace std::chrono_literals;

// Built beside the test programs.
std::filesystem::path ChildProgram()
{
    return ProgramFolder() / "fyllark_test_child.exe";
}

// The 20 s are an upper bound for children that end by themselves; a test that wants a timeout
// passes a shorter limit.
ProcessRequest Child(std::vector<std::string> arguments, std::chrono::milliseconds timeout = 20s)
{
    ProcessRequest request;
    request.program = ChildProgram();
    request.arguments = std::move(arguments);
    request.timeout = timeout;
    return request;
}

// The process ids the child wrote: the grandchild's, then its own.
struct Pids {
    DWORD grandchild = 0;
    DWORD child = 0;
};

Pids WrittenPids(const ProcessResult& result)
{
    // strtoul leaves this just after the digits it took, so the second call reads on from there
    // and skips the line break. Where it finds no digits it gives 0.
    char* end = nullptr;
    Pids pids;
    pids.grandchild = static_cast<DWORD>(std::strtoul(result.output.c_str(), &end, 10));
    pids.child = static_cast<DWORD>(std::strtoul(end, nullptr, 10));
    return pids;
}

bool IsRunning(DWORD pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    // A process handle is signalled once the process has ended. A wait of 0 ms returns at once,
    // and WAIT_TIMEOUT then means it is still running; opening the process is not proof enough,
    // since an ended one can be opened while another handle to it exists.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

// Waits (for a while) for the process to end, as a killed process takes a moment to go.
bool StopsRunning(DWORD pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return true;
    }
    // The 10 s must stay well below the 60 s the sleepers are given, or one that ended by itself
    // would pass for a killed one.
    const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

void Kill(DWORD pid)
{
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

TEST(RunProcessWindows, PassesEveryArgumentLiterally)
{
    // These are hard to carry over a Windows command line, which is one string that the child
    // splits again. The last one on the second line that holds "two" has a space and so needs
    // quotes, and its two final backslashes must then be doubled to four, or they would not come
    // back as two before the closing quote.
    const std::vector<std::string> tricky = {
        "plain",        "with space", "\"quoted\"", "it's",  "a\\\"b", "back\\slash", "trailing\\",
        "two\\\\ \\\\", "",           "%PATH%",     "^&|<>", "*?",     "ÅÄÖ åäö",     "\t",
    };
    std::vector<std::string> arguments = {"args"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    const ProcessResult result = RunProcess(Child(arguments));
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (const std::string& argument : tricky) {
        // The brackets make an empty argument visible as "[]", so a dropped one is noticed.
        expected += "[" + argument + "]\n";
    }
    EXPECT_EQ(result.output, expected);
}

TEST(RunProcessWindows, ReportsTheExitCode)
{
    // 4000 does not fit in a byte: a code cut to eight bits would come back as 160.
    for (const int code : {0, 1, 7, 255, 4000}) {
        const ProcessResult result = RunProcess(Child({"exit", std::to_string(code)}));
        ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
        EXPECT_EQ(result.exitCode, code);
    }
}

TEST(RunProcessWindows, KeepsOnlyTheStartOfLongOutput)
{
    const ProcessResult result = RunProcess(Child({"flood", "1000000"}));
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    // Output beyond the limit must not hold up the child, which has to write all its 1,000,000
    // bytes and end with 0 before the time is up.
    EXPECT_EQ(result.output, std::string(kMaxProcessOutput, 'x'));
}

TEST(RunProcessWindows, TimeOutKillsTheProgramAndWhatItStarted)
{
    // The limit leaves the child time to start the sleeper and write its id, yet is far below the
    // 60 s of sleep. What was written before the timeout must still be in the result.
    const ProcessResult result = RunProcess(Child({"spawn", "60000"}, 1500ms));
    ASSERT_EQ(result.outcome, ProcessOutcome::TimedOut) << result.error;
    const Pids pids = WrittenPids(result);
    ASSERT_TRUE(pids.grandchild != 0 && pids.child != 0) << result.output;
    EXPECT_TRUE(StopsRunning(pids.child));
    EXPECT_TRUE(StopsRunning(pids.grandchild));
}

TEST(RunProcessWindows, WhatAFinishedProgramLeftRunningIsEnded)
{
    // The grandchild holds the output open; the run still ends with the program.
    const ProcessResult result = RunProcess(Child({"spawn-and-exit", "60000"}));
    // The sleeper outlasts the 20 s limit, so a run that waited for the output to close would give
    // TimedOut here.
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    const Pids pids = WrittenPids(result);
    ASSERT_NE(pids.grandchild, 0u) << result.output;
    EXPECT_TRUE(StopsRunning(pids.grandchild));
}

TEST(RunProcessWindows, WithoutAJobTheRunStillEndsWhileAGrandchildHoldsTheOutput)
{
    // Outside a job the grandchild cannot be reached; it must not keep the run waiting for it.
    const struct {
        const char* mode;
        std::chrono::milliseconds timeout;
        ProcessOutcome outcome;
    } cases[] = {
        {"spawn-and-exit", 20s, ProcessOutcome::Exited},
        {"spawn", 1500ms, ProcessOutcome::TimedOut},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunProcess(Child({c.mode, "60000"}, c.timeout), ProcessContainment::ProgramOnly);
        EXPECT_EQ(result.outcome, c.outcome) << c.mode << ": " << result.error;
        const Pids pids = WrittenPids(result);
        ASSERT_NE(pids.grandchild, 0u) << c.mode << ": " << result.output;
        // This must come before Kill, which ends the sleeper whether or not the run left it alone.
        EXPECT_TRUE(IsRunning(pids.grandchild)) << c.mode << ": the run waited for the grandchild to end";
        EXPECT_TRUE(StopsRunning(pids.child)) << c.mode;
        // The run leaves this process alive on purpose, so the test has to end it.
        Kill(pids.grandchild);
    }
}

TEST(RunProcessWindows, TheProgramInheritsOnlyItsStandardStreams)
{
    // An inheritable handle of this process that the program is not meant to have.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Manual-reset and set from the start: it stays set until somebody resets it, so the wait
    // below tells whether the child did. An inherited handle has the same value in the child,
    // which is why passing the number is enough.
    const HANDLE event = ::CreateEventW(&inherit, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    const ProcessResult result =
        RunProcess(Child({"reset-event", std::to_string(reinterpret_cast<std::uintptr_t>(event))}));
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(::WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the program reached the handle";
    ::CloseHandle(event);
}

TEST(RunProcessWindows, RunsInTheWorkingDirectory)
{
    testing::TempDir dir;
    const auto folder = dir.Path() / PathFromUtf8("Mapp med å");
    std::filesystem::create_directories(folder);
    // A relative program is the caller's, not one in the program's working directory.
    const auto callersFolder = std::filesystem::current_path();
    // The relative name below can be found only from here, as the new working directory is empty.
    std::filesystem::current_path(ProgramFolder());
    ProcessRequest request = Child({"exit", "3"});
    request.program = "fyllark_test_child.exe";
    request.workingDirectory = folder;
    const ProcessResult result = RunProcess(request);
    // Put back before the assertions: the current folder belongs to the whole process, and a
    // failing ASSERT leaves the test at once.
    std::filesystem::current_path(callersFolder);
    ASSERT_EQ(result.outcome, ProcessOutcome::Exited) << result.error;
    EXPECT_EQ(result.exitCode, 3);
}

TEST(RunProcessWindows, AProgramThatCannotStartSaysWhy)
{
    testing::TempDir dir;
    // Four good requests, each then spoiled in one way.
    std::vector<ProcessRequest> requests(4, Child({"exit", "0"}));
    requests[0].program = dir.Path() / "missing.exe";
    requests[1].program = dir.WriteFile("plain.exe", "not a program");
    // Windows can start a batch file through its command interpreter, so a missing refusal would
    // show as a run that prints "ran".
    requests[2].program = dir.WriteFile("script.cmd", "@echo ran\r\n");
    requests[3].workingDirectory = dir.Path() / "no-such-folder";
    for (const ProcessRequest& request : requests) {
        const ProcessResult result = RunProcess(request);
        EXPECT_EQ(result.outcome, ProcessOutcome::FailedToStart) << PathToUtf8(request.program);
        // The program is named even when the working directory is what is missing.
        EXPECT_NE(result.error.find(PathToUtf8(request.program)), std::string::npos) << result.error;
        EXPECT_EQ(result.output, "");
    }
}

}  // namespace
}  // namespace fyllark::platform

#endif  // _WIN32
