/*
 * Gives the program Excel-like handles (workbooks, sheets, ranges, borders) over a spreadsheet
 * reached through the Do operations of ExcelApp. A handle holds ids or a cell area plus an
 * AppLink, a counted link to an anchor that points at the ExcelApp. A call first gets the
 * application through App(), then checks its arguments where there are rules for them, and then
 * runs the Do operation. Errors come back as values, and a handle may itself carry one. The
 * application also remembers the range last copied, which PasteSpecial needs and which Close,
 * SetCutCopyMode and Quit can clear.
 */
#include "generate/ExcelApp.h"

#include <algorithm>
#include <vector>

#include "generate/ExcelRules.h"
#include "platform/Paths.h"

namespace fyllark::generate {

namespace {

// Carried by a default-built handle, so using one before it is assigned gives an error value.
ExcelError NotSetError()
{
    return {kErrObjectNotSet, "Objektvariabeln är inte angiven: objektet tilldelades aldrig."};
}

ExcelError GoneError()
{
    return {kErrApplicationGone, "Kalkylprogrammet har avslutats; dess objekt kan inte användas längre."};
}

ExcelError OtherSheetError(std::string_view operation)
{
    return {kErrOperationRefused, std::string(operation) + " misslyckades: cellerna är inte på samma blad."};
}

// The reason is passed without its final full stop, which is added here: "Select" and "x" give
// "Select misslyckades: x."
ExcelError Refused(std::string_view operation, std::string_view why)
{
    return {kErrOperationRefused, std::string(operation) + " misslyckades: " + std::string(why) + "."};
}

}  // namespace

// --- AppLink ---

AppLink::AppLink(ExcelApp* app) : m_anchor(new Anchor{app, 1})
{
}

// Shares the anchor and counts the new link; copying an empty link gives another empty one.
AppLink::AppLink(const AppLink& other) noexcept : m_anchor(other.m_anchor)
{
    if (m_anchor != nullptr) {
        ++m_anchor->links;
    }
}

AppLink& AppLink::operator=(const AppLink& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // The new link is counted before the old one is dropped, so the count stays above zero when
    // both sides share an anchor: 2 goes to 3 and back to 2.
    if (other.m_anchor != nullptr) {
        ++other.m_anchor->links;
    }
    Release();
    m_anchor = other.m_anchor;
    return *this;
}

AppLink& AppLink::operator=(AppLink&& other) noexcept
{
    // Without this test a move onto itself would release the anchor first and then copy the null
    // left behind, losing the link.
    if (this != &other) {
        Release();
        m_anchor = other.m_anchor;
        other.m_anchor = nullptr;
    }
    return *this;
}

void AppLink::Release() noexcept
{
    // The last link frees the anchor but not the application, which the anchor merely points at.
    // Clearing the pointer afterwards makes a second Release harmless.
    if (m_anchor != nullptr && --m_anchor->links == 0) {
        delete m_anchor;
    }
    m_anchor = nullptr;
}

// --- ExcelObject ---

ExcelObject::ExcelObject() : m_error(NotSetError())
{
}

ExcelObject::ExcelObject(AppLink app) : m_app(std::move(app))
{
}

// Builds a handle that has already failed. Methods returning a plain handle have no other way to
// report an error, so it travels down the chain: a bad address in Range(address).SetValue(text)
// comes out as the status of SetValue.
ExcelObject::ExcelObject(ExcelError error) : m_error(std::move(error))
{
}

ExcelError ExcelObject::AppError() const
{
    // The error the handle was built with comes first, as it tells the original cause; a handle
    // without one reports that the application has gone.
    return m_error ? *m_error : GoneError();
}

ExcelStatus ExcelObject::Status() const
{
    // Tells whether the handle can be used, without running an operation of its own. Methods that
    // take other handles as arguments call this before reading their references.
    return App().ToStatus();
}

// --- ExcelBorder ---

ExcelBorder::ExcelBorder(AppLink app, RangeRef range, XlBordersIndex index)
    : ExcelObject(std::move(app)), m_range(range), m_index(index)
{
}

ExcelStatus ExcelBorder::SetWeight(XlBorderWeight weight) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    // Checked ahead of the Do operation, so a weight that breaks the rules does not reach the
    // spreadsheet through this call.
    if (auto status = CheckBorderWeight(weight); !status) {
        return status;
    }
    return app.Value()->DoSetBorderWeight(m_range, m_index, weight);
}

