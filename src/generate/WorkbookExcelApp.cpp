#include "generate/WorkbookExcelApp.h"

#include <algorithm>
#include <system_error>

#include "generate/ExcelRules.h"
#include "generate/FileChecks.h"
#include "generate/ScratchFolder.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "workbook/FileIo.h"
#include "workbook/Workbook.h"

namespace fyllark::generate {

namespace {

// One SetValue writes at most this many cells; the whole sheet would be billions.
constexpr std::int64_t kMaxCellsPerWrite = 1 << 20;
// A converted file read back for writing is refused past this size.
constexpr std::uint64_t kMaxConvertedFileSize = std::uint64_t{1} << 30;

constexpr const char* kImportFilter = "Calc MS Excel 2007 XML";
// What a compound document without a telling name is taken for.
constexpr BinaryFormat kCompoundDocumentFormat{".xls", "MS Excel 97", "an Excel 97-2003 workbook"};

ExcelError Refused(std::string description)
{
    return {kErrOperationRefused, std::move(description)};
}

ExcelError EngineRefused(const workbook::Error& error)
{
    return {kErrOperationRefused, error.message};
}

workbook::CellRange ToCellRange(const CellArea& area)
{
    return {area.firstRow, area.firstColumn, area.lastRow, area.lastColumn};
}

std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.filename().string() + "'";
}

std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return workbook::IsSameFile(a, b) || Absolute(a) == Absolute(b);
}

std::optional<char> DelimiterOf(const OpenTextOptions& options, std::string& problem)
{
    std::vector<char> delimiters;
    if (options.Tab) {
        delimiters.push_back('\t');
    }
    if (options.Semicolon) {
        delimiters.push_back(';');
    }
    if (options.Comma) {
        delimiters.push_back(',');
    }
    if (options.Space) {
        delimiters.push_back(' ');
    }
    if (options.Other) {
        if (options.OtherChar.size() != 1) {
            problem = "Other needs one character in OtherChar";
            return std::nullopt;
        }
        delimiters.push_back(options.OtherChar.front());
    }
    if (delimiters.size() != 1) {
        problem = "exactly one delimiter must be chosen";
        return std::nullopt;
    }
    return delimiters.front();
}

// The leading columns 1..n declared as text; other columns may only be declared general.
std::optional<int> TextColumnsOf(const OpenTextOptions& options)
{
    std::vector<std::pair<int, int>> fields = options.FieldInfo;
    std::sort(fields.begin(), fields.end());
    int textColumns = 0;
    for (const auto& [column, type] : fields) {
        if (type == xlTextFormat) {
            if (column != textColumns + 1) {
                return std::nullopt;
            }
            textColumns = column;
        } else if (type != xlGeneralFormat) {
            return std::nullopt;
        }
    }
    return textColumns;
}

}  // namespace

struct WorkbookExcelApp::Book {
    explicit Book(workbook::Workbook opened) : engine(std::move(opened)) {}

    struct Sheet {
        SheetId id = 0;
        CellArea selection;
    };

    WorkbookId id = 0;
    workbook::Workbook engine;
    std::filesystem::path fullName;
    // The file it was opened read-only from; it is never written.
    std::filesystem::path readOnlySource;
    // Made from a text file and not saved as a workbook since.
    bool fromText = false;
    // The file at fullName is in this format, written through LibreOffice.
    std::optional<BinaryFormat> binaryFormat;
    std::unique_ptr<ScratchFolder> scratch;
    std::vector<Sheet> sheets;  // in tab order, as the engine has them
};

std::shared_ptr<WorkbookExcelApp> WorkbookExcelApp::Create(const WorkbookExcelAppOptions& options,
                                                           const platform::Environment& env)
{
    return std::shared_ptr<WorkbookExcelApp>(new WorkbookExcelApp(options, env));
}

WorkbookExcelApp::WorkbookExcelApp(const WorkbookExcelAppOptions& options, const platform::Environment& env)
    : m_converter(options.libreOffice, env)
{
}

WorkbookExcelApp::~WorkbookExcelApp() = default;

std::vector<std::filesystem::path> WorkbookExcelApp::ShownFiles() const
{
    std::vector<std::filesystem::path> files;
    if (!m_running || !m_visible) {
        return files;
    }
    for (const auto& book : m_books) {
        std::error_code ec;
        if (!book->fromText && !book->fullName.empty() && std::filesystem::is_regular_file(book->fullName, ec)) {
            files.push_back(book->fullName);
        }
    }
    return files;
}

