#pragma once

#include <string>
#include <vector>

namespace fyllark::platform {

// How an attempt to start a program or open a file came out.
enum class LaunchStatus {
    Started,            // the program runs (or ran and said it succeeded)
    NotStarted,         // the program could not be started at all
    NoOpener,           // the desktop's opener (xdg-open) is not installed
    NoHandler,          // no program is registered for the file or link
    FileMissing,        // the opener says the file is not there
    Failed,             // the program or the opener ended with an error; exitCode says which
    NeedsWindowedCalc,  // only LibreOffice without a window is installed, which shows nothing
};

struct LaunchResult {
    LaunchStatus status = LaunchStatus::Started;
    int exitCode = 0;

    explicit operator bool() const { return status == LaunchStatus::Started; }
    static LaunchResult Ok() { return {}; }
    static LaunchResult Fail(LaunchStatus status, int exitCode = 0) { return {status, exitCode}; }
};

// Starting other programs. Always with an argument list, never a command line built from text.
// The caller does not wait for the program.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program by path or by name on the search path.
    virtual LaunchResult StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Opens a text file in the user's text editor.
    virtual LaunchResult OpenInTextEditor(const std::string& path) = 0;
    // Opens a document or a URL in the program the desktop has for it.
    virtual LaunchResult OpenDocument(const std::string& pathOrUrl) = 0;
};

// Starts nothing: for the command line's read-only commands, benchmarks and fuzzing, where a
// program appearing on the desktop would be wrong.
class NoLauncher final : public Launcher {
public:
    LaunchResult StartProgram(const std::string&, const std::vector<std::string>&) override
    {
        return LaunchResult::Fail(LaunchStatus::NotStarted);
    }
    LaunchResult OpenInTextEditor(const std::string&) override { return LaunchResult::Fail(LaunchStatus::NotStarted); }
    LaunchResult OpenDocument(const std::string&) override { return LaunchResult::Fail(LaunchStatus::NotStarted); }
};

}  // namespace fyllark::platform
