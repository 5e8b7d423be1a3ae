#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generate/ExcelError.h"
#include "generate/ExcelTypes.h"

namespace fyllark::generate {

// The spreadsheet application as its object model shows it: application, workbooks, sheets, cells,
// ranges, the selection. Driver code reads like the object model:
//
//     xl->Sheets(templateSheetIndex).Select();
//     xl->Sheets(templateSheetIndex).Copy(After{xl->Sheets(count)});
//     xlSheet.Cells(row, column).SetValue(text);
//
// Objects are small handles. A handle that could not be made (a sheet index out of range, a cell
// outside the sheet, no workbook open) carries its error, and every operation on it returns that
// error, so a chain of calls reports the first failure at its end. Every operation returns an
// ExcelStatus or ExcelResult; nothing throws.
//
// Handles refer to objects, not positions: a sheet handle keeps meaning the same sheet when sheets
// are inserted before it, and a workbook handle the same workbook after SaveAs. Handles outlive the
// application safely; once it has quit, or is gone, they report kErrApplicationGone.

using WorkbookId = std::uint64_t;
using SheetId = std::uint64_t;

// What a range handle refers to. Ids are never 0 and never reused within one application.
struct RangeRef {
    WorkbookId book = 0;
    SheetId sheet = 0;
    CellArea area;

    bool operator==(const RangeRef&) const = default;
};

class ExcelApp;
class ExcelSheet;

// How a handle reaches its application, so that handles outlive it safely: the application tells its links
// when it goes. Handles are copied with every cell written, and are used on the application's thread: the
// links count their copies themselves, without the atomic operations a weak_ptr takes.
class AppLink {
public:
    AppLink() = default;
    AppLink(const AppLink& other) noexcept;
    AppLink& operator=(const AppLink& other) noexcept;
    AppLink(AppLink&& other) noexcept : m_anchor(other.m_anchor) { other.m_anchor = nullptr; }
    AppLink& operator=(AppLink&& other) noexcept;
    ~AppLink() { Release(); }

    // The application, or nullptr once it is gone (or for a link to none).
    ExcelApp* Get() const { return m_anchor != nullptr ? m_anchor->app : nullptr; }

private:
    friend class ExcelApp;
    struct Anchor {
        ExcelApp* app = nullptr;
        std::size_t links = 0;
    };
    explicit AppLink(ExcelApp* app);
    void Release() noexcept;
    Anchor* m_anchor = nullptr;
};

class ExcelObject {
public:
    // The error the handle carries from the navigation that made it; ok when it refers to an object.
    // A default-constructed handle refers to nothing (kErrObjectNotSet).
    ExcelStatus Status() const;

protected:
    ExcelObject();
    explicit ExcelObject(AppLink app);
    explicit ExcelObject(ExcelError error);