bool WorkbookExcelApp::IsRunning() const
{
    return m_running;
}

ExcelStatus WorkbookExcelApp::DoSetVisible(bool visible)
{
    m_visible = visible;
    return {};
}

bool WorkbookExcelApp::DoIsVisible() const
{
    return m_visible;
}

ExcelStatus WorkbookExcelApp::DoQuit()
{
    m_books.clear();
    m_activeBook = 0;
    m_copied.reset();
    m_running = false;
    return {};
}

// --- Workbooks ---

ExcelResult<WorkbookExcelApp::Book*> WorkbookExcelApp::FindBook(WorkbookId book)
{
    for (const auto& candidate : m_books) {
        if (candidate->id == book) {
            return candidate.get();
        }
    }
    return ExcelError{kErrObjectNotSet, "The workbook has been closed."};
}

ExcelResult<int> WorkbookExcelApp::FindSheet(Book& book, SheetId sheet)
{
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i].id == sheet) {
            return static_cast<int>(i);
        }
    }
    return ExcelError{kErrObjectNotSet, "The sheet no longer exists."};
}

ExcelResult<WorkbookId> WorkbookExcelApp::AddBook(std::unique_ptr<Book> book)
{
    book->id = m_nextId++;
    const int count = book->engine.SheetCount();
    for (int i = 0; i < count; ++i) {
        book->sheets.push_back({m_nextId++, CellArea{}});
    }
    const WorkbookId id = book->id;
    m_books.push_back(std::move(book));
    m_activeBook = id;
    return id;
}

ExcelResult<WorkbookId> WorkbookExcelApp::DoOpen(const std::filesystem::path& fileName, bool readOnly)
{
    if (auto status = CheckOpenPath(fileName); !status) {
        return status.GetError();
    }
    if (FindBinaryFormat(fileName)) {
        auto book = OpenConverted(fileName, readOnly);
        if (!book) {
            return book.GetError();
        }
        return AddBook(std::move(book).Value());
    }
    auto opened = workbook::Workbook::Open(fileName, workbook::OpenOptions{readOnly});
    if (!opened) {
        // An Excel 97-2003 file under an OOXML name still opens, as it does in the spreadsheet.
        if (opened.GetError().kind == workbook::ErrorKind::NotZip && LooksLikeCompoundDocument(fileName)) {
            auto book = OpenConverted(fileName, readOnly);
            if (!book) {
                return book.GetError();
            }
            return AddBook(std::move(book).Value());
        }
        return OpenError(opened.GetError(), fileName);
    }
    auto book = std::make_unique<Book>(std::move(opened).Value());
    book->fullName = Absolute(fileName);
    if (readOnly) {
        book->readOnlySource = book->fullName;
    }
    return AddBook(std::move(book));
}

ExcelResult<std::unique_ptr<WorkbookExcelApp::Book>>
WorkbookExcelApp::OpenConverted(const std::filesystem::path& fileName, bool readOnly)
{
    const BinaryFormat format = FindBinaryFormat(fileName).value_or(kCompoundDocumentFormat);
    auto scratch = ScratchFolder::Create();
    if (!scratch) {
        return scratch.GetError();
    }
    const std::string purpose = "open " + Quoted(fileName) + " (" + std::string(format.description) + ")";
    const auto converted =
        m_converter.Convert(fileName, "xlsx", kImportFilter, scratch.Value()->Path(), purpose, kErrInvalidFileFormat);
    if (!converted) {
        return converted.GetError();
    }
    auto opened = workbook::Workbook::Open(converted.Value());
    if (!opened) {
        return OpenError(opened.GetError(), fileName);
    }
    auto book = std::make_unique<Book>(std::move(opened).Value());
    book->fullName = Absolute(fileName);
    if (readOnly) {
        book->readOnlySource = book->fullName;
    }
    book->binaryFormat = format;
    book->scratch = std::move(scratch).Value();
    return book;
}

