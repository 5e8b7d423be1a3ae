#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generate/support/RecordingExcelApp.h"
#include "platform/MemoryRegistry.h"
#include "platform/ProgramWindow.h"
#include "platform/Progress.h"
#include "platform/TextCodec.h"
#include "preview/Pagination.h"
#include "shell/MainForm.h"
#include "support/FakeEnvironment.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::testing {

// Records what the form asks of the status bar's progress pane.
class RecordingProgress final : public platform::Progress {
public:
    void SetVisible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
    void SetRange(std::int64_t minimum, std::int64_t maximum) override
    {
        calls.push_back("range " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void SetValue(std::int64_t value) override { lastValue = value; }

    std::vector<std::string> calls;
    std::int64_t lastValue = -1;
};

// Records every request to bring the program's window to the front.
class RecordingProgramWindow final : public platform::ProgramWindow {
public:
    bool ActivateProgramWindow(std::string_view title) override
    {
        titles.emplace_back(title);
        return true;
    }
    std::vector<std::string> titles;
};

inline constexpr std::string_view kToday = "2026-12-17";

// A main form on an in-memory registry, scripted dialogs and a temporary folder.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
        : form(std::make_unique<shell::MainForm>(shell::MainFormServices{
              registry, environment, dialogs, launcher, progress, [] { return std::string(kToday); }, excel, window}))
    {
    }

    void Setting(std::string_view key, std::string_view value) { form->Settings().WriteSetting(key, value); }

    // Sets a box's text with the preview held back, so that the test loads the preview itself,
    // once; the rest of the box's change handling runs.
    void SetBoxQuietly(shell::SelectionBox box, std::string text)
    {
        const bool suppressed = form->SuppressPreview();
        form->SetSuppressPreview(true);
        form->SetBoxText(box, std::move(text));
        form->SetSuppressPreview(suppressed);
    }

    // Writes the export file as given and loads it as the window does.
    std::filesystem::path LoadReport(std::string_view bytes, std::string_view name = "krdk_report.txt")
    {
        const auto path = dir.WriteFile(name, bytes);
        SetBoxQuietly(shell::SelectionBox::KrdkDump, path.string());
        form->PreviewKrdkDump();
        return path;
    }

    // A template "Mall.xlsx" with the definition given in UTF-8 lines (written as Windows-1252),
    // selected and its definition read.
    void UseTemplate(const std::vector<std::string>& iniLines)
    {
        std::string ini;
        for (const std::string& line : iniLines) {
            ini += platform::Utf8ToCp1252(line) + "\r\n";
        }
        const auto folder = dir.Path() / "mallar";
        dir.WriteFile("mallar/Mall.xlsx", "not read by the preview");
        dir.WriteFile("mallar/Mall.ini", ini);
        form->SetFileIni(folder.string(), {"Mall.ini"});
        SetBoxQuietly(shell::SelectionBox::RdsDir, folder.string());
        SetBoxQuietly(shell::SelectionBox::RdsFile, "Mall.xlsx");
        form->LoadTemplateDefinition();
    }

    // A template whose pages hold rowsPerPage rows and whose captions are the given columns.
    void UsePageTemplate(int rowsPerPage, const std::string& columns = "A,B,C")
    {
        UseTemplate({"[Common]", "Ritning=C5", "[Sheet]", "STARTROW=8", "ENDROW=" + std::to_string(7 + rowsPerPage),
                     "COLUMNS=" + columns});
    }

    // The table row by row: kind ("H" heading, "L" location row, "D" any other), "*" when the row
    // is marked as a page end, then the cells up to the last non-empty one, each after a "|".
    std::vector<std::string> Table() const
    {
        const preview::PreviewTable& table = form->fgPreView();
        std::vector<std::string> rows;
        for (int row = 1; row < table.RowCount(); ++row) {
            std::string text = preview::IsLocationRow(table, row) ? "L" : "D";
            if (preview::IsPageEndRow(table, row)) {
                text += "*";
            }
            int last = table.ColCount() - 1;
            while (last > 0 && table.Text(row, last).empty()) {
                --last;
            }
            for (int col = 0; col <= last; ++col) {
                text += "|" + std::string(table.Text(row, col));
            }
            rows.push_back(text);
        }
        return rows;
    }

    // Rows marked as page ends.
    std::vector<int> PageEnds() const
    {
        std::vector<int> rows;
        for (int row = 1; row < form->fgPreView().RowCount(); ++row) {
            if (preview::IsPageEndRow(form->fgPreView(), row)) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    void Select(int row) { form->fgPreView().SetCursorRow(row); }

    platform::MemoryRegistry registry;
    FakeEnvironment environment;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    RecordingProgress progress;
    RecordingExcelAppFactory excel;
    RecordingProgramWindow window;
    TempDir dir;
    std::unique_ptr<shell::MainForm> form;
};

}  // namespace fyllark::testing
