/*
 * Simulates a spreadsheet application in memory and keeps a log of what it was asked to do. Most
 * Do methods look up a book or sheet by id, describe the request as a line of object-model code
 * and pass it to Record, which logs it and may answer with an injected error; state changes only
 * after that succeeds. Opening copies sheets out of m_files into a new Book, and saving copies
 * them back, so edits stay in the open book until a save. Files and failure rules therefore have
 * to be registered before the calls they are meant to affect.
 */
#include "generate/support/RecordingExcelApp.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "generate/ExcelRules.h"
#include "platform/TextCase.h"

namespace fyllark::testing {

using generate::CellArea;
using generate::ExcelError;
using generate::ExcelResult;
using generate::ExcelStatus;
using generate::RangeRef;
using generate::SheetId;
using generate::WorkbookId;

namespace {

// Turns a path into the lookup key for m_files, so that "out/../a.xls" and "a.xls" meet in one
// entry. The work is purely lexical apart from the current directory: the file need not exist,
// links are not resolved, and a relative path gets another key if the working directory changes.
std::string Key(const std::filesystem::path& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}

// A text as a literal of the object model's language: quotes doubled.
std::string Literal(std::string_view text)
{
    // For example, the text a"b becomes "a""b" with its outer quotes.
    std::string literal = "\"";
    for (const char c : text) {
        literal += c;
        if (c == '"') {
            literal += '"';
        }
    }
    return literal + "\"";
}

std::string Bool(bool value)
{
    return value ? "True" : "False";
}

// The shared answer for an id that no longer resolves, such as a book that was closed. Methods
// return it before they reach Record, so such a call leaves no line in the log and does not
// advance the call number.
ExcelError Gone()
{
    return {generate::kErrObjectNotSet, "The object no longer exists."};
}

}  // namespace

// A cell without an entry reads as empty text. The lookup uses find, so reading never adds an
// entry to cells.
std::string RecordingExcelApp::Sheet::Cell(int row, int column) const
{
    const auto it = cells.find({row, column});
    return it == cells.end() ? std::string() : it->second;
}

const RecordingExcelApp::Sheet* RecordingExcelApp::Book::FindSheet(std::string_view name) const
{
    for (const Sheet& sheet : sheets) {
        if (platform::EqualsIgnoreCase(sheet.name, name)) {
            return &sheet;
        }
    }
    return nullptr;
}

std::shared_ptr<RecordingExcelApp> RecordingExcelApp::Create()
{
    return std::shared_ptr<RecordingExcelApp>(new RecordingExcelApp());
}

void RecordingExcelApp::AddFile(const std::filesystem::path& path, const std::vector<std::string>& sheetNames)
{
    File file;
    for (const std::string& name : sheetNames) {
        // The initializers are positional and depend on the order of the fields in Sheet. The
        // final 0 is a placeholder id; AddBook gives the sheet a real one when the file is opened.
        file.sheets.push_back(Sheet{name, {}, {}, {}, CellArea{}, 0});
    }
    AddFile(path, std::move(file));
}

// Registering the same path again replaces the earlier content. Books already opened from it keep
// their own copy of the sheets.
void RecordingExcelApp::AddFile(const std::filesystem::path& path, File file)
{
    m_files[Key(path)] = std::move(file);
}

// Returns content only for a path that went through Write, so a file that was merely registered
// with AddFile gives null. The pointer leads into m_files, and a later save to the same path
// replaces what it shows.
const RecordingExcelApp::File* RecordingExcelApp::SavedFile(const std::filesystem::path& path) const
{
    const auto key = Key(path);
    const bool saved = std::any_of(m_saveLog.begin(), m_saveLog.end(), [&](const auto& p) { return Key(p) == key; });
    const auto it = m_files.find(key);
    return saved && it != m_files.end() ? &it->second : nullptr;
}

// The occurrence counts from 1 and only over calls of this operation. The thrower is expected to
// leave by exception, which then passes through Record to the caller of the Do method.
void RecordingExcelApp::ThrowOn(std::string_view operation, int occurrence, std::function<void()> thrower)
{
    Rule rule;
    rule.operation = std::string(operation);
    rule.occurrence = occurrence;
    rule.thrower = std::move(thrower);
    m_rules.push_back(std::move(rule));
}

// The call number counts from 1 over the whole log, whatever the operation. Methods that skip
// Record, such as DoActiveWorkbook or DoSheetAt, do not move it.
void RecordingExcelApp::FailAt(std::size_t callNumber, ExcelError error)
{
    Rule rule;
    rule.callNumber = callNumber;
    rule.error = std::move(error);
    m_rules.push_back(std::move(rule));
}

void RecordingExcelApp::FailOn(std::string_view operation, int occurrence, ExcelError error)
{
    Rule rule;
    rule.operation = std::string(operation);
    rule.occurrence = occurrence;
    rule.error = std::move(error);
    m_rules.push_back(std::move(rule));
}

// Matches on a part of the logged text instead of the operation, which allows a failure for one
// particular sheet or range. The text compared has no error suffix yet.
void RecordingExcelApp::FailOnLine(std::string_view lineContains, int occurrence, ExcelError error)
{
    Rule rule;
    rule.lineContains = std::string(lineContains);
    rule.occurrence = occurrence;
    rule.error = std::move(error);
    m_rules.push_back(std::move(rule));
}

// The lines come in call order and include the suffix that Record adds to calls that failed or
// threw.
std::vector<std::string> RecordingExcelApp::Lines() const
{
    std::vector<std::string> lines;
    for (const Call& call : m_calls) {
        lines.push_back(call.line);
    }
    return lines;
}

std::vector<std::string> RecordingExcelApp::Lines(std::string_view operation) const
{
    std::vector<std::string> lines;
    for (const Call& call : m_calls) {
        if (call.operation == operation) {
            lines.push_back(call.line);
        }
    }
    return lines;
}

const RecordingExcelApp::Book* RecordingExcelApp::ActiveBook() const
{
    for (const Book& book : m_books) {
        if (book.id == m_activeBook) {
            return &book;
        }
    }
    return nullptr;
}

// Names of the active book's sheets in tab order, or an empty list when no book is active.
std::vector<std::string> RecordingExcelApp::SheetNames() const
{
    std::vector<std::string> names;
    if (const Book* book = ActiveBook()) {
        for (const Sheet& sheet : book->sheets) {
            names.push_back(sheet.name);
        }
    }
    return names;
}

// Logs one call and decides whether it fails. A rule is tested by call number if it has one,
// otherwise by operation, otherwise by a part of the line. Callers must return the error at once,
// before changing any state, so that a failed call leaves the books as they were.
std::optional<ExcelError> RecordingExcelApp::Record(std::string_view operation, std::string line)
{
    // Taken before anything is logged, so the first call is number 1.
    const std::size_t number = m_calls.size() + 1;
    std::optional<ExcelError> failure;
    for (Rule& rule : m_rules) {
        bool matches = false;
        if (rule.callNumber) {
            matches = *rule.callNumber == number;
        } else if (!rule.operation.empty()) {
            // The counter rises only when the operation matches, and passes the wanted value once.
            // With occurrence 2, the first matching call sets seen to 1 and passes, the second
            // sets it to 2 and fires, and the third sets it to 3 and passes again.
            matches = rule.operation == operation && ++rule.seen == rule.occurrence;
        } else {
            matches = line.find(rule.lineContains) != std::string::npos && ++rule.seen == rule.occurrence;
        }
        if (matches && rule.thrower) {
            // Logged before the thrower runs, because an exception leaves this method and the push
            // at the end would not be reached.
            m_calls.push_back(Call{std::string(operation), line + "  ' throws", true});
            rule.thrower();
        }
        // The first matching rule supplies the error, but the loop goes on so that the counters of
        // later rules still see this call.
        if (matches && !failure) {
            failure = rule.error;
        }
    }
    if (failure) {
        // The apostrophe starts a comment in the object model's language, so the line still reads
        // as code. Only injected errors are marked this way; an error that a Do method finds after
        // Record, such as a missing file, is not.
        line += "  ' error " + std::to_string(failure->number);
    }
    m_calls.push_back(Call{std::string(operation), std::move(line), failure.has_value()});
    return failure;
}

RecordingExcelApp::Book* RecordingExcelApp::FindBook(WorkbookId id)
{
    for (Book& book : m_books) {
        if (book.id == id) {
            return &book;
        }
    }
    return nullptr;
}

// Finds a sheet by id and, if index is given, stores its zero-based position. On failure index is
// left untouched. The pointer is good only until the book's sheets are inserted or removed.
RecordingExcelApp::Sheet* RecordingExcelApp::FindSheet(Book& book, SheetId id, std::size_t* index)
{
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i].id == id) {
            if (index) {
                *index = i;
            }
            return &book.sheets[i];
        }
    }
    return nullptr;
}