ExcelResult<WorkbookId> WorkbookExcelApp::DoOpenText(const OpenTextOptions& options)
{
    if (auto status = CheckOpenPath(options.FileName); !status) {
        return status.GetError();
    }
    auto unsupported = [&](const std::string& what) {
        return ExcelError{kErrInvalidArgument,
                          "OpenText of " + Quoted(options.FileName) + " is not possible: " + what + "."};
    };
    if (options.Origin != xlWindows && options.Origin != xlUtf8) {
        return unsupported("only Windows (ANSI) and UTF-8 text can be read");
    }
    if (options.StartRow != 1) {
        return unsupported("the import starts at the first line");
    }
    if (options.DataType != xlDelimited) {
        return unsupported("only delimited text can be read");
    }
    if (options.TextQualifier != xlTextQualifierNone) {
        return unsupported("only text without a text qualifier can be read");
    }
    std::string problem;
    const auto delimiter = DelimiterOf(options, problem);
    if (!delimiter) {
        return unsupported(problem);
    }
    const auto textColumns = TextColumnsOf(options);
    if (!textColumns) {
        return unsupported("FieldInfo can declare only the first columns as text");
    }
    workbook::TextImportOptions import;
    import.delimiter = *delimiter;
    import.consecutiveDelimiter = options.ConsecutiveDelimiter;
    import.textColumns = *textColumns;
    auto opened = workbook::Workbook::OpenText(options.FileName, import);
    if (!opened) {
        return OpenError(opened.GetError(), options.FileName);
    }
    auto book = std::make_unique<Book>(std::move(opened).Value());
    book->fullName = Absolute(options.FileName);
    book->fromText = true;
    return AddBook(std::move(book));
}

ExcelResult<int> WorkbookExcelApp::DoWorkbookCount()
{
    return static_cast<int>(m_books.size());
}

ExcelResult<WorkbookId> WorkbookExcelApp::DoActiveWorkbook()
{
    if (m_activeBook == 0) {
        return ExcelError{kErrObjectNotSet, "No workbook is open."};
    }
    return m_activeBook;
}

ExcelResult<std::filesystem::path> WorkbookExcelApp::DoFullName(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    return found.Value()->fullName;
}

ExcelStatus WorkbookExcelApp::WriteThroughLibreOffice(Book& book, const std::filesystem::path& target,
                                                      std::string_view filter)
{
    if (!book.scratch) {
        auto scratch = ScratchFolder::Create();
        if (!scratch) {
            return scratch.GetError();
        }
        book.scratch = std::move(scratch).Value();
    }
    const workbook::WorkbookKind kind = book.engine.Kind();
    const bool macros = kind == workbook::WorkbookKind::Xlsm || kind == workbook::WorkbookKind::Xltm;
    const auto pending = book.scratch->Path() / (macros ? "pending.xlsm" : "pending.xlsx");
    if (auto saved = book.engine.SaveAs(pending); !saved) {
        return SaveError(saved.GetError(), target);
    }
    const std::string extension = platform::ToLower(target.extension().string()).substr(1);
    const auto format = FindBinaryFormat(target);
    const std::string purpose =
        "save " + Quoted(target) + " (" + std::string(format ? format->description : "a binary workbook") + ")";
    const auto converted =
        m_converter.Convert(pending, extension, filter, book.scratch->Path(), purpose, kErrCannotPerform);
    if (!converted) {
        return converted.GetError();
    }
    const auto bytes = workbook::ReadWholeFile(converted.Value(), kMaxConvertedFileSize);
    if (!bytes) {
        return SaveError(bytes.GetError(), target);
    }
    if (auto written = workbook::WriteFileAtomically(target, bytes.Value()); !written) {
        return SaveError(written.GetError(), target);
    }
    return {};
}

ExcelStatus WorkbookExcelApp::WriteBook(Book& book, const std::filesystem::path& target)
{
    if (auto status = CheckSaveTarget(target); !status) {
        return status;
    }
    if (!book.readOnlySource.empty() && SameFile(target, book.readOnlySource)) {
        return ExcelError{kErrPermissionDenied, "The workbook " + Quoted(target) +
                                                    " was opened read-only; it cannot be saved over its own file."};
    }
    const auto format = FindBinaryFormat(target);
    if (format) {
        if (format->exportFilter.empty()) {
            return ExcelError{kErrInvalidArgument, "A workbook cannot be saved as " + std::string(format->description) +
                                                       " (" + Quoted(target) + ")."};
        }
        if (auto status = WriteThroughLibreOffice(book, target, format->exportFilter); !status) {
            return status;
        }
    } else if (workbook::KindForPath(target)) {
        if (auto saved = book.engine.SaveAs(target); !saved) {
            return SaveError(saved.GetError(), target);
        }
    } else {
        return ExcelError{kErrInvalidArgument, "A workbook cannot be saved as " + Quoted(target) +
                                                   ": the name must end in .xlsx, .xlsm, .xltx, .xltm or .xls."};
    }
    book.binaryFormat = format;
    book.fullName = Absolute(target);
    book.readOnlySource.clear();
    book.fromText = false;
    return {};
}

