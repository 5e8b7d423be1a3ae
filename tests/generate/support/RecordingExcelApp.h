#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate/ExcelApp.h"

namespace fyllark::testing {

// A spreadsheet application for the driver's tests. It records every operation in order as a line in
// the object model's notation, keeps a simple model of workbooks, sheets and cell values (no formats),
// and fails chosen calls with chosen error numbers.
//
// Lines name sheets by their position at the time of the call; objects of the active workbook carry no
// workbook prefix, others "Workbooks("name")." in front:
//
//     Workbooks.Open "/t/FBLTAY.xlsx", ReadOnly:=True
//     Sheets.Count
//     Sheets(2).Name
//     Sheets(2).Copy After:=Sheets(3)
//     Sheets(4).Name="1"
//     Sheets(4).Cells(8,1).Value="-W1001"
//     Sheets(1).Rows("9:9").Copy
//     Sheets(1).Rows("10:42").PasteSpecial Paste:=-4122
//     Sheets(1).Cells(42,3).Borders(9).Weight=-4138
//     Sheets(1).HPageBreaks.Add Before:=Cells(20,1)
//     CutCopyMode=False
//     ActiveWorkbook.SaveAs "/t/out.xlsx"
//
// Navigation (Sheets(i), Cells(r, c), ActiveWorkbook, Selection, ActiveCell) is not recorded; what is
// done with the objects is. Names, bounds, addresses, selection on the active sheet, copy mode and
// page breaks are checked by the interface itself, so they are refused here exactly as in the real
// application (and, being refused before the call, are not recorded).
class RecordingExcelApp final : public generate::ExcelApp {
public:
    // Operation names for FailOn, one per recorded kind of call.
    static constexpr std::string_view kVisible = "Visible";
    static constexpr std::string_view kQuit = "Quit";
    static constexpr std::string_view kOpen = "Open";
    static constexpr std::string_view kOpenText = "OpenText";
    static constexpr std::string_view kWorkbooksCount = "Workbooks.Count";
    static constexpr std::string_view kFullName = "FullName";
    static constexpr std::string_view kSaveAs = "SaveAs";
    static constexpr std::string_view kSave = "Save";
    static constexpr std::string_view kClose = "Close";
    static constexpr std::string_view kSheetsCount = "Sheets.Count";
    static constexpr std::string_view kGetName = "Name";
    static constexpr std::string_view kSetName = "Name=";
    static constexpr std::string_view kSelectSheet = "Sheet.Select";
    static constexpr std::string_view kCopySheet = "Sheet.Copy";
    static constexpr std::string_view kCutCopyMode = "CutCopyMode";
    static constexpr std::string_view kGetValue = "Value";
    static constexpr std::string_view kSetValue = "Value=";
    static constexpr std::string_view kSelectRange = "Range.Select";
    static constexpr std::string_view kCopyRange = "Range.Copy";
    static constexpr std::string_view kPasteSpecial = "PasteSpecial";
    static constexpr std::string_view kClearContents = "ClearContents";
    static constexpr std::string_view kBorderWeight = "Borders.Weight";
    static constexpr std::string_view kAddPageBreak = "HPageBreaks.Add";
    static constexpr std::string_view kAutoFit = "AutoFit";

    struct Sheet {
        std::string name;
        std::map<std::pair<int, int>, std::string> cells;  // (row, column) -> text; absent is empty
        std::set<int> rowBreaks;                           // a break above each row
        std::set<std::pair<int, int>> bottomBorders;       // (row, column) with a bottom border set
        generate::CellArea selection;
        generate::SheetId id = 0;

        std::string Cell(int row, int column) const;
    };

    // What a workbook file holds, for Open and as written by SaveAs and Save.
    struct File {
        std::vector<Sheet> sheets;
    };

    struct Book {
        generate::WorkbookId id = 0;
        std::filesystem::path fullName;
        bool readOnly = false;
        std::vector<Sheet> sheets;
        std::size_t activeSheet = 0;  // 0-based

        const Sheet* FindSheet(std::string_view name) const;
    };

    struct Call {
        std::string operation;
        std::string line;
        bool failed = false;
    };

    static std::shared_ptr<RecordingExcelApp> Create();

    // A workbook file that Open finds, with sheets of these names (and no cells).
    void AddFile(const std::filesystem::path& path, const std::vector<std::string>& sheetNames);
    void AddFile(const std::filesystem::path& path, File file);
    // What the last SaveAs or Save wrote to the path; nullptr when nothing was.
    const File* SavedFile(const std::filesystem::path& path) const;
    // Every path written, in order, repeated when written again.
    const std::vector<std::filesystem::path>& SaveLog() const { return m_saveLog; }
    // When set, SaveAs and Save also leave an empty file at the path on disk (its folder must exist),
    // for code that looks at the file system.
    bool touchSavedFiles = false;

    // The nth recorded call (1-based, counting every call including failed ones) fails.
    void FailAt(std::size_t callNumber, generate::ExcelError error);
    // The nth call (1-based) of that operation fails.
    void FailOn(std::string_view operation, int occurrence, generate::ExcelError error);
    // The nth call (1-based) whose line contains the text fails.
    void FailOnLine(std::string_view lineContains, int occurrence, generate::ExcelError error);
    // The nth call (1-based) of that operation is recorded and then throws what thrower throws, as a
    // spreadsheet short of memory would (no error number; the call never returns).
    void ThrowOn(std::string_view operation, int occurrence, std::function<void()> thrower);