// Names the book as it stands now, so the text has to be built before a call changes the active
// book or the file name. DoSaveAs, for instance, logs the old name as the target and the new one
// as the argument.
std::string RecordingExcelApp::BookPrefix(const Book& book) const
{
    if (book.id == m_activeBook) {
        return "ActiveWorkbook";
    }
    return "Workbooks(" + Literal(book.fullName.filename().string()) + ")";
}

std::string RecordingExcelApp::SheetPrefix(Book& book, SheetId sheet)
{
    std::size_t index = 0;
    FindSheet(book, sheet, &index);
    std::string prefix = book.id == m_activeBook ? "" : BookPrefix(book) + ".";
    // Positions are zero-based here and one-based in the log, so index 2 is written as Sheets(3).
    // The number follows the current tab order, and the same sheet id can show another number
    // after a copy is inserted before it.
    return prefix + "Sheets(" + std::to_string(index + 1) + ")";
}

// Falls back to the bare area when the book is unknown, which lets methods that only log a range
// call it without a lookup first.
std::string RecordingExcelApp::RangeText(const RangeRef& range)
{
    Book* book = FindBook(range.book);
    if (!book) {
        return generate::DescribeArea(range.area);
    }
    return SheetPrefix(*book, range.sheet) + "." + generate::DescribeArea(range.area);
}

