/*
 * Passes dialogs on to the wrapped UserDialogs, dropping repeated Ok-only messages while an Action
 * lives.
 */
#include "shell/ActionDialogs.h"

#include <algorithm>

namespace fyllark::shell {

ActionDialogs::Action::Action(ActionDialogs& dialogs) : m_dialogs(dialogs)
{
    ++m_dialogs.m_depth;
}

ActionDialogs::Action::~Action()
{
    // Only the outermost action forgets the messages; a nested one ending takes the depth from 2
    // to 1 and keeps them.
    if (--m_dialogs.m_depth == 0) {
        m_dialogs.m_shown.clear();
    }
}

platform::MessageAnswer ActionDialogs::ShowMessage(const platform::Message& message)
{
    // Outside an action (a caller driving single operations) every message is shown.
    if (m_depth == 0 || message.buttons != platform::MessageButtons::Ok) {
        return m_dialogs.ShowMessage(message);
    }
    if (std::find(m_shown.begin(), m_shown.end(), message) != m_shown.end()) {
        return platform::MessageAnswer::Ok;
    }
    m_shown.push_back(message);
    return m_dialogs.ShowMessage(message);
}

}  // namespace fyllark::shell
