#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/UserDialogs.h"

namespace fyllark::shell {

// The user dialogs as the main form uses them: within one user action a message already shown is
// not shown again. One pick in a box runs the template's definition several times over (the box's
// change handling, the match and the refresh each read it), and a problem with the template would
// otherwise greet the user with the same box again and again. Questions are always asked.
class ActionDialogs final : public platform::UserDialogs {
public:
    explicit ActionDialogs(platform::UserDialogs& dialogs) : m_dialogs(dialogs) {}
    ActionDialogs(const ActionDialogs&) = delete;
    ActionDialogs& operator=(const ActionDialogs&) = delete;

    // One user action, from its start to its end; an action started inside another belongs to it.
    class Action {
    public:
        explicit Action(ActionDialogs& dialogs);
        ~Action();
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;

    private:
        ActionDialogs& m_dialogs;
    };

    platform::MessageAnswer ShowMessage(const platform::Message& message) override;
    std::optional<std::string> ChooseOpenFile(const platform::OpenFileRequest& request) override
    {
        return m_dialogs.ChooseOpenFile(request);
    }
    std::string ShowSaveDialog(const platform::SaveFileRequest& request) override
    {
        return m_dialogs.ShowSaveDialog(request);
    }
    bool ShowSingleSheetWarning() override { return m_dialogs.ShowSingleSheetWarning(); }

private:
    platform::UserDialogs& m_dialogs;
    int m_depth = 0;
    std::vector<platform::Message> m_shown;  // during the current action
};

}  // namespace fyllark::shell