// Turns file content into an open book and makes it the active one. The file arrives by value, so
// the book owns its sheets separately from m_files.
ExcelResult<WorkbookId> RecordingExcelApp::AddBook(std::filesystem::path fullName, bool readOnly, File file)
{
    Book book;
    book.id = m_nextId++;
    book.fullName = std::move(fullName);
    book.readOnly = readOnly;
    book.sheets = std::move(file.sheets);
    for (Sheet& sheet : book.sheets) {
        // Books and sheets draw from one counter, so opening the same file twice gives two sets of
        // ids that cannot be confused.
        sheet.id = m_nextId++;
        sheet.selection = CellArea{};
    }
    m_activeBook = book.id;
    m_books.push_back(std::move(book));
    return m_activeBook;
}

// Stores a snapshot of the book's sheets under the path and notes the save. Whether the book is
// read-only is for the callers to check first.
ExcelStatus RecordingExcelApp::Write(Book& book, const std::filesystem::path& path)
{
    if (touchSavedFiles) {
        // Leaves an empty file on disk for code that checks for its existence, emptying one that
        // is already there; the sheets themselves live in m_files. Missing folders are not
        // created, so the open fails then, and neither m_files nor m_saveLog has changed.
        std::ofstream touch(path, std::ios::binary | std::ios::trunc);
        if (!touch) {
            return ExcelError{generate::kErrPathNotFound, "Cannot write " + path.string() + "."};
        }
    }
    File file;
    file.sheets = book.sheets;
    m_files[Key(path)] = std::move(file);
    m_saveLog.push_back(path);
    return {};
}

bool RecordingExcelApp::IsRunning() const
{
    return m_running;
}

ExcelStatus RecordingExcelApp::DoSetVisible(bool visible)
{
    if (auto failure = Record(kVisible, "Visible=" + Bool(visible))) {
        return *failure;
    }
    m_visible = visible;
    return {};
}

bool RecordingExcelApp::DoIsVisible() const
{
    return m_visible;
}

ExcelStatus RecordingExcelApp::DoQuit()
{
    if (auto failure = Record(kQuit, "Quit")) {
        return *failure;
    }
    // Dropping the books makes their ids unresolvable, while the log and the saved files remain
    // for inspection after the quit.
    m_running = false;
    m_books.clear();
    m_activeBook = 0;
    return {};
}