// --- ExcelRange ---

ExcelRange::ExcelRange(AppLink app, RangeRef ref) : ExcelObject(std::move(app)), m_ref(ref)
{
}

ExcelResult<std::string> ExcelRange::Value() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoGetValue(m_ref);
}

ExcelStatus ExcelRange::SetValue(std::string_view text) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    // The size is tested before the text; a range of exactly kMaxCellsPerWrite cells is still
    // accepted.
    if (m_ref.area.CellCount() > kMaxCellsPerWrite) {
        return Refused("Value", "för många celler att skriva på en gång: " + DescribeArea(m_ref.area));
    }
    if (auto status = CheckCellText(text); !status) {
        return status;
    }
    return app.Value()->DoSetValue(m_ref, text);
}

ExcelStatus ExcelRange::Select() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    // The range's sheet must be the active one, so a caller selects the sheet before selecting
    // cells on it.
    if (auto status = app.Value()->CheckOnActiveSheet(m_ref, "Select"); !status) {
        return status;
    }
    return app.Value()->DoSelectRange(m_ref);
}

ExcelStatus ExcelRange::Copy() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    ExcelApp& xl = *app.Value();
    auto status = xl.DoCopyRange(m_ref);
    // Remembered only after the copy succeeded; a failed copy leaves the earlier source in place
    // for PasteSpecial.
    if (status) {
        xl.m_copied = m_ref;
    }
    return status;
}

ExcelStatus ExcelRange::PasteSpecial(XlPasteType paste) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    ExcelApp& xl = *app.Value();
    // The source is the range noted by the last successful Copy, which may belong to another sheet
    // or workbook. It is not cleared here, so one copy can serve several pastes.
    if (!xl.m_copied) {
        return Refused("PasteSpecial", "inget har kopierats");
    }
    return xl.DoPasteSpecial(m_ref, *xl.m_copied, paste);
}

ExcelStatus ExcelRange::ClearContents() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoClearContents(m_ref);
}

ExcelBorder ExcelRange::Borders(XlBordersIndex index) const
{
    auto app = App();
    if (!app) {
        return ExcelBorder(app.GetError());
    }
    return {Link(), m_ref, index};
}

ExcelRange ExcelRange::EntireColumn() const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    // Works on a copy of the reference and widens the rows alone: B5:C7 becomes columns B to C
    // from row 1 to kMaxSheetRows.
    RangeRef columns = m_ref;
    columns.area.firstRow = 1;
    columns.area.lastRow = kMaxSheetRows;
    return {Link(), columns};
}

ExcelStatus ExcelRange::AutoFit() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoAutoFit(m_ref);
}

int ExcelRange::Row() const
{
    // Gives the top row of the area, or 0 when the handle has failed. Rows count from 1, so 0
    // cannot be mistaken for a real one.
    return Status() ? m_ref.area.firstRow : 0;
}

int ExcelRange::Column() const
{
    // The leftmost column, with 0 for a failed handle as in Row().
    return Status() ? m_ref.area.firstColumn : 0;
}

ExcelSheet ExcelRange::Worksheet() const
{
    auto app = App();
    if (!app) {
        return ExcelSheet(app.GetError());
    }
    // Made from the ids in the reference, so it is the sheet the range lies on, whichever sheet is
    // active.
    return {Link(), m_ref.book, m_ref.sheet};
}

// --- ExcelPageBreaks ---

ExcelPageBreaks::ExcelPageBreaks(AppLink app, WorkbookId book, SheetId sheet)
    : ExcelObject(std::move(app)), m_book(book), m_sheet(sheet)
{
}

ExcelStatus ExcelPageBreaks::Add(const ExcelRange& before) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    // A failed handle's reference names no real cells, so its own error is returned before the
    // reference is compared.
    if (auto status = before.Status(); !status) {
        return status;
    }
    if (before.Ref().book != m_book || before.Ref().sheet != m_sheet) {
        return OtherSheetError("HPageBreaks.Add");
    }
    // The break goes above the first row of the range, so a range starting in row 1 has no place
    // for one.
    if (before.Ref().area.firstRow <= 1) {
        return Refused("HPageBreaks.Add", "det kan inte finnas någon sidbrytning ovanför första raden");
    }
    // Just the top left cell is passed on: C5:F9 becomes C5, which puts the break between rows 4
    // and 5.
    RangeRef cell = before.Ref();
    cell.area.lastRow = cell.area.firstRow;
    cell.area.lastColumn = cell.area.firstColumn;
    return app.Value()->DoAddPageBreak(cell);
}