    // The running application, or the error an operation on this handle reports. The application's
    // owner keeps it while the operation runs: handles are used on its thread.
    ExcelResult<ExcelApp*> App() const;
    const AppLink& Link() const { return m_app; }

private:
    ExcelError AppError() const;
    AppLink m_app;
    std::optional<ExcelError> m_error;
};

class ExcelBorder : public ExcelObject {
public:
    ExcelBorder() = default;
    explicit ExcelBorder(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelBorder(AppLink app, RangeRef range, XlBordersIndex index);

    // Borders(index).Weight = weight.
    ExcelStatus SetWeight(XlBorderWeight weight) const;

private:
    RangeRef m_range;
    XlBordersIndex m_index = xlEdgeBottom;
};

class ExcelRange : public ExcelObject {
public:
    ExcelRange() = default;
    explicit ExcelRange(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelRange(AppLink app, RangeRef ref);

    // The text of the first cell.
    ExcelResult<std::string> Value() const;
    // Every cell of the range gets the text, exactly as it stands; refused (1004) for more than
    // kMaxCellsPerWrite cells at once.
    ExcelStatus SetValue(std::string_view text) const;
    // Selects the range on its sheet, which must be the active sheet; its first cell becomes the
    // active cell.
    ExcelStatus Select() const;
    // Copies the range for a later PasteSpecial (copy mode on).
    ExcelStatus Copy() const;
    // Refused (1004) when nothing has been copied.
    ExcelStatus PasteSpecial(XlPasteType paste = xlPasteAll) const;
    // Values and formulas removed; formats stay.
    ExcelStatus ClearContents() const;
    // Setting a weight that is not one of XlBorderWeight is refused (1004).
    ExcelBorder Borders(XlBordersIndex index) const;
    // The whole columns the range spans.
    ExcelRange EntireColumn() const;
    // Fits the widths of the range's columns (the range must be entire columns).
    ExcelStatus AutoFit() const;

    // First row and column; 0 for a handle that refers to nothing.
    int Row() const;
    int Column() const;
    // The sheet the range is on.
    ExcelSheet Worksheet() const;
    const RangeRef& Ref() const { return m_ref; }

private:
    RangeRef m_ref;
};

class ExcelPageBreaks : public ExcelObject {
public:
    ExcelPageBreaks() = default;
    explicit ExcelPageBreaks(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelPageBreaks(AppLink app, WorkbookId book, SheetId sheet);

    // HPageBreaks.Add Before:=cell — a manual page break above the cell's row; refused (1004) for
    // the first row and for a cell of another sheet.
    ExcelStatus Add(const ExcelRange& before) const;

private:
    WorkbookId m_book = 0;
    SheetId m_sheet = 0;
};

struct After;

class ExcelSheet : public ExcelObject {
public:
    ExcelSheet() = default;
    explicit ExcelSheet(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelSheet(AppLink app, WorkbookId book, SheetId sheet);

    ExcelResult<std::string> Name() const;
    // Refused (1004) as the spreadsheet refuses it: empty, longer than 31, one of : \ / ? * [ ],
    // an apostrophe first or last, or the name of another sheet of the workbook without regard to case.
    ExcelStatus SetName(std::string_view name) const;
    // Makes this the active sheet and the only selected one; its workbook must be the active one.
    ExcelStatus Select() const;
    // Inserts a copy after the given sheet, which must be of the same workbook; the copy becomes the
    // active sheet.
    ExcelStatus Copy(const After& after) const;

    // One cell; refused (1004) outside 1..1,048,576 x 1..16,384.
    ExcelRange Cells(int row, int column) const;
    // Every cell of the sheet.
    ExcelRange Cells() const;
    // "A1", "$B$2", "A8:H40".
    ExcelRange Range(std::string_view address) const;
    // The block spanned by two ranges of this sheet.
    ExcelRange Range(const ExcelRange& cell1, const ExcelRange& cell2) const;
    // "8:8", "10:42", "8".
    ExcelRange Rows(std::string_view rows) const;
    ExcelPageBreaks HPageBreaks() const;

    WorkbookId Book() const { return m_book; }
    SheetId Id() const { return m_sheet; }

private:
    WorkbookId m_book = 0;
    SheetId m_sheet = 0;
};

// Copy(After{sheet}) — the named argument of Sheet.Copy.
struct After {
    ExcelSheet sheet;
};

class ExcelSheets : public ExcelObject {
public:
    ExcelSheets() = default;
    explicit ExcelSheets(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelSheets(AppLink app, WorkbookId book);

    ExcelResult<int> Count() const;
    // The sheet at a 1-based position; kErrSubscriptOutOfRange outside 1..Count.
    ExcelSheet Item(int index) const;
    ExcelSheet operator()(int index) const { return Item(index); }

private:
    WorkbookId m_book = 0;
};

class ExcelWorkbook : public ExcelObject {
public:
    ExcelWorkbook() = default;
    explicit ExcelWorkbook(ExcelError error) : ExcelObject(std::move(error)) {}
    ExcelWorkbook(AppLink app, WorkbookId book);

    ExcelSheets Sheets() const;
    ExcelSheet Sheets(int index) const;
    ExcelSheet Worksheets(int index) const;
    ExcelSheet ActiveSheet() const;
    // The file name, and the full path, the workbook has now.
    ExcelResult<std::string> Name() const;
    ExcelResult<std::filesystem::path> FullName() const;
    // Writes the workbook under a new name, in the kind its extension asks for; afterwards the
    // workbook is that file.
    ExcelStatus SaveAs(const std::filesystem::path& fileName) const;
    ExcelStatus Save() const;
    // Close SaveChanges:=false leaves the file as it is.
    ExcelStatus Close(bool saveChanges) const;

    WorkbookId Id() const { return m_book; }

private:
    WorkbookId m_book = 0;
};

class ExcelWorkbooks : public ExcelObject {
public:
    ExcelWorkbooks() = default;
    explicit ExcelWorkbooks(AppLink app) : ExcelObject(std::move(app)) {}

    // The opened workbook becomes the active one. A missing file gives kErrFileNotFound, a file that
    // is not a workbook kErrInvalidFileFormat.
    ExcelResult<ExcelWorkbook> Open(const std::filesystem::path& fileName, bool readOnly = false) const;
    // A workbook made from a text file; it becomes the active one.
    ExcelResult<ExcelWorkbook> OpenText(const OpenTextOptions& options) const;
    ExcelResult<int> Count() const;
};

class ExcelApp {
public:
    virtual ~ExcelApp();
    ExcelApp(const ExcelApp&) = delete;
    ExcelApp& operator=(const ExcelApp&) = delete;

    ExcelStatus SetVisible(bool visible);
    ExcelResult<bool> Visible();
    ExcelWorkbooks Workbooks();
    ExcelWorkbook ActiveWorkbook();
    // Sheets of the active workbook.
    ExcelSheets Sheets();
    ExcelSheet Sheets(int index);
    ExcelSheet Worksheets(int index);
    ExcelSheet ActiveSheet();
    // Rows of the active sheet.
    ExcelRange Rows(std::string_view rows);
    ExcelRange ActiveCell();
    ExcelRange Selection();
    // CutCopyMode = False ends copy mode; true changes nothing.
    ExcelStatus SetCutCopyMode(bool mode);
    // Ends the application; open workbooks are closed without saving, and every handle reports
    // kErrApplicationGone from then on.
    ExcelStatus Quit();

protected:
    ExcelApp();