ExcelResult<WorkbookId> RecordingExcelApp::DoOpen(const std::filesystem::path& fileName, bool readOnly)
{
    if (auto failure =
            Record(kOpen, "Workbooks.Open " + Literal(fileName.string()) + ", ReadOnly:=" + Bool(readOnly))) {
        return *failure;
    }
    // Looked up after Record, so an attempt to open a missing file is still logged.
    const auto it = m_files.find(Key(fileName));
    if (it == m_files.end()) {
        return ExcelError{generate::kErrFileNotFound, "The file '" + fileName.string() + "' does not exist."};
    }
    return AddBook(fileName, readOnly, it->second);
}

// The options shape only the logged line; no text is parsed. A registered file supplies its sheets
// ready-made.
ExcelResult<WorkbookId> RecordingExcelApp::DoOpenText(const generate::OpenTextOptions& options)
{
    std::string line =
        "Workbooks.OpenText " + Literal(options.FileName.string()) + ", Origin:=" + std::to_string(options.Origin) +
        ", StartRow:=" + std::to_string(options.StartRow) + ", DataType:=" + std::to_string(options.DataType) +
        ", TextQualifier:=" + std::to_string(options.TextQualifier) +
        ", ConsecutiveDelimiter:=" + Bool(options.ConsecutiveDelimiter) + ", Tab:=" + Bool(options.Tab) +
        ", Semicolon:=" + Bool(options.Semicolon) + ", Comma:=" + Bool(options.Comma) +
        ", Space:=" + Bool(options.Space) + ", Other:=" + Bool(options.Other) + ", FieldInfo:=Array(";
    // Pairs are joined by commas: (1, 2) and (2, 1) end up as FieldInfo:=Array(Array(1, 2),
    // Array(2, 1)).
    for (std::size_t i = 0; i < options.FieldInfo.size(); ++i) {
        line += (i ? ", " : "") + std::string("Array(") + std::to_string(options.FieldInfo[i].first) + ", " +
                std::to_string(options.FieldInfo[i].second) + ")";
    }
    line += ")";
    if (auto failure = Record(kOpenText, std::move(line))) {
        return *failure;
    }
    const auto it = m_files.find(Key(options.FileName));
    if (it != m_files.end()) {
        return AddBook(options.FileName, false, it->second);
    }
    // Unlike DoOpen, an unregistered path is no error here. It yields one empty sheet named after
    // the file without its extension, so data.txt gives a sheet called data.
    File file;
    file.sheets.push_back(Sheet{options.FileName.stem().string(), {}, {}, {}, CellArea{}, 0});
    return AddBook(options.FileName, false, std::move(file));
}

ExcelResult<int> RecordingExcelApp::DoWorkbookCount()
{
    if (auto failure = Record(kWorkbooksCount, "Workbooks.Count")) {
        return *failure;
    }
    return static_cast<int>(m_books.size());
}

ExcelResult<WorkbookId> RecordingExcelApp::DoActiveWorkbook()
{
    // Zero stands for no active book. This query is not logged, so it cannot be made to fail by a
    // rule.
    if (m_activeBook == 0) {
        return ExcelError{generate::kErrObjectNotSet, "No workbook is open."};
    }
    return m_activeBook;
}

ExcelResult<std::filesystem::path> RecordingExcelApp::DoFullName(WorkbookId id)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    if (auto failure = Record(kFullName, BookPrefix(*book) + ".FullName")) {
        return *failure;
    }
    return book->fullName;
}

ExcelStatus RecordingExcelApp::DoSaveAs(WorkbookId id, const std::filesystem::path& fileName)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    if (auto failure = Record(kSaveAs, BookPrefix(*book) + ".SaveAs " + Literal(fileName.string()))) {
        return *failure;
    }
    // A read-only book may be saved under another path but not over its own file. Comparing keys
    // catches a different spelling of the same path.
    if (book->readOnly && Key(fileName) == Key(book->fullName)) {
        return ExcelError{generate::kErrPermissionDenied, "The workbook was opened read-only."};
    }
    if (auto written = Write(*book, fileName); !written) {
        return written;
    }
    // Done only after a successful write. The book now belongs to the new file and is writable, so
    // a following DoSave goes there.
    book->fullName = fileName;
    book->readOnly = false;
    return {};
}