// --- ExcelSheet ---

ExcelSheet::ExcelSheet(AppLink app, WorkbookId book, SheetId sheet)
    : ExcelObject(std::move(app)), m_book(book), m_sheet(sheet)
{
}

ExcelResult<std::string> ExcelSheet::Name() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoSheetName(m_book, m_sheet);
}

ExcelStatus ExcelSheet::SetName(std::string_view name) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    ExcelApp& xl = *app.Value();
    // Looks for a sheet in this workbook that already has the name; a failed search ends the call,
    // since the name could not be checked.
    const auto named = xl.DoFindSheetByName(m_book, name);
    if (!named) {
        return named.GetError();
    }
    // The name counts as taken only when another sheet holds it. Giving a sheet the name it
    // already has finds its own id and is not refused as a duplicate.
    if (auto status = CheckNewSheetName(name, named.Value() && *named.Value() != m_sheet); !status) {
        return status;
    }
    return xl.DoSetSheetName(m_book, m_sheet, name);
}

ExcelStatus ExcelSheet::Select() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    const auto active = app.Value()->DoActiveWorkbook();
    // Refuses only when the active workbook is known to be another one. If asking for it fails,
    // DoSelectSheet is still tried and its status is what the caller gets.
    if (active && active.Value() != m_book) {
        return Refused("Select", "bladets arbetsbok är inte den aktiva");
    }
    return app.Value()->DoSelectSheet(m_book, m_sheet);
}

ExcelStatus ExcelSheet::Copy(const After& after) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    if (auto status = after.sheet.Status(); !status) {
        return status;
    }
    // The sheet to copy after must be in the same workbook, so the two workbook ids passed below
    // are equal.
    if (after.sheet.Book() != m_book) {
        return Refused("Copy", "ett blad kan bara kopieras inom sin egen arbetsbok");
    }
    return app.Value()->DoCopySheet(m_book, m_sheet, after.sheet.Book(), after.sheet.Id());
}

ExcelRange ExcelSheet::Cells(int row, int column) const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    if (auto status = CheckCell(row, column); !status) {
        return ExcelRange(status.GetError());
    }
    // An area lists first row, first column, last row, last column, so a single cell repeats its
    // pair: Cells(3, 2) is {3, 2, 3, 2}, the cell B3.
    return {Link(), RangeRef{m_book, m_sheet, CellArea{row, column, row, column}}};
}

ExcelRange ExcelSheet::Cells() const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    return {Link(), RangeRef{m_book, m_sheet, kAllCells}};
}

ExcelRange ExcelSheet::Range(std::string_view address) const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    // The address is parsed here without asking the spreadsheet; one that does not parse gives a
    // failed handle that carries the address in its message.
    const auto area = ParseRangeAddress(address);
    if (!area) {
        return ExcelRange(ExcelError{kErrOperationRefused,
                                     "'" + std::string(address) + "' är inte adressen till en cell eller ett område."});
    }
    return {Link(), RangeRef{m_book, m_sheet, *area}};
}

ExcelRange ExcelSheet::Range(const ExcelRange& cell1, const ExcelRange& cell2) const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    // Both corners must be usable and on this sheet. They are tested in order, so when both are
    // wrong the error of cell1 is the one reported.
    for (const ExcelRange* cell : {&cell1, &cell2}) {
        if (auto status = cell->Status(); !status) {
            return ExcelRange(status.GetError());
        }
        if (cell->Ref().book != m_book || cell->Ref().sheet != m_sheet) {
            return ExcelRange(OtherSheetError("Range"));
        }
    }
    const CellArea& a = cell1.Ref().area;
    const CellArea& b = cell2.Ref().area;
    // The smallest block holding both ranges, whatever their order: C7 and A2:B3 give rows 2 to 7
    // and columns 1 to 3, which is A2:C7.
    const CellArea block{std::min(a.firstRow, b.firstRow), std::min(a.firstColumn, b.firstColumn),
                         std::max(a.lastRow, b.lastRow), std::max(a.lastColumn, b.lastColumn)};
    return {Link(), RangeRef{m_book, m_sheet, block}};
}