ExcelStatus WorkbookExcelApp::DoSaveAs(WorkbookId book, const std::filesystem::path& fileName)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    return WriteBook(*found.Value(), fileName);
}

ExcelStatus WorkbookExcelApp::DoSave(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    Book& b = *found.Value();
    if (b.fromText || b.fullName.empty()) {
        return Refused("The workbook " + Quoted(b.fullName) + " was made from a text file; it needs SaveAs.");
    }
    if (!b.readOnlySource.empty()) {
        return ExcelError{kErrPermissionDenied, "The workbook " + Quoted(b.fullName) +
                                                    " was opened read-only; it cannot be saved over its own file."};
    }
    return WriteBook(b, b.fullName);
}

ExcelStatus WorkbookExcelApp::DoClose(WorkbookId book, bool saveChanges)
{
    if (auto found = FindBook(book); !found) {
        return found.GetError();
    }
    if (saveChanges) {
        if (auto saved = DoSave(book); !saved) {
            return saved;
        }
    }
    m_books.erase(std::remove_if(m_books.begin(), m_books.end(), [&](const auto& b) { return b->id == book; }),
                  m_books.end());
    if (m_copied && m_copied->book == book) {
        m_copied.reset();
    }
    if (m_activeBook == book) {
        m_activeBook = m_books.empty() ? 0 : m_books.back()->id;
    }
    return {};
}

// --- Sheets ---

ExcelResult<int> WorkbookExcelApp::DoSheetCount(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    return static_cast<int>(found.Value()->sheets.size());
}

ExcelResult<SheetId> WorkbookExcelApp::DoSheetAt(WorkbookId book, int index)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const auto& sheets = found.Value()->sheets;
    if (index < 1 || index > static_cast<int>(sheets.size())) {
        return ExcelError{kErrSubscriptOutOfRange, "Subscript out of range: the workbook has no sheet " +
                                                       std::to_string(index) + " (it has " +
                                                       std::to_string(sheets.size()) + ")."};
    }
    return sheets[static_cast<std::size_t>(index - 1)].id;
}

ExcelResult<SheetId> WorkbookExcelApp::DoActiveSheet(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    Book& b = *found.Value();
    const int active = b.engine.ActiveSheet();
    if (active < 0 || active >= static_cast<int>(b.sheets.size())) {
        return ExcelError{kErrObjectNotSet, "The workbook has no active sheet."};
    }
    return b.sheets[static_cast<std::size_t>(active)].id;
}

ExcelResult<std::string> WorkbookExcelApp::DoSheetName(WorkbookId book, SheetId sheet)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), sheet);
    if (!index) {
        return index.GetError();
    }
    return found.Value()->engine.SheetName(index.Value());
}

ExcelResult<std::vector<std::pair<SheetId, std::string>>> WorkbookExcelApp::DoSheetNames(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    std::vector<std::pair<SheetId, std::string>> names;
    const Book& b = *found.Value();
    for (std::size_t i = 0; i < b.sheets.size(); ++i) {
        names.emplace_back(b.sheets[i].id, b.engine.SheetName(static_cast<int>(i)));
    }
    return names;
}