ExcelStatus RecordingExcelApp::DoSave(WorkbookId id)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    if (auto failure = Record(kSave, BookPrefix(*book) + ".Save")) {
        return *failure;
    }
    if (book->readOnly) {
        return ExcelError{generate::kErrPermissionDenied, "The workbook was opened read-only."};
    }
    return Write(*book, book->fullName);
}

// An injected error, a read-only refusal or a failed write each return before the erase and leave
// the book open.
ExcelStatus RecordingExcelApp::DoClose(WorkbookId id, bool saveChanges)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    if (auto failure = Record(kClose, BookPrefix(*book) + ".Close SaveChanges:=" + Bool(saveChanges))) {
        return *failure;
    }
    if (saveChanges) {
        if (book->readOnly) {
            return ExcelError{generate::kErrPermissionDenied, "The workbook was opened read-only."};
        }
        if (auto written = Write(*book, book->fullName); !written) {
            return written;
        }
    }
    // From here on the book pointer must not be used, since erasing shifts or destroys the element
    // it refers to. The save above has to come first for the same reason.
    m_books.erase(std::remove_if(m_books.begin(), m_books.end(), [&](const Book& b) { return b.id == id; }),
                  m_books.end());
    if (m_activeBook == id) {
        // The last remaining book in opening order takes over as active.
        m_activeBook = m_books.empty() ? 0 : m_books.back().id;
    }
    return {};
}

ExcelResult<int> RecordingExcelApp::DoSheetCount(WorkbookId id)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    const std::string prefix = id == m_activeBook ? "" : BookPrefix(*book) + ".";
    if (auto failure = Record(kSheetsCount, prefix + "Sheets.Count")) {
        return *failure;
    }
    return static_cast<int>(book->sheets.size());
}

ExcelResult<SheetId> RecordingExcelApp::DoSheetAt(WorkbookId id, int index)
{
    Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    // Indexes count from 1. With three sheets, 1 to 3 are accepted and 3 reads element 2, while 0
    // and 4 give the subscript error.
    if (index < 1 || index > static_cast<int>(book->sheets.size())) {
        return ExcelError{generate::kErrSubscriptOutOfRange,
                          "Subscript out of range: there is no sheet " + std::to_string(index) + "."};
    }
    return book->sheets[static_cast<std::size_t>(index - 1)].id;
}

ExcelResult<SheetId> RecordingExcelApp::DoActiveSheet(WorkbookId id)
{
    Book* book = FindBook(id);
    // The check for an empty list protects the indexing by activeSheet below.
    if (!book || book->sheets.empty()) {
        return Gone();
    }
    return book->sheets[book->activeSheet].id;
}

ExcelResult<std::string> RecordingExcelApp::DoSheetName(WorkbookId id, SheetId sheetId)
{
    Book* book = FindBook(id);
    Sheet* sheet = book ? FindSheet(*book, sheetId) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kGetName, SheetPrefix(*book, sheetId) + ".Name")) {
        return *failure;
    }
    return sheet->name;
}

// A name that is not found is a successful result holding nullopt; only an unknown book is an
// error. Case is ignored in the comparison.
ExcelResult<std::optional<SheetId>> RecordingExcelApp::DoFindSheetByName(WorkbookId id, std::string_view name)
{
    const Book* book = FindBook(id);
    if (!book) {
        return Gone();
    }
    const Sheet* sheet = book->FindSheet(name);
    return sheet ? std::optional<SheetId>(sheet->id) : std::nullopt;
}

ExcelStatus RecordingExcelApp::DoSetSheetName(WorkbookId id, SheetId sheetId, std::string_view name)
{
    Book* book = FindBook(id);
    Sheet* sheet = book ? FindSheet(*book, sheetId) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kSetName, SheetPrefix(*book, sheetId) + ".Name=" + Literal(name))) {
        return *failure;
    }
    sheet->name = std::string(name);
    return {};
}

ExcelStatus RecordingExcelApp::DoSelectSheet(WorkbookId id, SheetId sheetId)
{
    Book* book = FindBook(id);
    std::size_t index = 0;
    if (!book || !FindSheet(*book, sheetId, &index)) {
        return Gone();
    }
    if (auto failure = Record(kSelectSheet, SheetPrefix(*book, sheetId) + ".Select")) {
        return *failure;
    }
    // Selecting changes the active sheet within this book only; m_activeBook stays as it is.
    book->activeSheet = index;
    return {};
}