ExcelRange ExcelSheet::Rows(std::string_view rows) const
{
    auto app = App();
    if (!app) {
        return ExcelRange(app.GetError());
    }
    const auto area = ParseRowsAddress(rows);
    if (!area) {
        return ExcelRange(ExcelError{kErrOperationRefused,
                                     "'" + std::string(rows) + "' är inte en rad eller rader från 1 till 1048576."});
    }
    return {Link(), RangeRef{m_book, m_sheet, *area}};
}

ExcelPageBreaks ExcelSheet::HPageBreaks() const
{
    auto app = App();
    if (!app) {
        return ExcelPageBreaks(app.GetError());
    }
    return {Link(), m_book, m_sheet};
}

// --- ExcelSheets ---

ExcelSheets::ExcelSheets(AppLink app, WorkbookId book) : ExcelObject(std::move(app)), m_book(book)
{
}

ExcelResult<int> ExcelSheets::Count() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoSheetCount(m_book);
}

ExcelSheet ExcelSheets::Item(int index) const
{
    auto app = App();
    if (!app) {
        return ExcelSheet(app.GetError());
    }
    // The position is turned into a sheet id once, and the handle keeps the id. Its later calls
    // name the sheet by that id, not by its place in the order.
    const auto id = app.Value()->DoSheetAt(m_book, index);
    if (!id) {
        return ExcelSheet(id.GetError());
    }
    return {Link(), m_book, id.Value()};
}

// --- ExcelWorkbook ---

ExcelWorkbook::ExcelWorkbook(AppLink app, WorkbookId book) : ExcelObject(std::move(app)), m_book(book)
{
}

ExcelSheets ExcelWorkbook::Sheets() const
{
    auto app = App();
    if (!app) {
        return ExcelSheets(app.GetError());
    }
    return {Link(), m_book};
}

ExcelSheet ExcelWorkbook::Sheets(int index) const
{
    // A failed Sheets() needs no test here: Item finds the error in the handle and passes it on.
    return Sheets().Item(index);
}

ExcelSheet ExcelWorkbook::Worksheets(int index) const
{
    return Sheets().Item(index);
}

ExcelSheet ExcelWorkbook::ActiveSheet() const
{
    auto app = App();
    if (!app) {
        return ExcelSheet(app.GetError());
    }
    // The active sheet of this workbook, which need not be the active workbook. The handle keeps
    // the sheet found now and does not follow later selections.
    const auto id = app.Value()->DoActiveSheet(m_book);
    if (!id) {
        return ExcelSheet(id.GetError());
    }
    return {Link(), m_book, id.Value()};
}

ExcelResult<std::string> ExcelWorkbook::Name() const
{
    auto fullName = FullName();
    if (!fullName) {
        return fullName.GetError();
    }
    // Taken from the full path, so it is the last part with its extension, as UTF-8.
    return platform::PathToUtf8(fullName.Value().filename());
}

ExcelResult<std::filesystem::path> ExcelWorkbook::FullName() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoFullName(m_book);
}

ExcelStatus ExcelWorkbook::SaveAs(const std::filesystem::path& fileName) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoSaveAs(m_book, fileName);
}

ExcelStatus ExcelWorkbook::Save() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoSave(m_book);
}

ExcelStatus ExcelWorkbook::Close(bool saveChanges) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    ExcelApp& xl = *app.Value();
    auto status = xl.DoClose(m_book, saveChanges);
    // A copied range in the closed workbook is forgotten, or PasteSpecial would pass on a
    // reference to a workbook no longer open. A range copied from another workbook stays, and a
    // failed close changes nothing.
    if (status && xl.m_copied && xl.m_copied->book == m_book) {
        xl.m_copied.reset();
    }
    return status;
}

// --- ExcelWorkbooks ---

ExcelResult<ExcelWorkbook> ExcelWorkbooks::Open(const std::filesystem::path& fileName, bool readOnly) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    // Unlike the sheet and range lookups, opening returns a result to be tested, so a failure is
    // seen here and not at the first use of the workbook.
    const auto id = app.Value()->DoOpen(fileName, readOnly);
    if (!id) {
        return id.GetError();
    }
    return ExcelWorkbook(Link(), id.Value());
}

ExcelResult<ExcelWorkbook> ExcelWorkbooks::OpenText(const OpenTextOptions& options) const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    const auto id = app.Value()->DoOpenText(options);
    if (!id) {
        return id.GetError();
    }
    return ExcelWorkbook(Link(), id.Value());
}

ExcelResult<int> ExcelWorkbooks::Count() const
{
    auto app = App();
    if (!app) {
        return app.GetError();
    }
    return app.Value()->DoWorkbookCount();
}