    const std::vector<Call>& Calls() const { return m_calls; }
    // The lines of all calls, and of those of one operation.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Lines(std::string_view operation) const;

    const Book* ActiveBook() const;
    const std::vector<Book>& Books() const { return m_books; }
    std::vector<std::string> SheetNames() const;  // of the active workbook
    bool IsVisible() const { return m_visible; }
    bool HasQuit() const { return !m_running; }
    bool InCopyMode() const { return CopiedRange().has_value(); }

private:
    RecordingExcelApp() = default;

    struct Rule {
        std::optional<std::size_t> callNumber;
        std::string operation;
        std::string lineContains;
        int occurrence = 1;
        int seen = 0;
        generate::ExcelError error;
        std::function<void()> thrower;
    };

    // Records the call; the error to give when a rule says it fails.
    std::optional<generate::ExcelError> Record(std::string_view operation, std::string line);

    Book* FindBook(generate::WorkbookId id);
    Sheet* FindSheet(Book& book, generate::SheetId id, std::size_t* index = nullptr);
    std::string BookPrefix(const Book& book) const;
    std::string SheetPrefix(Book& book, generate::SheetId sheet);
    std::string RangeText(const generate::RangeRef& range);
    generate::ExcelResult<generate::WorkbookId> AddBook(std::filesystem::path fullName, bool readOnly, File file);
    generate::ExcelStatus Write(Book& book, const std::filesystem::path& path);

    bool IsRunning() const override;
    generate::ExcelStatus DoSetVisible(bool visible) override;
    bool DoIsVisible() const override;
    generate::ExcelStatus DoQuit() override;

    generate::ExcelResult<generate::WorkbookId> DoOpen(const std::filesystem::path& fileName, bool readOnly) override;
    generate::ExcelResult<generate::WorkbookId> DoOpenText(const generate::OpenTextOptions& options) override;
    generate::ExcelResult<int> DoWorkbookCount() override;
    generate::ExcelResult<generate::WorkbookId> DoActiveWorkbook() override;
    generate::ExcelResult<std::filesystem::path> DoFullName(generate::WorkbookId book) override;
    generate::ExcelStatus DoSaveAs(generate::WorkbookId book, const std::filesystem::path& fileName) override;
    generate::ExcelStatus DoSave(generate::WorkbookId book) override;
    generate::ExcelStatus DoClose(generate::WorkbookId book, bool saveChanges) override;

    generate::ExcelResult<int> DoSheetCount(generate::WorkbookId book) override;
    generate::ExcelResult<generate::SheetId> DoSheetAt(generate::WorkbookId book, int index) override;
    generate::ExcelResult<generate::SheetId> DoActiveSheet(generate::WorkbookId book) override;
    generate::ExcelResult<std::string> DoSheetName(generate::WorkbookId book, generate::SheetId sheet) override;
    generate::ExcelResult<std::optional<generate::SheetId>> DoFindSheetByName(generate::WorkbookId book,
                                                                              std::string_view name) override;
    generate::ExcelStatus DoSetSheetName(generate::WorkbookId book, generate::SheetId sheet,
                                         std::string_view name) override;
    generate::ExcelStatus DoSelectSheet(generate::WorkbookId book, generate::SheetId sheet) override;
    generate::ExcelStatus DoCopySheet(generate::WorkbookId book, generate::SheetId sheet,
                                      generate::WorkbookId afterBook, generate::SheetId after) override;

    generate::ExcelResult<generate::RangeRef> DoSelection() override;
    generate::ExcelStatus DoSetCutCopyMode(bool mode) override;

    generate::ExcelResult<std::string> DoGetValue(const generate::RangeRef& range) override;
    generate::ExcelStatus DoSetValue(const generate::RangeRef& range, std::string_view text) override;
    generate::ExcelStatus DoSelectRange(const generate::RangeRef& range) override;
    generate::ExcelStatus DoCopyRange(const generate::RangeRef& range) override;
    generate::ExcelStatus DoPasteSpecial(const generate::RangeRef& range, const generate::RangeRef& copied,
                                         generate::XlPasteType paste) override;
    generate::ExcelStatus DoClearContents(const generate::RangeRef& range) override;
    generate::ExcelStatus DoSetBorderWeight(const generate::RangeRef& range, generate::XlBordersIndex index,
                                            generate::XlBorderWeight weight) override;
    generate::ExcelStatus DoAddPageBreak(const generate::RangeRef& before) override;
    generate::ExcelStatus DoAutoFit(const generate::RangeRef& columns) override;

    std::vector<Call> m_calls;
    std::vector<Rule> m_rules;
    std::vector<Book> m_books;  // in the order they were opened
    generate::WorkbookId m_activeBook = 0;
    std::map<std::string, File> m_files;
    std::vector<std::filesystem::path> m_saveLog;
    std::uint64_t m_nextId = 1;
    bool m_visible = false;
    bool m_running = true;
};

// Hands out RecordingExcelApps, or fails creation (429, say) when told to.
class RecordingExcelAppFactory final : public generate::ExcelAppFactory {
public:
    generate::ExcelResult<std::shared_ptr<generate::ExcelApp>> CreateObject(std::string_view className) override;

    std::optional<generate::ExcelError> createError;
    // Called on every new application before it is handed out, to add files and failures.
    std::function<void(RecordingExcelApp&)> prepare;
    std::vector<std::string> classNames;                   // every CreateObject asked for
    std::vector<std::shared_ptr<RecordingExcelApp>> apps;  // every application made
};

}  // namespace fyllark::testing
