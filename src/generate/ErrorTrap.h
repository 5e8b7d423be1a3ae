#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "generate/ExcelError.h"
#include "platform/ProgramWindow.h"
#include "platform/UserDialogs.h"

namespace fyllark::generate {

// The title the program's window carries; a file-in-use message during page filling brings that
// window to the front first, since the spreadsheet may be in front of it.
inline constexpr std::string_view kProgramWindowTitle = "Fyllark";

// What a failed step means for a generation. Every step of the driver and of page filling is
// passed through one trap:
//
//     if (!trap(xlBook.SaveAs(path))) return;
//
// A step that succeeds, or fails with 1004 (the spreadsheet refused one operation), lets the run
// go on: the failed operation is simply skipped. Any other error shows its message, puts the mouse
// pointer back to normal, and the caller ends.
class ErrorTrap {
public:
    // The driver's trap. restorePointer puts the busy pointer back to normal.
    ErrorTrap(platform::UserDialogs& dialogs, std::function<void()> restorePointer);
    // Page filling's trap: a file in use names the page file being written.
    ErrorTrap(platform::UserDialogs& dialogs, std::function<void()> restorePointer, platform::ProgramWindow& window,
              std::string pageFileName);

    bool operator()(const ExcelStatus& status);
    template <class T>
    bool operator()(const ExcelResult<T>& result)
    {
        return (*this)(result.ToStatus());
    }

    // A step whose failure would lose or misplace report data (a cell value, a page sheet and its
    // name): a refusal (1004) is not skipped but ends the run like any other error.
    bool Required(const ExcelStatus& status);
    template <class T>
    bool Required(const ExcelResult<T>& result)
    {
        return Required(result.ToStatus());
    }

    // A message was shown: the error that ended the step.
    const std::optional<ExcelError>& Error() const { return m_error; }
    bool Tripped() const { return m_error.has_value(); }
    // Ends the run with a message of the caller's own (a limit of the program, not an error of
    // the spreadsheet): shows it, restores the pointer, and counts as tripped.
    void Stop(const platform::Message& message, ExcelError error);

private:
    platform::UserDialogs& m_dialogs;
    std::function<void()> m_restorePointer;
    platform::ProgramWindow* m_window = nullptr;
    std::optional<std::string> m_pageFileName;
    std::optional<ExcelError> m_error;
};

// The message box for an operation that ran out of memory, or that ended on a fault of another kind.
platform::Message OutOfMemoryMessage();
platform::Message CommandFailedMessage(std::string_view what);

// The message box an error gives: in the driver (no page file name) or in page filling.
platform::Message ErrorMessage(const ExcelError& error, const std::optional<std::string>& pageFileName);

}  // namespace fyllark::generate