// --- ExcelApp ---

ExcelApp::ExcelApp() : m_self(this)
{
}

// The anchor is not freed along with the application while handles still link to it; Release
// deletes it with the last link.
ExcelApp::~ExcelApp()
{
    // Handles still about see the application gone.
    m_self.m_anchor->app = nullptr;
}

ExcelStatus ExcelApp::SetVisible(bool visible)
{
    // Calls made on the application itself have no handle to check, so they ask IsRunning before a
    // Do operation.
    if (!IsRunning()) {
        return GoneError();
    }
    return DoSetVisible(visible);
}

ExcelResult<bool> ExcelApp::Visible()
{
    if (!IsRunning()) {
        return GoneError();
    }
    return DoIsVisible();
}

ExcelWorkbooks ExcelApp::Workbooks()
{
    // Needs no check of its own: Open, OpenText and Count each go through App() first.
    return ExcelWorkbooks(Self());
}

ExcelWorkbook ExcelApp::ActiveWorkbook()
{
    if (!IsRunning()) {
        return ExcelWorkbook(GoneError());
    }
    const auto id = DoActiveWorkbook();
    if (!id) {
        return ExcelWorkbook(id.GetError());
    }
    return {Self(), id.Value()};
}

ExcelSheets ExcelApp::Sheets()
{
    // This and the shortcuts below look up the active workbook at each call. When there is none to
    // be had, the failed handle carries the reason through to the first operation on the result.
    return ActiveWorkbook().Sheets();
}

ExcelSheet ExcelApp::Sheets(int index)
{
    return ActiveWorkbook().Sheets(index);
}

ExcelSheet ExcelApp::Worksheets(int index)
{
    return ActiveWorkbook().Worksheets(index);
}

ExcelSheet ExcelApp::ActiveSheet()
{
    return ActiveWorkbook().ActiveSheet();
}

ExcelRange ExcelApp::Rows(std::string_view rows)
{
    return ActiveSheet().Rows(rows);
}

ExcelRange ExcelApp::ActiveCell()
{
    if (!IsRunning()) {
        return ExcelRange(GoneError());
    }
    auto ref = DoSelection();
    if (!ref) {
        return ExcelRange(ref.GetError());
    }
    // Refers into ref itself, so shrinking the area changes what is returned: a selection of C4:E9
    // gives C4.
    CellArea& area = ref.Value().area;
    area.lastRow = area.firstRow;
    area.lastColumn = area.firstColumn;
    return {Self(), ref.Value()};
}

ExcelRange ExcelApp::Selection()
{
    if (!IsRunning()) {
        return ExcelRange(GoneError());
    }
    // The whole selection as it is now; the handle keeps that area when something else is selected
    // later.
    const auto ref = DoSelection();
    if (!ref) {
        return ExcelRange(ref.GetError());
    }
    return {Self(), ref.Value()};
}

ExcelStatus ExcelApp::SetCutCopyMode(bool mode)
{
    if (!IsRunning()) {
        return GoneError();
    }
    auto status = DoSetCutCopyMode(mode);
    // Turning the mode off drops the copied range, so PasteSpecial is refused until the next Copy.
    // Turning it on leaves the range as it was.
    if (status && !mode) {
        m_copied.reset();
    }
    return status;
}

ExcelStatus ExcelApp::Quit()
{
    if (!IsRunning()) {
        return GoneError();
    }
    auto status = DoQuit();
    // Dropped only once the spreadsheet has quit; after a refused quit the copied range can still
    // be pasted.
    if (status) {
        m_copied.reset();
    }
    return status;
}

ExcelStatus ExcelApp::CheckOnActiveSheet(const RangeRef& range, std::string_view operation)
{
    const auto book = DoActiveWorkbook();
    // Without an active workbook its error is carried over into sheet, so the test of sheet below
    // comes first and keeps book.Value() from being read when there is no value.
    const auto sheet = book ? DoActiveSheet(book.Value()) : ExcelResult<SheetId>(book.GetError());
    // Workbook and sheet must both match. A failed lookup gives the same refusal as a wrong sheet,
    // and its own error is not passed on.
    if (!sheet || book.Value() != range.book || sheet.Value() != range.sheet) {
        return Refused(operation, "celler kan bara markeras på det aktiva bladet");
    }
    return {};
}

}  // namespace fyllark::generate
