#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fyllark::platform {

enum class MessageIcon {
    None,
    Information,
    Exclamation,
    Stop,
    Question,
};

enum class MessageButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
};

enum class MessageAnswer {
    Ok,
    Cancel,
    Yes,
    No,
};

// A modal message box. A carriage return in the text is a line break. An empty title means the
// program's own title.
struct Message {
    std::string text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    std::string title;

    bool operator==(const Message&) const = default;
};

// The open-file dialog: what it shows and how it checks the choice.
struct OpenFileRequest {
    std::string title;
    std::string filter;  // "description|pattern", pairs joined by "|"
    std::string initialDirectory;
    std::string fileName;
    std::uint32_t flags = 0;  // the Windows open-file dialog's OFN_ flags

    bool operator==(const OpenFileRequest&) const = default;
};

// The save-file dialog. filter is "caption|pattern" as the dialog takes it; flags are the dialog's
// option bits (explorer style, confirm overwrite, path must exist, no read-only files, ...).
struct SaveFileRequest {
    std::string title;
    std::string filter;
    std::string initialDirectory;
    std::string fileName;
    std::uint32_t flags = 0;

    bool operator==(const SaveFileRequest&) const = default;
};

// Everything the core asks of the user. The window implements it with real dialogs; tests with
// a script that records every message and answers from a list.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    virtual MessageAnswer ShowMessage(const Message& message) = 0;
    // The chosen file's full path; nullopt when the user closed the dialog without a choice
    // (also where no dialog can be shown).
    virtual std::optional<std::string> ChooseOpenFile(const OpenFileRequest& /*request*/) { return std::nullopt; }
    // The chosen file's full path; empty when the user cancelled.
    virtual std::string ShowSaveDialog(const SaveFileRequest& /*request*/) { return {}; }
    // The single-sheet warning before one file per page is written; true when the user chose to go
    // on. The dialog stores "do not show again" itself.
    virtual bool ShowSingleSheetWarning() { return false; }
};

}  // namespace fyllark::platform
