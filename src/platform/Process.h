#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"

namespace fyllark::platform {

// A program run to its end (or to its time limit) with an argument list. Nothing is ever passed
// through a shell, so no argument can change what is run.
struct ProcessRequest {
    std::filesystem::path program;  // a path; see FindProgram for a name on the search path
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;  // empty: the caller's
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

enum class ProcessOutcome {
    Exited,         // ran to its end; exitCode tells how
    Signalled,      // ended by a signal (POSIX) it did not ask for, or in a way that cannot be known
    TimedOut,       // passed its time limit; it and everything it started were killed
    FailedToStart,  // could not be started at all
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::FailedToStart;
    int exitCode = -1;   // Exited: the exit code; Signalled: the signal number, or -1
    std::string output;  // stdout and stderr together, at most kMaxProcessOutput bytes kept
    std::string error;   // FailedToStart, and Signalled with -1: why, in a sentence
};

// Output past this is read and dropped, so a chatty program cannot fill memory.
inline constexpr std::size_t kMaxProcessOutput = std::size_t{64} * 1024;

// Runs the program and waits for it. Standard input is the null device; on Windows the program
// inherits no handle but its standard streams. The program runs in a process group (on Windows a
// job object) of its own, so a time-out ends whatever it started too; on a Windows that gives it
// no job, only the program itself is ended, and the run still ends on time. Never throws.
ProcessResult RunProcess(const ProcessRequest& request);

// Starts the program without waiting for it to end, watching it for at most request.timeout:
// Exited or Signalled when it ended within that time, TimedOut when it still runs (it is left
// running, detached from the caller, and collected by the system when it ends), FailedToStart.
// Standard input and output are the null device. Never throws.
ProcessResult StartAndWatch(const ProcessRequest& request);

// The full path of a program on the search path ("PATH" of env), or nullopt. A name that holds a
// directory separator is taken as a path and only checked. On Windows ".exe" is tried too.
std::optional<std::filesystem::path> FindProgram(std::string_view name, const Environment& env);

}  // namespace fyllark::platform