ExcelStatus WorkbookExcelApp::DoSetSheetName(WorkbookId book, SheetId sheet, std::string_view name)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), sheet);
    if (!index) {
        return index.GetError();
    }
    if (auto renamed = found.Value()->engine.RenameSheet(index.Value(), name); !renamed) {
        return EngineRefused(renamed.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoSelectSheet(WorkbookId book, SheetId sheet)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), sheet);
    if (!index) {
        return index.GetError();
    }
    if (book != m_activeBook) {
        return Refused("Select failed: the sheet's workbook is not the active one.");
    }
    if (auto selected = found.Value()->engine.SelectSheet(index.Value()); !selected) {
        return EngineRefused(selected.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoCopySheet(WorkbookId book, SheetId sheet, WorkbookId afterBook, SheetId after)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    Book& b = *found.Value();
    const auto source = FindSheet(b, sheet);
    if (!source) {
        return source.GetError();
    }
    if (afterBook != book) {
        return Refused("Copy failed: a sheet can only be copied within its own workbook.");
    }
    const auto afterIndex = FindSheet(b, after);
    if (!afterIndex) {
        return afterIndex.GetError();
    }
    const auto copy = b.engine.CopySheet(source.Value(), afterIndex.Value());
    if (!copy) {
        return EngineRefused(copy.GetError());
    }
    // The copy keeps the source's view, so its selection too.
    Book::Sheet state = b.sheets[static_cast<std::size_t>(source.Value())];
    state.id = m_nextId++;
    b.sheets.insert(b.sheets.begin() + copy.Value(), state);
    return {};
}

// --- Selection ---

ExcelResult<RangeRef> WorkbookExcelApp::DoSelection()
{
    const auto book = DoActiveWorkbook();
    if (!book) {
        return book.GetError();
    }
    const auto sheet = DoActiveSheet(book.Value());
    if (!sheet) {
        return sheet.GetError();
    }
    Book& b = *FindBook(book.Value()).Value();
    const auto index = FindSheet(b, sheet.Value());
    return RangeRef{book.Value(), sheet.Value(), b.sheets[static_cast<std::size_t>(index.Value())].selection};
}

ExcelResult<RangeRef> WorkbookExcelApp::DoActiveCell()
{
    auto selection = DoSelection();
    if (!selection) {
        return selection;
    }
    RangeRef cell = selection.Value();
    cell.area = CellArea{cell.area.firstRow, cell.area.firstColumn, cell.area.firstRow, cell.area.firstColumn};
    return cell;
}

ExcelStatus WorkbookExcelApp::DoSetCutCopyMode(bool mode)
{
    if (!mode) {
        m_copied.reset();
    }
    return {};
}

// --- Ranges ---

ExcelResult<std::string> WorkbookExcelApp::DoGetValue(const RangeRef& range)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), range.sheet);
    if (!index) {
        return index.GetError();
    }
    auto text = found.Value()->engine.CellText(index.Value(), range.area.firstRow, range.area.firstColumn);
    if (!text) {
        return EngineRefused(text.GetError());
    }
    return std::move(text).Value();
}

