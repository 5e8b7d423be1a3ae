/*
 * Stands in for the user and the operating system in tests. Each dialog call is first recorded and
 * then answered from the front of its own queue, so answers must be queued in the order the code
 * under test will ask. A call that finds its queue empty marks the test as failed and returns a
 * refusal, which lets the calling code run on to an end. The launcher starts nothing: it records
 * the request and reports success or the preset failure.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace fyllark::testing {

platform::MessageAnswer ScriptedDialogs::ShowMessage(const platform::Message& message)
{
    messages.push_back(message);
    // A box with only an OK button uses up no scripted answer, so tests queue answers for real
    // questions only.
    if (message.buttons == platform::MessageButtons::Ok) {
        return platform::MessageAnswer::Ok;
    }
    // Must come before front(), which is undefined on an empty queue. ADD_FAILURE does not leave
    // the function, so an answer still has to be returned.
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << message.text;
        return platform::MessageAnswer::Cancel;
    }
    const platform::MessageAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::ChooseOpenFile(const platform::OpenFileRequest& request)
{
    openFileRequests.push_back(request);
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected open-file dialog: " << request.title;
        return std::nullopt;
    }
    // The value is moved out before pop_front destroys the element that held it.
    std::optional<std::string> answer = std::move(m_files.front());
    m_files.pop_front();
    return answer;
}

std::string ScriptedDialogs::ShowSaveDialog(const platform::SaveFileRequest& request)
{
    saveRequests.push_back(request);
    if (m_saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save dialog: " << request.title;
        return {};
    }
    std::string path = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    return path;
}

bool ScriptedDialogs::ShowSingleSheetWarning()
{
    ++warningsShown;
    if (m_warningAnswers.empty()) {
        ADD_FAILURE() << "unexpected single-sheet warning";
        return false;
    }
    const bool goOn = m_warningAnswers.front();
    m_warningAnswers.pop_front();
    return goOn;
}

std::vector<std::string> ScriptedDialogs::Texts() const
{
    // Holds plain notices and questions alike, including questions that had no scripted answer,
    // since recording comes first.
    std::vector<std::string> texts;
    for (const platform::Message& message : messages) {
        texts.push_back(message.text);
    }
    return texts;
}

platform::LaunchResult RecordingLauncher::StartProgram(const std::string& program,
                                                       const std::vector<std::string>& arguments)
{
    started.push_back({program, arguments});
    // Runs after the start is recorded, so the callback can already see it in the list, and it
    // runs even when the launch is set to fail. Calling an empty std::function would throw, hence
    // the test.
    if (onStart) {
        onStart();
    }
    return succeed ? platform::LaunchResult::Ok() : failure;
}

platform::LaunchResult RecordingLauncher::OpenInTextEditor(const std::string& path)
{
    editedFiles.push_back(path);
    return succeed ? platform::LaunchResult::Ok() : failure;
}

platform::LaunchResult RecordingLauncher::OpenDocument(const std::string& pathOrUrl)
{
    openedDocuments.push_back(pathOrUrl);
    return succeed ? platform::LaunchResult::Ok() : failure;
}

}  // namespace fyllark::testing