ExcelStatus RecordingExcelApp::DoCopySheet(WorkbookId id, SheetId sheetId, WorkbookId afterBook, SheetId after)
{
    Book* book = FindBook(id);
    std::size_t source = 0;
    std::size_t afterIndex = 0;
    if (!book || !FindSheet(*book, sheetId, &source)) {
        return Gone();
    }
    Book* targetBook = FindBook(afterBook);
    if (!targetBook || !FindSheet(*targetBook, after, &afterIndex)) {
        return Gone();
    }
    if (auto failure =
            Record(kCopySheet, SheetPrefix(*book, sheetId) + ".Copy After:=" + SheetPrefix(*targetBook, after))) {
        return *failure;
    }
    // The copy takes over cells, borders, page breaks and selection, but needs an id of its own,
    // because FindSheet stops at the first match and would otherwise confuse it with the source.
    Sheet copy = book->sheets[source];
    copy.id = m_nextId++;
    // "Page (2)", "Page (3)", ...: the first free one, cut to fit.
    for (int n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Starts again from the full source name on each pass, because the suffix gets longer: "
        // (9)" has four characters and " (10)" has five.
        std::string base = book->sheets[source].name;
        if (base.size() + suffix.size() > static_cast<std::size_t>(generate::kMaxSheetNameLength)) {
            // If the limit is 31, a 30-character name with " (2)" would need 34, so the base is
            // cut to 27 and the result is exactly 31 long.
            base.resize(generate::kMaxSheetNameLength - suffix.size());
        }
        if (!book->FindSheet(base + suffix)) {
            copy.name = base + suffix;
            break;
        }
    }
    book->sheets.insert(book->sheets.begin() + static_cast<std::ptrdiff_t>(afterIndex + 1), std::move(copy));
    book->activeSheet = afterIndex + 1;
    return {};
}

// Combines the active book, its active sheet and the selection stored in that sheet. Each sheet
// remembers its own selection, so switching sheets brings back the earlier one.
ExcelResult<RangeRef> RecordingExcelApp::DoSelection()
{
    Book* book = FindBook(m_activeBook);
    if (!book || book->sheets.empty()) {
        return ExcelError{generate::kErrObjectNotSet, "No workbook is open."};
    }
    const Sheet& sheet = book->sheets[book->activeSheet];
    return RangeRef{book->id, sheet.id, sheet.selection};
}

ExcelStatus RecordingExcelApp::DoSetCutCopyMode(bool mode)
{
    if (auto failure = Record(kCutCopyMode, "CutCopyMode=" + Bool(mode))) {
        return *failure;
    }
    return {};
}

ExcelResult<std::string> RecordingExcelApp::DoGetValue(const RangeRef& range)
{
    Book* book = FindBook(range.book);
    Sheet* sheet = book ? FindSheet(*book, range.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kGetValue, RangeText(range) + ".Value")) {
        return *failure;
    }
    // Only the top left cell of the range is read, however large the range is.
    return sheet->Cell(range.area.firstRow, range.area.firstColumn);
}

ExcelStatus RecordingExcelApp::DoSetValue(const RangeRef& range, std::string_view text)
{
    Book* book = FindBook(range.book);
    Sheet* sheet = book ? FindSheet(*book, range.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kSetValue, RangeText(range) + ".Value=" + Literal(text))) {
        return *failure;
    }
    // Both bounds are inclusive, and each cell of the area gets the same text. Empty text still
    // stores an entry, whereas DoClearContents removes it, though Cell reads both as empty.
    for (int row = range.area.firstRow; row <= range.area.lastRow; ++row) {
        for (int column = range.area.firstColumn; column <= range.area.lastColumn; ++column) {
            sheet->cells[{row, column}] = std::string(text);
        }
    }
    return {};
}

ExcelStatus RecordingExcelApp::DoSelectRange(const RangeRef& range)
{
    Book* book = FindBook(range.book);
    Sheet* sheet = book ? FindSheet(*book, range.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kSelectRange, RangeText(range) + ".Select")) {
        return *failure;
    }
    // Kept per sheet and without activating it, so DoSelection reports this area only if the sheet
    // is the active one of the active book.
    sheet->selection = range.area;
    return {};
}