ExcelStatus WorkbookExcelApp::DoSetValue(const RangeRef& range, std::string_view text)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), range.sheet);
    if (!index) {
        return index.GetError();
    }
    if (!platform::IsValidUtf8(text)) {
        return ExcelError{kErrInvalidArgument, "A cell value must be valid text."};
    }
    if (range.area.CellCount() > kMaxCellsPerWrite) {
        return Refused("Too many cells to write at once: " + DescribeArea(range.area) + ".");
    }
    workbook::Workbook& engine = found.Value()->engine;
    for (int row = range.area.firstRow; row <= range.area.lastRow; ++row) {
        for (int column = range.area.firstColumn; column <= range.area.lastColumn; ++column) {
            if (auto written = engine.SetCellText(index.Value(), row, column, text); !written) {
                return EngineRefused(written.GetError());
            }
        }
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoSelectRange(const RangeRef& range)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    Book& b = *found.Value();
    const auto index = FindSheet(b, range.sheet);
    if (!index) {
        return index.GetError();
    }
    if (range.book != m_activeBook || b.engine.ActiveSheet() != index.Value()) {
        return Refused("Select failed: cells can only be selected on the active sheet.");
    }
    b.sheets[static_cast<std::size_t>(index.Value())].selection = range.area;
    if (auto set = b.engine.SetActiveCell(index.Value(), range.area.firstRow, range.area.firstColumn); !set) {
        return EngineRefused(set.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoCopyRange(const RangeRef& range)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    if (auto index = FindSheet(*found.Value(), range.sheet); !index) {
        return index.GetError();
    }
    m_copied = range;
    return {};
}

ExcelStatus WorkbookExcelApp::DoPasteSpecial(const RangeRef& range, XlPasteType paste)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), range.sheet);
    if (!index) {
        return index.GetError();
    }
    if (paste != xlPasteFormats) {
        return Refused("PasteSpecial failed: only formats (xlPasteFormats) can be pasted.");
    }
    if (!m_copied) {
        return Refused("PasteSpecial failed: nothing has been copied.");
    }
    const RangeRef source = *m_copied;
    if (source.book != range.book || source.sheet != range.sheet) {
        return Refused("PasteSpecial failed: formats can only be pasted on the sheet they were copied from.");
    }
    if (!source.area.IsEntireRows() || !range.area.IsEntireRows()) {
        return Refused("PasteSpecial failed: formats can only be pasted from whole rows onto whole rows.");
    }
    // As the spreadsheet does: the copied rows repeat over a target that is a multiple of them, and are
    // pasted once, from the target's first row, otherwise.
    const int copiedRows = source.area.lastRow - source.area.firstRow + 1;
    const int targetRows = range.area.lastRow - range.area.firstRow + 1;
    const int pastedRows = targetRows % copiedRows == 0 ? targetRows : copiedRows;
    workbook::Workbook& engine = found.Value()->engine;
    if (copiedRows == 1) {
        if (auto copied = engine.CopyRowFormats(index.Value(), source.area.firstRow, range.area.firstRow,
                                                std::min(kMaxSheetRows, range.area.firstRow + pastedRows - 1));
            !copied) {
            return EngineRefused(copied.GetError());
        }
        return {};
    }
    for (int offset = 0; offset < pastedRows && range.area.firstRow + offset <= kMaxSheetRows; ++offset) {
        const int target = range.area.firstRow + offset;
        if (auto copied =
                engine.CopyRowFormats(index.Value(), source.area.firstRow + offset % copiedRows, target, target);
            !copied) {
            return EngineRefused(copied.GetError());
        }
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoClearContents(const RangeRef& range)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), range.sheet);
    if (!index) {
        return index.GetError();
    }
    if (auto cleared = found.Value()->engine.ClearContents(index.Value(), ToCellRange(range.area)); !cleared) {
        return EngineRefused(cleared.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoSetBorderWeight(const RangeRef& range, XlBordersIndex borderIndex,
                                                XlBorderWeight weight)
{
    auto found = FindBook(range.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), range.sheet);
    if (!index) {
        return index.GetError();
    }
    if (borderIndex != xlEdgeBottom) {
        return Refused("Borders(" + std::to_string(static_cast<int>(borderIndex)) +
                       ") cannot be set: only the bottom edge (xlEdgeBottom) is supported.");
    }
    workbook::BorderWeight engineWeight = workbook::BorderWeight::Medium;
    switch (weight) {
    case xlHairline: engineWeight = workbook::BorderWeight::Hairline; break;
    case xlThin: engineWeight = workbook::BorderWeight::Thin; break;
    case xlMedium: engineWeight = workbook::BorderWeight::Medium; break;
    case xlThick: engineWeight = workbook::BorderWeight::Thick; break;
    default:
        return Refused("Unable to set the Weight property of the Border class: " +
                       std::to_string(static_cast<int>(weight)) + " is not a border weight.");
    }
    // The bottom edge of a block is the bottom of its last row.
    CellArea bottom = range.area;
    bottom.firstRow = bottom.lastRow;
    if (auto set = found.Value()->engine.SetBottomBorder(index.Value(), ToCellRange(bottom), engineWeight); !set) {
        return EngineRefused(set.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoAddPageBreak(const RangeRef& before)
{
    auto found = FindBook(before.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), before.sheet);
    if (!index) {
        return index.GetError();
    }
    if (before.area.firstRow <= 1) {
        return Refused("HPageBreaks.Add failed: there can be no page break above the first row.");
    }
    if (auto added = found.Value()->engine.AddRowBreak(index.Value(), before.area.firstRow); !added) {
        return EngineRefused(added.GetError());
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoAutoFit(const RangeRef& columns)
{
    auto found = FindBook(columns.book);
    if (!found) {
        return found.GetError();
    }
    const auto index = FindSheet(*found.Value(), columns.sheet);
    if (!index) {
        return index.GetError();
    }
    if (!columns.area.IsEntireColumns()) {
        return Refused("AutoFit failed: the range must be entire columns.");
    }
    if (columns.area.firstColumn != 1 || columns.area.lastColumn != kMaxSheetColumns) {
        return Refused("AutoFit failed: only all columns of a sheet can be fitted together.");
    }
    if (auto fitted = found.Value()->engine.FitColumnWidths(index.Value()); !fitted) {
        return EngineRefused(fitted.GetError());
    }
    return {};
}

// --- Factory ---

WorkbookExcelAppFactory::WorkbookExcelAppFactory(WorkbookExcelAppOptions options, const platform::Environment& env)
    : m_options(std::move(options)), m_env(env)
{
}

ExcelResult<std::shared_ptr<ExcelApp>> WorkbookExcelAppFactory::CreateObject(std::string_view className)
{
    if (!platform::EqualsIgnoreCase(className, kExcelApplicationClass)) {
        return ExcelError{kErrCannotCreateObject,
                          "ActiveX component can't create object: '" + std::string(className) + "' is not known."};
    }
    return std::shared_ptr<ExcelApp>(WorkbookExcelApp::Create(m_options, m_env));
}

}  // namespace fyllark::generate
