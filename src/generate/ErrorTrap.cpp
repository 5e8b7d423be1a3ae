/*
 * Decides after a spreadsheet step whether the run goes on, and turns an error that ends it into a
 * message box. Steps enter through operator() or Required, which differ only in how they treat
 * kErrOperationRefused. An error that ends the run gets its text from ErrorMessage and then passes
 * through Stop, which records it, shows it and restores the pointer.
 */
#include "generate/ErrorTrap.h"

#include <utility>

#include "generate/GenerationMessages.h"

namespace fyllark::generate {

namespace msg = messages;
using platform::Message;
using platform::MessageButtons;
using platform::MessageIcon;

ErrorTrap::ErrorTrap(platform::UserDialogs& dialogs, std::function<void()> restorePointer)
    : m_dialogs(dialogs), m_restorePointer(std::move(restorePointer))
{
}

// The window and the dialogs are kept by address or reference, so both must outlive the trap.
ErrorTrap::ErrorTrap(platform::UserDialogs& dialogs, std::function<void()> restorePointer,
                     platform::ProgramWindow& window, std::string pageFileName)
    : m_dialogs(dialogs), m_restorePointer(std::move(restorePointer)), m_window(&window),
      m_pageFileName(std::move(pageFileName))
{
}

bool ErrorTrap::operator()(const ExcelStatus& status)
{
    if (status.IsOk() || status.Number() == kErrOperationRefused) {
        return true;
    }
    const ExcelError& error = status.GetError();
    if (error.number == kErrPermissionDenied && m_window != nullptr) {
        m_window->ActivateProgramWindow(kProgramWindowTitle);
    }
    Stop(ErrorMessage(error, m_pageFileName), error);
    return false;
}

bool ErrorTrap::Required(const ExcelStatus& status)
{
    // A refusal has to be caught here, because operator() would count it as a success. Any other
    // status gets the ordinary treatment.
    if (status.Number() == kErrOperationRefused) {
        Stop(ErrorMessage(status.GetError(), m_pageFileName), status.GetError());
        return false;
    }
    return (*this)(status);
}

void ErrorTrap::Stop(const Message& message, ExcelError error)
{
    // The error is stored before the dialog opens, so Tripped() is already true while the message
    // is showing. A later Stop replaces the stored error.
    m_error = std::move(error);
    m_dialogs.ShowMessage(message);
    // Calling an empty std::function throws, so a trap made without a restore action skips it.
    if (m_restorePointer) {
        m_restorePointer();
    }
}

Message OutOfMemoryMessage()
{
    return {std::string(msg::kOutOfMemory), MessageIcon::Stop, MessageButtons::Ok, std::string(msg::kTitleError)};
}

Message CommandFailedMessage(std::string_view what)
{
    std::string text(msg::kCommandFailed);
    if (!what.empty()) {
        text += "\r" + std::string(what);
    }
    return {std::move(text), MessageIcon::Stop, MessageButtons::Ok, std::string(msg::kTitleError)};
}

Message ErrorMessage(const ExcelError& error, const std::optional<std::string>& pageFileName)
{
    switch (error.number) {
    case kErrOutOfMemory: return OutOfMemoryMessage();
    case kErrDeviceUnavailable:
        return {std::string(msg::kDeviceUnavailable), MessageIcon::None, MessageButtons::Ok, {}};
    case kErrPermissionDenied:
        // What counts is whether a name was given, not whether it has any text. The driver's trap
        // has none and falls through to the general file-in-use message.
        if (pageFileName) {
            return {std::string(msg::kPageFileInUsePrefix) + *pageFileName + std::string(msg::kPageFileInUseSuffix),
                    MessageIcon::Stop, MessageButtons::Ok, std::string(msg::kTitleFileError)};
        }
        return {std::string(msg::kFileInUse), MessageIcon::Stop, MessageButtons::Ok, std::string(msg::kTitleFileError)};
    case kErrCannotCreateObject:
        return {std::string(msg::kCannotStartExcel), MessageIcon::Stop, MessageButtons::Ok,
                std::string(msg::kTitleActiveX)};
    default:
        // An error without a text of its own shows its number in front of its description, so the
        // number reaches the user.
        return {std::to_string(error.number) + std::string(msg::kNumberSeparator) + error.description,
                MessageIcon::Stop, MessageButtons::Ok, std::string(msg::kTitleError)};
    }
}

}  // namespace fyllark::generate