    friend class ExcelObject;
    friend class ExcelBorder;
    friend class ExcelRange;
    friend class ExcelPageBreaks;
    friend class ExcelSheet;
    friend class ExcelSheets;
    friend class ExcelWorkbook;
    friend class ExcelWorkbooks;

    // What an implementation provides. The handles check names, bounds, addresses, the active
    // workbook and sheet, copy mode and page breaks before they call these, so every implementation
    // refuses the same things the same way.
    virtual bool IsRunning() const = 0;
    virtual ExcelStatus DoSetVisible(bool visible) = 0;
    virtual bool DoIsVisible() const = 0;
    virtual ExcelStatus DoQuit() = 0;

    virtual ExcelResult<WorkbookId> DoOpen(const std::filesystem::path& fileName, bool readOnly) = 0;
    virtual ExcelResult<WorkbookId> DoOpenText(const OpenTextOptions& options) = 0;
    virtual ExcelResult<int> DoWorkbookCount() = 0;
    // kErrObjectNotSet when no workbook is open.
    virtual ExcelResult<WorkbookId> DoActiveWorkbook() = 0;
    virtual ExcelResult<std::filesystem::path> DoFullName(WorkbookId book) = 0;
    virtual ExcelStatus DoSaveAs(WorkbookId book, const std::filesystem::path& fileName) = 0;
    virtual ExcelStatus DoSave(WorkbookId book) = 0;
    virtual ExcelStatus DoClose(WorkbookId book, bool saveChanges) = 0;

    virtual ExcelResult<int> DoSheetCount(WorkbookId book) = 0;
    // Sheet at a 1-based position.
    virtual ExcelResult<SheetId> DoSheetAt(WorkbookId book, int index) = 0;
    virtual ExcelResult<SheetId> DoActiveSheet(WorkbookId book) = 0;
    virtual ExcelResult<std::string> DoSheetName(WorkbookId book, SheetId sheet) = 0;
    // The sheet of that name without regard to case, if there is one, for checking a new name (a fake
    // records no call for it).
    virtual ExcelResult<std::optional<SheetId>> DoFindSheetByName(WorkbookId book, std::string_view name) = 0;
    // The name is checked already.
    virtual ExcelStatus DoSetSheetName(WorkbookId book, SheetId sheet, std::string_view name) = 0;
    virtual ExcelStatus DoSelectSheet(WorkbookId book, SheetId sheet) = 0;
    virtual ExcelStatus DoCopySheet(WorkbookId book, SheetId sheet, WorkbookId afterBook, SheetId after) = 0;

    // Of the active sheet of the active workbook; its first cell is the active cell.
    virtual ExcelResult<RangeRef> DoSelection() = 0;
    virtual ExcelStatus DoSetCutCopyMode(bool mode) = 0;

    virtual ExcelResult<std::string> DoGetValue(const RangeRef& range) = 0;
    virtual ExcelStatus DoSetValue(const RangeRef& range, std::string_view text) = 0;
    // The range is on the active sheet of the active workbook.
    virtual ExcelStatus DoSelectRange(const RangeRef& range) = 0;
    virtual ExcelStatus DoCopyRange(const RangeRef& range) = 0;
    // `copied` is what the last Copy copied, still in copy mode.
    virtual ExcelStatus DoPasteSpecial(const RangeRef& range, const RangeRef& copied, XlPasteType paste) = 0;
    virtual ExcelStatus DoClearContents(const RangeRef& range) = 0;
    virtual ExcelStatus DoSetBorderWeight(const RangeRef& range, XlBordersIndex index, XlBorderWeight weight) = 0;
    // `before` is a cell of the sheet below its first row.
    virtual ExcelStatus DoAddPageBreak(const RangeRef& before) = 0;
    virtual ExcelStatus DoAutoFit(const RangeRef& columns) = 0;

    // What Copy copied while copy mode is on.
    const std::optional<RangeRef>& CopiedRange() const { return m_copied; }

private:
    // A handle's way to this application.
    const AppLink& Self() const { return m_self; }
    // Refused unless the range is on the active sheet of the active workbook.
    ExcelStatus CheckOnActiveSheet(const RangeRef& range, std::string_view operation);

    AppLink m_self;
    std::optional<RangeRef> m_copied;
};

// Inline: every cell written asks twice.
inline ExcelResult<ExcelApp*> ExcelObject::App() const
{
    ExcelApp* app = m_error ? nullptr : m_app.Get();
    if (app != nullptr && app->IsRunning()) {
        return app;
    }
    return AppError();
}

// Creates applications by class name, as the program asks for "Excel.Application".
class ExcelAppFactory {
public:
    virtual ~ExcelAppFactory() = default;
    // A new, running application; kErrCannotCreateObject when it cannot be made.
    virtual ExcelResult<std::shared_ptr<ExcelApp>> CreateObject(std::string_view className) = 0;
};

}  // namespace fyllark::generate