// Only logged; there is no clipboard state, so the copy can be checked through the call log alone.
ExcelStatus RecordingExcelApp::DoCopyRange(const RangeRef& range)
{
    if (auto failure = Record(kCopyRange, RangeText(range) + ".Copy")) {
        return *failure;
    }
    return {};
}

// Logs the target and the numeric paste type. The source range does not appear in the line, and
// the cells keep their contents.
ExcelStatus RecordingExcelApp::DoPasteSpecial(const RangeRef& range, const RangeRef&, generate::XlPasteType paste)
{
    if (auto failure = Record(kPasteSpecial,
                              RangeText(range) + ".PasteSpecial Paste:=" + std::to_string(static_cast<int>(paste)))) {
        return *failure;
    }
    return {};
}

ExcelStatus RecordingExcelApp::DoClearContents(const RangeRef& range)
{
    Book* book = FindBook(range.book);
    Sheet* sheet = book ? FindSheet(*book, range.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kClearContents, RangeText(range) + ".ClearContents")) {
        return *failure;
    }
    const CellArea& area = range.area;
    // Removes the entries inside the inclusive area. Rows 2 to 3 and columns 1 to 2 cover (2,1),
    // (2,2), (3,1) and (3,2). Borders and page breaks are stored apart from the cells and survive.
    std::erase_if(sheet->cells, [&](const auto& cell) {
        const auto [row, column] = cell.first;
        return row >= area.firstRow && row <= area.lastRow && column >= area.firstColumn && column <= area.lastColumn;
    });
    return {};
}

ExcelStatus RecordingExcelApp::DoSetBorderWeight(const RangeRef& range, generate::XlBordersIndex index,
                                                 generate::XlBorderWeight weight)
{
    Book* book = FindBook(range.book);
    Sheet* sheet = book ? FindSheet(*book, range.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kBorderWeight, RangeText(range) + ".Borders(" + std::to_string(static_cast<int>(index)) +
                                                 ").Weight=" + std::to_string(static_cast<int>(weight)))) {
        return *failure;
    }
    // Only the bottom edge is kept as state, along the last row of the range: rows 5 to 7 with
    // columns 1 to 3 mark (7,1), (7,2) and (7,3). Other edges, and the weight itself, are visible
    // only in the log.
    if (index == generate::xlEdgeBottom) {
        for (int column = range.area.firstColumn; column <= range.area.lastColumn; ++column) {
            sheet->bottomBorders.insert({range.area.lastRow, column});
        }
    }
    return {};
}

ExcelStatus RecordingExcelApp::DoAddPageBreak(const RangeRef& before)
{
    Book* book = FindBook(before.book);
    Sheet* sheet = book ? FindSheet(*book, before.sheet) : nullptr;
    if (!sheet) {
        return Gone();
    }
    if (auto failure = Record(kAddPageBreak, SheetPrefix(*book, before.sheet) +
                                                 ".HPageBreaks.Add Before:=" + generate::DescribeArea(before.area))) {
        return *failure;
    }
    // A break is stored as the number of the row below it, so only the first row of the area
    // counts.
    sheet->rowBreaks.insert(before.area.firstRow);
    return {};
}

ExcelStatus RecordingExcelApp::DoAutoFit(const RangeRef& columns)
{
    if (auto failure = Record(kAutoFit, RangeText(columns) + ".AutoFit")) {
        return *failure;
    }
    return {};
}

// Hands out a fresh simulated application per call and keeps it in apps, where a test can reach
// it.
ExcelResult<std::shared_ptr<generate::ExcelApp>> RecordingExcelAppFactory::CreateObject(std::string_view className)
{
    // Noted before the error check, so failed attempts are listed as well.
    classNames.emplace_back(className);
    if (createError) {
        return *createError;
    }
    auto app = RecordingExcelApp::Create();
    // Runs before the caller gets the application, so files and failure rules are in place for its
    // very first call.
    if (prepare) {
        prepare(*app);
    }
    apps.push_back(app);
    return std::shared_ptr<generate::ExcelApp>(app);
}

}  // namespace fyllark::testing
