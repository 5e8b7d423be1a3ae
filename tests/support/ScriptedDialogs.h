#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Launcher.h"
#include "platform/UserDialogs.h"

namespace fyllark::testing {

// Records every message box and answers questions from a script. A question without a scripted
// answer fails the test, so an unexpected question cannot pass unnoticed.
class ScriptedDialogs : public platform::UserDialogs {
public:
    platform::MessageAnswer ShowMessage(const platform::Message& message) override;

    // The save dialog returns the scripted paths in order ("" is a cancel); unscripted, it fails
    // the test. The single-sheet warning likewise.
    std::string ShowSaveDialog(const platform::SaveFileRequest& request) override;
    bool ShowSingleSheetWarning() override;

    void Answer(platform::MessageAnswer answer) { m_answers.push_back(answer); }
    void AnswerSave(std::string path) { m_saveAnswers.push_back(std::move(path)); }
    void AnswerWarning(bool goOn) { m_warningAnswers.push_back(goOn); }

    // The message texts, in order.
    std::vector<std::string> Texts() const;

    // Open-file dialogs are answered from their own script (nullopt: closed without a choice).
    // A dialog without a scripted answer fails the test.
    std::optional<std::string> ChooseOpenFile(const platform::OpenFileRequest& request) override;
    void ChooseFile(std::optional<std::string> path) { m_files.push_back(std::move(path)); }

    std::vector<platform::Message> messages;
    std::vector<platform::OpenFileRequest> openFileRequests;
    std::vector<platform::SaveFileRequest> saveRequests;
    int warningsShown = 0;

private:
    std::deque<platform::MessageAnswer> m_answers;
    std::deque<std::optional<std::string>> m_files;
    std::deque<std::string> m_saveAnswers;
    std::deque<bool> m_warningAnswers;
};

// Records what would have been started.
class RecordingLauncher : public platform::Launcher {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Start&) const = default;
    };

    platform::LaunchResult StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    platform::LaunchResult OpenInTextEditor(const std::string& path) override;
    platform::LaunchResult OpenDocument(const std::string& pathOrUrl) override;

    std::vector<Start> started;
    std::vector<std::string> editedFiles;
    std::vector<std::string> openedDocuments;
    bool succeed = true;
    // Runs on every StartProgram, as the program would on starting (a lock file made, ...).
    std::function<void()> onStart;
    // What every call answers when succeed is false.
    platform::LaunchResult failure = platform::LaunchResult::Fail(platform::LaunchStatus::NotStarted);
};

}  // namespace fyllark::testing
