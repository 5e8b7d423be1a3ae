/*
 * Carries out spreadsheet commands (open, save, copy a sheet, write cells, paste row formats) on
 * workbooks that the workbook engine holds in memory. Callers hold ids, not pointers: FindBook and
 * FindSheet turn an id into a Book and a tab position, and a command on a sheet starts there
 * before it reaches the engine. The sheet list of a Book mirrors the engine's tab order, so a step
 * that adds a sheet must change both and drop the cached lookup. Binary files take a longer way:
 * they are converted to .xlsx in a scratch folder when opened and converted back through
 * LibreOffice when saved. Engine errors are turned into ExcelError before they leave.
 */
#include "generate/WorkbookExcelApp.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "generate/ExcelRules.h"
#include "generate/FileChecks.h"
#include "generate/GenerationMessages.h"
#include "generate/ScratchFolder.h"
#include "generate/XlsPanes.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "workbook/CellAddress.h"
#include "workbook/CoreProperties.h"
#include "workbook/FileIo.h"
#include "workbook/PartName.h"
#include "workbook/Relationships.h"
#include "workbook/Workbook.h"
#include "workbook/XmlPart.h"
#include "workbook/ZipPackage.h"

namespace fyllark::generate {

namespace {

// A converted file read back for writing is refused past this size.
constexpr std::uint64_t kMaxConvertedFileSize = std::uint64_t{1} << 30;

// What a compound document without a telling name is taken for.
constexpr BinaryFormat kCompoundDocumentFormat{".xls", "MS Excel 97", "en Excel 97-2003-arbetsbok"};

ExcelError Refused(std::string description)
{
    return {kErrOperationRefused, std::move(description)};
}

ExcelError EngineRefused(const workbook::Error& error)
{
    // Memory running out is no refusal of the step: the run says so, as it does when a save runs out.
    if (error.kind == workbook::ErrorKind::OutOfMemory) {
        return {kErrOutOfMemory, std::string(messages::kOutOfMemory)};
    }
    // The other kinds share one error number, so the engine's own text is what tells them apart.
    return {kErrOperationRefused, error.message};
}

// What the engine could not do on a sheet, the spreadsheet refuses.
ExcelStatus FromEngine(const workbook::Status& status)
{
    return status ? ExcelStatus() : ExcelStatus(EngineRefused(status.GetError()));
}

workbook::CellRange ToCellRange(const CellArea& area)
{
    // Filled by position: the order here must follow the order of CellRange's members.
    return {area.firstRow, area.firstColumn, area.lastRow, area.lastColumn};
}

std::string Quoted(const std::filesystem::path& path)
{
    // Only the last part of the path goes into a message: /srv/mallar/Lista.xls is shown as
    // 'Lista.xls'.
    return "'" + platform::PathToUtf8(path.filename()) + "'";
}

// Makes the path absolute and takes out "." and ".." by text alone, so links are not followed: in
// /work, "out/../a.xlsx" becomes /work/a.xlsx. When the system cannot say what the absolute path
// is, the path comes back as it was given.
std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Either test is enough: two spellings that normalize to the same absolute path count as one
    // file even when IsSameFile says no.
    return workbook::IsSameFile(a, b) || Absolute(a) == Absolute(b);
}

// Gathers the delimiters that are switched on and then demands exactly one. Tab and Semicolon
// together give two and are refused, and so is none at all. `problem` is filled in only when the
// result is nullopt, for the caller to put in its message.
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
        // The size counts bytes, and the import takes a single char: a character such as "§", two
        // bytes in UTF-8, is refused.
        if (options.OtherChar.size() != 1) {
            problem = "Other kräver ett tecken i OtherChar";
            return std::nullopt;
        }
        delimiters.push_back(options.OtherChar.front());
    }
    if (delimiters.size() != 1) {
        problem = "exakt en avgränsare måste väljas";
        return std::nullopt;
    }
    return delimiters.front();
}

// The leading columns 1..n declared as text; other columns may only be declared general.
std::optional<int> TextColumnsOf(const OpenTextOptions& options)
{
    // Sorted in a copy, so the caller may give the columns in any order. Text for columns 2 and 1
    // gives 2; text for 1 and 3 fails, since 3 comes where 2 is expected. A column given twice as
    // text fails in the same way, and an empty list gives 0.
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

// A row or column number of a sheet (1-based) as a BIFF8 window record holds it (0-based).
std::uint16_t WindowIndex(int number)
{
    // Row 1 becomes 0. The clamp comes before the cast because the cast would wrap: row 65537
    // would turn into 0, the top of the sheet, where it now stays at 65535.
    return static_cast<std::uint16_t>(std::clamp(number - 1, 0, 0xFFFF));
}

// The pane of a sheet view, as the BIFF8 records put it; nullopt for a window that is not divided.
std::optional<SheetPane> PaneOfView(const pugi::xml_node& view)
{
    const pugi::xml_node pane = workbook::ChildByLocalName(view, "pane");
    if (!pane) {
        return std::nullopt;
    }
    // A pane without a state attribute is a plain split, which is the default of the file format.
    const std::string_view state = pane.attribute("state").as_string("split");
    SheetPane result;
    result.frozen = state == "frozen" || state == "frozenSplit";
    // For a frozen pane these count columns and rows; for a split one they are distances in
    // twentieths of a point. Both kinds are passed on as they are, and `frozen` tells the reader
    // of the result which is meant.
    const double x = pane.attribute("xSplit").as_double(0);
    const double y = pane.attribute("ySplit").as_double(0);
    result.x = static_cast<std::uint16_t>(std::clamp(x, 0.0, 65535.0));
    result.y = static_cast<std::uint16_t>(std::clamp(y, 0.0, 65535.0));
    // Tested after the cast, which cuts fractions: a split of 0.4 has become 0 and counts as no
    // division.
    if (result.x == 0 && result.y == 0) {
        return std::nullopt;
    }
    // The view's topLeftCell is the corner of the upper left pane, while the pane's own
    // topLeftCell is the corner of the lower right one. Each goes to its own pair of fields, and a
    // name that cannot be parsed leaves its pair alone.
    if (const auto topLeft = workbook::ParseCellName(view.attribute("topLeftCell").as_string())) {
        result.topRow = WindowIndex(topLeft->row);
        result.leftColumn = WindowIndex(topLeft->column);
    }
    if (const auto paneTopLeft = workbook::ParseCellName(pane.attribute("topLeftCell").as_string())) {
        result.paneTopRow = WindowIndex(paneTopLeft->row);
        result.paneLeftColumn = WindowIndex(paneTopLeft->column);
    } else if (result.frozen) {
        // Without a corner of its own, a frozen pane starts right after the frozen part: with the
        // view at row 0 and ySplit 3, the lower pane begins at index 3, which is row 4 of the
        // sheet. This sum makes sense only for frozen panes, where the split counts rows and
        // columns.
        result.paneTopRow = static_cast<std::uint16_t>(result.topRow + result.y);
        result.paneLeftColumn = static_cast<std::uint16_t>(result.leftColumn + result.x);
    }
    return result;
}

// The pane of each sheet of an OOXML package, in tab order, as its first sheet view has it. Empty when the
// package cannot be read: the panes are then left as LibreOffice writes them.
std::vector<std::optional<SheetPane>> PanesOfPackage(const std::filesystem::path& package)
{
    auto reader = workbook::ZipReader::OpenFile(package, "pending");
    if (!reader) {
        return {};
    }
    auto entries = reader.Value().ReadAll([](std::string_view name) { return name.ends_with(".xml"); });
    if (!entries) {
        return {};
    }
    // Holds pointers into the entry list, so that list must stay unchanged for as long as `read`
    // is in use. Names go through PartKey both here and in the lookup; without it on both sides,
    // two forms of one part name would not meet.
    std::unordered_map<std::string, const workbook::ZipEntry*> byKey;
    for (const auto& entry : entries.Value()) {
        byKey[workbook::PartKey(entry.name)] = &entry;
    }
    const auto read = [&](std::string_view part) -> std::optional<std::string> {
        const auto it = byKey.find(workbook::PartKey(part));
        if (it == byKey.end()) {
            return std::nullopt;
        }
        // A deferred entry has not been unpacked yet; it is inflated here when its part is asked
        // for.
        if (!it->second->deferred) {
            return it->second->data;
        }
        auto data = reader.Value().Inflate(*it->second);
        return data ? std::optional<std::string>(std::move(data).Value()) : std::nullopt;
    };
    const auto relsOf = [&](std::string_view part) -> std::optional<workbook::Relationships> {
        const std::string name = workbook::RelsPartName(part);
        const auto bytes = read(name);
        if (!bytes) {
            return std::nullopt;
        }
        auto rels = workbook::Relationships::Parse(*bytes, name);
        return rels ? std::optional<workbook::Relationships>(std::move(rels).Value()) : std::nullopt;
    };
    // The sheets are found by following relationships, as the package format requires, and not by
    // guessing file names: the root relationships lead to the workbook part, usually
    // xl/workbook.xml, and that part's relationships lead to each sheet.
    const auto rootRels = relsOf("");
    const workbook::Relationship* office = rootRels ? rootRels->FindByType("officeDocument") : nullptr;
    if (office == nullptr) {
        return {};
    }
    const std::string workbookPart = workbook::ResolveTarget("", office->target);
    const auto workbookBytes = read(workbookPart);
    const auto workbookRels = relsOf(workbookPart);
    pugi::xml_document workbookXml;
    if (!workbookBytes || !workbookRels || !workbook::ParseXml(workbookXml, *workbookBytes, workbookPart)) {
        return {};
    }
    std::vector<std::optional<SheetPane>> panes;
    const pugi::xml_node sheets = workbook::ChildByLocalName(workbookXml.document_element(), "sheets");
    for (const pugi::xml_node sheet : sheets.children()) {
        // Added before anything can go wrong with the sheet, so that panes[i] always belongs to
        // tab i. A sheet that cannot be read keeps its empty entry; skipping it would shift the
        // panes of the sheets after it.
        panes.emplace_back();
        std::string id;
        for (const pugi::xml_attribute attribute : sheet.attributes()) {
            const std::string_view name = attribute.name();
            // The relationship id is an attribute in a namespace, usually written r:id, but the
            // prefix is up to the file. The colon in the test keeps the plain sheetId attribute
            // out.
            if (name.ends_with(":id")) {
                id = attribute.value();
            }
        }
        const workbook::Relationship* rel = workbookRels->Find(id);
        if (rel == nullptr) {
            continue;
        }
        const std::string part = workbook::ResolveTarget(workbookPart, rel->target);
        const auto bytes = read(part);
        pugi::xml_document sheetXml;
        // A divided window has an xSplit or a ySplit: a sheet without either is not parsed at all.
        if (!bytes || bytes->find("Split=") == std::string::npos || !workbook::ParseXml(sheetXml, *bytes, part)) {
            continue;
        }
        const pugi::xml_node views = workbook::ChildByLocalName(sheetXml.document_element(), "sheetViews");
        if (const pugi::xml_node view = workbook::ChildByLocalName(views, "sheetView")) {
            panes.back() = PaneOfView(view);
        }
    }
    return panes;
}

}  // namespace

// One open workbook: its content in the engine, plus what is needed to save it back where it came
// from. sheets[i] stands for tab i of the engine, and `positions` is the way back from a sheet's
// id to that i; the two must be changed together.
struct WorkbookExcelApp::Book {
    explicit Book(workbook::Workbook opened) : engine(std::move(opened)) {}

    // DoSelectRange gives the engine only the active cell, so the whole selected area is
    // remembered here, sheet by sheet.
    struct Sheet {
        SheetId id = 0;
        CellArea selection;
    };

    // Given by AddBook. 0 is kept free, since m_activeBook uses it for no workbook.
    WorkbookId id = 0;
    workbook::Workbook engine;
    // Absolute path of the file the workbook was opened from or last saved to. After a conversion
    // this is the user's file, not the copy in the scratch folder.
    std::filesystem::path fullName;
    // The file it was opened read-only from; it is never written.
    std::filesystem::path readOnlySource;
    // Made from a text file and not saved as a workbook since.
    bool fromText = false;
    // The file at fullName is in this format, written through LibreOffice.
    std::optional<BinaryFormat> binaryFormat;
    // That file's bytes as it was opened or last written; saved again in that format while the workbook is
    // unchanged, it is these bytes, without LibreOffice.
    std::optional<std::string> binaryBytes;
    // Made when a binary file is opened, otherwise at the first save in a binary format; null
    // until then. The folder is removed from disk when the Book goes.
    std::unique_ptr<ScratchFolder> scratch;
    std::vector<Sheet> sheets;  // in tab order, as the engine has them
    // Where each sheet is in `sheets`: every cell written looks its sheet up.
    std::unordered_map<SheetId, int> positions;

    // After sheets from `first` on were inserted or moved.
    void IndexSheets(std::size_t first = 0)
    {
        // Sheets before `first` keep their place and are left alone: after an insertion at 2,
        // entries 0 and 1 are still right and renumbering starts at 2.
        for (std::size_t i = first; i < sheets.size(); ++i) {
            positions[sheets[i].id] = static_cast<int>(i);
        }
    }
};

std::shared_ptr<WorkbookExcelApp> WorkbookExcelApp::Create(const WorkbookExcelAppOptions& options,
                                                           const platform::Environment& env)
{
    return std::shared_ptr<WorkbookExcelApp>(new WorkbookExcelApp(options, env));
}

// The login name is looked up once, here, and goes along with each save through m_saveOptions.
WorkbookExcelApp::WorkbookExcelApp(const WorkbookExcelAppOptions& options, const platform::Environment& env)
    : m_converter(options.libreOffice, env), m_saveOptions{workbook::LoginName(env), std::nullopt}
{
}

// Defaulted here and not in the header because Book is complete only in this file, and destroying
// the owned books needs the complete type.
WorkbookExcelApp::~WorkbookExcelApp() = default;

// Lists the files on disk behind the open workbooks, and nothing while the application is hidden
// or has quit. A workbook made from text is left out, because its fullName is the text file and
// not a workbook. A file that has since been removed is left out too.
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
    // Only a flag is kept, which ShownFiles and DoIsVisible read; no window is opened.
    m_visible = visible;
    return {};
}

bool WorkbookExcelApp::DoIsVisible() const
{
    return m_visible;
}

// Closes without saving: changes not yet written are lost, and the scratch folders go with their
// books.
ExcelStatus WorkbookExcelApp::DoQuit()
{
    // The cached lookup holds a raw pointer to a Book, so it must not outlive m_books.
    m_lastFound.reset();
    m_books.clear();
    m_activeBook = 0;
    m_running = false;
    return {};
}

// --- Workbooks ---

ExcelResult<WorkbookExcelApp::Book*> WorkbookExcelApp::FindBook(WorkbookId book)
{
    // The pointer stays valid until the workbook is closed: m_books owns each Book through a
    // unique_ptr, so growing the list moves the owners and not the books.
    for (const auto& candidate : m_books) {
        if (candidate->id == book) {
            return candidate.get();
        }
    }
    return ExcelError{kErrObjectNotSet, "Arbetsboken har stängts."};
}

// Remembers the last sheet found, since filling in a page asks for the same sheet cell after cell.
// The cached slot has a Book pointer and a tab position, so whatever closes a workbook or shifts
// tabs must reset m_lastFound, as DoClose, DoQuit and DoCopySheet do. A rename needs no reset,
// because the lookup goes by id.
ExcelResult<WorkbookExcelApp::SheetSlot> WorkbookExcelApp::FindSheet(WorkbookId book, SheetId sheet)
{
    if (m_lastFound && m_lastFound->book == book && m_lastFound->sheet == sheet) {
        return m_lastFound->slot;
    }
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const auto& positions = found.Value()->positions;
    if (const auto it = positions.find(sheet); it != positions.end()) {
        m_lastFound = FoundSheet{book, sheet, SheetSlot{found.Value(), it->second}};
        return m_lastFound->slot;
    }
    return ExcelError{kErrObjectNotSet, "Bladet finns inte längre."};
}

ExcelResult<WorkbookId> WorkbookExcelApp::AddBook(std::unique_ptr<Book> book)
{
    // Workbooks and sheets draw their ids from one counter, so a sheet id never equals a workbook
    // id: with the counter at 10, a workbook of two sheets becomes 10 and its sheets 11 and 12. An
    // id is not given out again after a close, so an old one fails in the lookup instead of
    // finding another workbook.
    book->id = m_nextId++;
    const int count = book->engine.SheetCount();
    for (int i = 0; i < count; ++i) {
        book->sheets.push_back({m_nextId++, CellArea{}});
    }
    book->IndexSheets();
    const WorkbookId id = book->id;
    m_lastFound.reset();
    m_books.push_back(std::move(book));
    // A newly opened workbook becomes the active one, which DoSelection and DoActiveWorkbook then
    // answer for.
    m_activeBook = id;
    return id;
}

ExcelResult<WorkbookId> WorkbookExcelApp::DoOpen(const std::filesystem::path& fileName, bool readOnly)
{
    if (auto status = CheckOpenPath(fileName); !status) {
        return status.GetError();
    }
    // The name decides first: a file with a binary format's name goes straight to conversion, and
    // the engine does not try it as it stands.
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

// Opens a binary file by way of an .xlsx made from it, taken from the cache or converted now. The
// Book it returns is not yet in m_books: the caller adds it, so a failure on the way leaves the
// open workbooks as they were. On an early return the scratch folder is removed together with its
// local owner.
ExcelResult<std::unique_ptr<WorkbookExcelApp::Book>>
WorkbookExcelApp::OpenConverted(const std::filesystem::path& fileName, bool readOnly)
{
    const BinaryFormat format = FindBinaryFormat(fileName).value_or(kCompoundDocumentFormat);
    auto scratch = ScratchFolder::Create();
    if (!scratch) {
        return scratch.GetError();
    }
    const std::string purpose = "öppna " + Quoted(fileName) + " (" + std::string(format.description) + ")";
    // A template converted before is taken from the cache, by its content: a changed file is converted again.
    auto source = workbook::ReadWholeFile(fileName, kMaxConvertedFileSize);
    if (!source) {
        return OpenError(source.GetError(), fileName);
    }
    // There may be no cache. `key` is then empty and both blocks that use the cache are passed
    // over, which is why neither of them tests the pointer again.
    const ConversionCache* cache = m_converter.Cache();
    const std::optional<std::string> key =
        cache ? std::optional<std::string>(ConversionCache::KeyOf(source.Value())) : std::nullopt;
    if (key) {
        if (const auto kept = cache->Find(*key, "xlsx")) {
            // A copy of its own: the cache may drop its file while the workbook is open.
            const auto copy = scratch.Value()->Path() / "template.xlsx";
            std::error_code ec;
            std::filesystem::copy_file(*kept, copy, std::filesystem::copy_options::overwrite_existing, ec);
            if (!ec) {
                if (auto opened = workbook::Workbook::Open(copy)) {
                    // The source bytes and the scratch folder are moved away only on this return;
                    // when the copy or the opening fails, the conversion below still has both.
                    return MakeConvertedBook(std::move(opened).Value(), fileName, readOnly, format,
                                             std::move(source).Value(), std::move(scratch).Value());
                }
            }
            // Reached when either the copy or the opening failed. Whether the removal works is not
            // checked, since the file is converted again in both cases.
            std::filesystem::remove(*kept, ec);  // unreadable: made anew below
        }
    }
    const auto converted = m_converter.Convert(fileName, "xlsx", kOoxmlImportFilter, scratch.Value()->Path(), purpose,
                                               kErrInvalidFileFormat);
    if (!converted) {
        return converted.GetError();
    }
    auto opened = workbook::Workbook::Open(converted.Value());
    if (!opened) {
        return OpenError(opened.GetError(), fileName);
    }
    // Kept only after the engine has opened it, so that a conversion it cannot read is not stored
    // for the next run.
    if (key) {
        cache->Keep(*key, "xlsx", converted.Value());  // without it the next run converts again
    }
    return MakeConvertedBook(std::move(opened).Value(), fileName, readOnly, format, std::move(source).Value(),
                             std::move(scratch).Value());
}

// Puts the original's name on the converted content: fullName is the file the user opened, so Save
// and the messages go by that one. binaryBytes are the original's own bytes, so an unchanged
// workbook saved in the same format gives back the same file byte for byte.
std::unique_ptr<WorkbookExcelApp::Book> WorkbookExcelApp::MakeConvertedBook(workbook::Workbook opened,
                                                                            const std::filesystem::path& fileName,
                                                                            bool readOnly, const BinaryFormat& format,
                                                                            std::string binaryBytes,
                                                                            std::unique_ptr<ScratchFolder> scratch)
{
    auto book = std::make_unique<Book>(std::move(opened));
    book->fullName = Absolute(fileName);
    if (readOnly) {
        book->readOnlySource = book->fullName;
    }
    book->binaryFormat = format;
    book->binaryBytes = std::move(binaryBytes);
    book->scratch = std::move(scratch);
    return book;
}

// Each option that the import cannot honour is refused, not ignored, since a silently different
// import would put text in the wrong cells. The checks stop at the first problem, and the engine
// is given the file only when all of them have passed.
ExcelResult<WorkbookId> WorkbookExcelApp::DoOpenText(const OpenTextOptions& options)
{
    if (auto status = CheckOpenPath(options.FileName); !status) {
        return status.GetError();
    }
    auto unsupported = [&](const std::string& what) {
        return ExcelError{kErrInvalidArgument,
                          "OpenText av " + Quoted(options.FileName) + " är inte möjligt: " + what + "."};
    };
    if (options.Origin != xlWindows && options.Origin != xlUtf8) {
        return unsupported("bara Windows-text (ANSI) och UTF-8-text kan läsas");
    }
    if (options.StartRow != 1) {
        return unsupported("importen börjar på första raden");
    }
    if (options.DataType != xlDelimited) {
        return unsupported("bara avgränsad text kan läsas");
    }
    if (options.TextQualifier != xlTextQualifierNone) {
        return unsupported("bara text utan textavgränsare kan läsas");
    }
    std::string problem;
    const auto delimiter = DelimiterOf(options, problem);
    if (!delimiter) {
        return unsupported(problem);
    }
    const auto textColumns = TextColumnsOf(options);
    if (!textColumns) {
        return unsupported("FieldInfo kan bara ange de första kolumnerna som text");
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
    // fullName is the text file here. This mark makes DoSave refuse, so that a workbook is not
    // written over the text; a SaveAs clears it.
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
        return ExcelError{kErrObjectNotSet, "Ingen arbetsbok är öppen."};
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

// Saves the workbook as OOXML in the scratch folder, converts that file, reads the result back and
// only then writes the target. A failed conversion therefore leaves the file at the target as it
// was. WriteBook calls this after it has checked the target and found an export filter for it.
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
    // The shortcut needs all of these: no change in the engine, bytes kept from before, and the
    // same export filter. An .xls that was opened and is saved unchanged as .xls is copied out as
    // it was; with a different filter the kept bytes would be of the wrong format, so the
    // conversion runs.
    if (!book.engine.Changed() && book.binaryBytes && book.binaryFormat && book.binaryFormat->exportFilter == filter) {
        if (auto written = workbook::WriteFileAtomically(target, *book.binaryBytes); !written) {
            return SaveError(written.GetError(), target);
        }
        return {};
    }
    const workbook::WorkbookKind kind = book.engine.Kind();
    // A macro workbook needs a macro name for the file in between. Templates take the name of the
    // plain workbook: Xltm gives pending.xlsm, and a template without macros gives pending.xlsx.
    const bool macros = kind == workbook::WorkbookKind::Xlsm || kind == workbook::WorkbookKind::Xltm;
    const auto pending = book.scratch->Path() / (macros ? "pending.xlsm" : "pending.xlsx");
    if (auto saved = book.engine.SaveAs(pending, m_saveOptions); !saved) {
        return SaveError(saved.GetError(), target);
    }
    // "Lista.XLS" gives "xls": lower case for the comparison further down, and without the dot.
    // The target must have an extension, because substr(1) throws on an empty string.
    const std::string extension = platform::ToLower(platform::PathToUtf8(target.extension())).substr(1);
    const auto format = FindBinaryFormat(target);
    const std::string purpose =
        "spara " + Quoted(target) + " (" + std::string(format ? format->description : "en binär arbetsbok") + ")";
    const auto converted =
        m_converter.Convert(pending, extension, filter, book.scratch->Path(), purpose, kErrCannotPerform);
    if (!converted) {
        return converted.GetError();
    }
    auto bytes = workbook::ReadWholeFile(converted.Value(), kMaxConvertedFileSize);
    if (!bytes) {
        return SaveError(bytes.GetError(), target);
    }
    // LibreOffice drops the division of the windows (frozen panes, splits) on the way: it is set again
    // from the sheet views of what it was given. A file the records cannot be set in is written as
    // LibreOffice made it: the document is whole, only its windows are not divided.
    if (extension == "xls" || extension == "xlt") {
        const auto panes = PanesOfPackage(pending);
        // When no sheet has a divided window, the converted bytes are written as they came.
        if (std::any_of(panes.begin(), panes.end(), [](const auto& pane) { return pane.has_value(); })) {
            if (auto withPanes = SetXlsPanes(bytes.Value(), panes)) {
                bytes.Value() = std::move(*withPanes.value);
            }
        }
    }
    if (auto written = workbook::WriteFileAtomically(target, bytes.Value()); !written) {
        return SaveError(written.GetError(), target);
    }
    // Kept only after the write has succeeded, so that these are the bytes now at the target; a
    // later save of the unchanged workbook can use them again.
    book.binaryBytes = std::move(bytes).Value();
    return {};
}

// Writes the workbook to the target in the format its name asks for, whatever format it was opened
// from. DoSave and DoSaveAs both end here, so the checks of the target hold for both.
ExcelStatus WorkbookExcelApp::WriteBook(Book& book, const std::filesystem::path& target)
{
    if (auto status = CheckSaveTarget(target); !status) {
        return status;
    }
    // Compares files and not just names, so another spelling of the path is refused as well.
    if (!book.readOnlySource.empty() && SameFile(target, book.readOnlySource)) {
        return ExcelError{kErrPermissionDenied, "Arbetsboken " + Quoted(target) +
                                                    " öppnades skrivskyddad; den kan inte sparas över sin egen fil."};
    }
    const auto format = FindBinaryFormat(target);
    if (format) {
        // A format may be known for opening and still have no export filter; it is refused here,
        // before a scratch folder is made or LibreOffice is started.
        if (format->exportFilter.empty()) {
            return ExcelError{kErrInvalidArgument, "En arbetsbok kan inte sparas som " +
                                                       std::string(format->description) + " (" + Quoted(target) + ")."};
        }
        if (auto status = WriteThroughLibreOffice(book, target, format->exportFilter); !status) {
            return status;
        }
    } else if (workbook::KindForPath(target)) {
        if (auto saved = book.engine.SaveAs(target, m_saveOptions); !saved) {
            return SaveError(saved.GetError(), target);
        }
        // These bytes belong to the binary file the workbook has now left. binaryFormat is emptied
        // below too, so the shortcut in WriteThroughLibreOffice has nothing old to write.
        book.binaryBytes.reset();
    } else {
        return ExcelError{kErrInvalidArgument, "En arbetsbok kan inte sparas som " + Quoted(target) +
                                                   ": namnet måste sluta på .xlsx, .xlsm, .xltx, .xltm eller .xls."};
    }
    // Reached only when the file has been written. A failed save returns earlier, and the workbook
    // then keeps its old name, its read-only mark and its mark as text. From here on, Save goes to
    // the target.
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

// Saves over the workbook's own file, and refuses where that file must stay as it is: one made
// from text, or one opened read-only.
ExcelStatus WorkbookExcelApp::DoSave(WorkbookId book)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    Book& b = *found.Value();
    if (b.fromText || b.fullName.empty()) {
        return Refused("Arbetsboken " + Quoted(b.fullName) + " gjordes av en textfil; den behöver SaveAs.");
    }
    // SaveAs to another name empties this field, after which Save works on the new file.
    if (!b.readOnlySource.empty()) {
        return ExcelError{kErrPermissionDenied, "Arbetsboken " + Quoted(b.fullName) +
                                                    " öppnades skrivskyddad; den kan inte sparas över sin egen fil."};
    }
    return WriteBook(b, b.fullName);
}

ExcelStatus WorkbookExcelApp::DoClose(WorkbookId book, bool saveChanges)
{
    if (auto found = FindBook(book); !found) {
        return found.GetError();
    }
    // Saving comes first: if it fails, the workbook stays open with its changes and the caller
    // gets the error.
    if (saveChanges) {
        if (auto saved = DoSave(book); !saved) {
            return saved;
        }
    }
    // The cached slot may point to the Book that is about to be destroyed.
    m_lastFound.reset();
    m_books.erase(std::remove_if(m_books.begin(), m_books.end(), [&](const auto& b) { return b->id == book; }),
                  m_books.end());
    // The most recently opened of those left takes over. With A, B and C open and C active,
    // closing C makes B active, while closing A leaves C active. 0 means that none is left.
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
    // Callers count sheets from 1: with three sheets, 1 to 3 are valid and 0 and 4 are refused.
    // The test must come before the cast below, where index 0 would turn into a huge position.
    if (index < 1 || index > static_cast<int>(sheets.size())) {
        return ExcelError{kErrSubscriptOutOfRange, "Indexet är utanför intervallet: arbetsboken har inget blad " +
                                                       std::to_string(index) + " (den har " +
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
    // The engine counts tabs from 0, unlike the index of DoSheetAt. An answer outside the list
    // counts as no active sheet.
    const int active = b.engine.ActiveSheet();
    if (active < 0 || active >= static_cast<int>(b.sheets.size())) {
        return ExcelError{kErrObjectNotSet, "Arbetsboken har inget aktivt blad."};
    }
    return b.sheets[static_cast<std::size_t>(active)].id;
}

ExcelResult<std::string> WorkbookExcelApp::DoSheetName(WorkbookId book, SheetId sheet)
{
    const auto slot = FindSheet(book, sheet);
    if (!slot) {
        return slot.GetError();
    }
    return slot->book->engine.SheetName(slot->index);
}

ExcelResult<std::optional<SheetId>> WorkbookExcelApp::DoFindSheetByName(WorkbookId book, std::string_view name)
{
    auto found = FindBook(book);
    if (!found) {
        return found.GetError();
    }
    const Book& b = *found.Value();
    const std::optional<int> index = b.engine.FindSheet(name);
    // A name that is not found is no error: the result succeeds and holds an empty optional. Only
    // a closed workbook makes this call fail.
    if (!index || *index < 0 || *index >= static_cast<int>(b.sheets.size())) {
        return std::optional<SheetId>();
    }
    return std::optional<SheetId>(b.sheets[static_cast<std::size_t>(*index)].id);
}

ExcelStatus WorkbookExcelApp::DoSetSheetName(WorkbookId book, SheetId sheet, std::string_view name)
{
    const auto slot = FindSheet(book, sheet);
    if (!slot) {
        return slot.GetError();
    }
    // Neither the id nor the position of the sheet depends on its name, so nothing has to be
    // indexed again.
    return FromEngine(slot->book->engine.RenameSheet(slot->index, name));
}

ExcelStatus WorkbookExcelApp::DoSelectSheet(WorkbookId book, SheetId sheet)
{
    const auto slot = FindSheet(book, sheet);
    if (!slot) {
        return slot.GetError();
    }
    return FromEngine(slot->book->engine.SelectSheet(slot->index));
}

ExcelStatus WorkbookExcelApp::DoCopySheet(WorkbookId book, SheetId sheet, WorkbookId afterBook, SheetId after)
{
    const auto source = FindSheet(book, sheet);
    if (!source) {
        return source.GetError();
    }
    const auto afterSlot = FindSheet(afterBook, after);
    if (!afterSlot) {
        return afterSlot.GetError();
    }
    Book& b = *source->book;
    const auto copy = b.engine.CopySheet(source->index, afterSlot->index);
    if (!copy) {
        return EngineRefused(copy.GetError());
    }
    // The copy keeps the source's view, so its selection too.
    Book::Sheet state = b.sheets[static_cast<std::size_t>(source->index)];
    // The copy gets an id of its own and the source keeps its old one, so ids that callers hold go
    // on naming the same sheets.
    state.id = m_nextId++;
    // Inserted where the engine says it put the copy, so that both lists stay in step. A copy
    // placed at 3 moves the old tab 3 to 4, which is why the index is renewed from there and the
    // cached position dropped.
    b.sheets.insert(b.sheets.begin() + copy.Value(), state);
    b.IndexSheets(static_cast<std::size_t>(copy.Value()));
    m_lastFound.reset();
    return {};
}

// --- Selection ---

ExcelResult<RangeRef> WorkbookExcelApp::DoSelection()
{
    // The selection is that of the active sheet in the active workbook. Each sheet keeps its own,
    // so going back to a sheet also brings back what was selected on it.
    const auto book = DoActiveWorkbook();
    if (!book) {
        return book.GetError();
    }
    const auto sheet = DoActiveSheet(book.Value());
    if (!sheet) {
        return sheet.GetError();
    }
    const auto slot = FindSheet(book.Value(), sheet.Value());
    if (!slot) {
        return slot.GetError();
    }
    return RangeRef{book.Value(), sheet.Value(), slot->book->sheets[static_cast<std::size_t>(slot->index)].selection};
}

// Accepted without effect: there is no clipboard to empty, as DoPasteSpecial is handed the copied
// range itself.
ExcelStatus WorkbookExcelApp::DoSetCutCopyMode(bool)
{
    return {};
}

// --- Ranges ---

ExcelResult<std::string> WorkbookExcelApp::DoGetValue(const RangeRef& range)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    // Only the top left cell is read: for A1:C3 the result is the text of A1.
    auto text = slot->book->engine.CellText(slot->index, range.area.firstRow, range.area.firstColumn);
    if (!text) {
        return EngineRefused(text.GetError());
    }
    return std::move(text).Value();
}

ExcelStatus WorkbookExcelApp::DoSetValue(const RangeRef& range, std::string_view text)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    // Tested before the loop, so that invalid text changes no cell at all.
    if (!platform::IsValidUtf8(text)) {
        return ExcelError{kErrInvalidArgument, "Ett cellvärde måste vara giltig text."};
    }
    workbook::Workbook& engine = slot->book->engine;
    // The same text goes into each cell, row by row. The first refusal ends the loop and nothing
    // is undone: for A1:B2, a refusal at A2 leaves A1 and B1 written.
    for (int row = range.area.firstRow; row <= range.area.lastRow; ++row) {
        for (int column = range.area.firstColumn; column <= range.area.lastColumn; ++column) {
            if (auto written = engine.SetCellText(slot->index, row, column, text); !written) {
                return EngineRefused(written.GetError());
            }
        }
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoSelectRange(const RangeRef& range)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    // Stored for DoSelection before the engine is asked, so it is changed even if the engine then
    // refuses the active cell.
    slot->book->sheets[static_cast<std::size_t>(slot->index)].selection = range.area;
    return FromEngine(slot->book->engine.SetActiveCell(slot->index, range.area.firstRow, range.area.firstColumn));
}

// Only checks that the sheet is still there. Nothing is read now: the formats are taken from the
// rows as they are when DoPasteSpecial runs.
ExcelStatus WorkbookExcelApp::DoCopyRange(const RangeRef& range)
{
    return FindSheet(range.book, range.sheet).ToStatus();
}

// Copies row formats between whole rows of one sheet, because CopyRowFormats takes a single sheet
// and row numbers only. Other pastes are refused before any row is changed.
ExcelStatus WorkbookExcelApp::DoPasteSpecial(const RangeRef& range, const RangeRef& copied, XlPasteType paste)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    if (paste != xlPasteFormats) {
        return Refused("PasteSpecial misslyckades: bara format (xlPasteFormats) kan klistras in.");
    }
    if (copied.book != range.book || copied.sheet != range.sheet) {
        return Refused("PasteSpecial misslyckades: format kan bara klistras in på bladet de kopierades från.");
    }
    if (!copied.area.IsEntireRows() || !range.area.IsEntireRows()) {
        return Refused("PasteSpecial misslyckades: format kan bara klistras in från hela rader på hela rader.");
    }
    // As the spreadsheet does: the copied rows repeat over a target that is a multiple of them, and are
    // pasted once, from the target's first row, otherwise.
    const int copiedRows = copied.area.lastRow - copied.area.firstRow + 1;
    const int targetRows = range.area.lastRow - range.area.firstRow + 1;
    // Rows 2-3 pasted on 10-15: 6 is a multiple of 2, so all six rows are filled, three times
    // over. On 10-14 the remainder is 1, so only 10 and 11 are filled. The remainder needs at
    // least one copied row, so lastRow may not be below firstRow.
    const int pastedRows = targetRows % copiedRows == 0 ? targetRows : copiedRows;
    workbook::Workbook& engine = slot->book->engine;
    // With one copied row, any target is a multiple of it, so the whole target is filled in a
    // single engine call and not row by row.
    if (copiedRows == 1) {
        return FromEngine(engine.CopyRowFormats(slot->index, copied.area.firstRow, range.area.firstRow,
                                                std::min(kMaxSheetRows, range.area.firstRow + pastedRows - 1)));
    }
    // Stops at the last row of the sheet, so a block pasted near the bottom is cut off there. The
    // remainder picks the source row: with rows 2-3 copied, offsets 0, 1, 2 and 3 take rows 2, 3,
    // 2 and 3. A refusal leaves the rows already pasted.
    for (int offset = 0; offset < pastedRows && range.area.firstRow + offset <= kMaxSheetRows; ++offset) {
        const int target = range.area.firstRow + offset;
        if (auto pasted = FromEngine(
                engine.CopyRowFormats(slot->index, copied.area.firstRow + offset % copiedRows, target, target));
            !pasted) {
            return pasted;
        }
    }
    return {};
}

ExcelStatus WorkbookExcelApp::DoClearContents(const RangeRef& range)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    return FromEngine(slot->book->engine.ClearContents(slot->index, ToCellRange(range.area)));
}

ExcelStatus WorkbookExcelApp::DoSetBorderWeight(const RangeRef& range, XlBordersIndex borderIndex,
                                                XlBorderWeight weight)
{
    const auto slot = FindSheet(range.book, range.sheet);
    if (!slot) {
        return slot.GetError();
    }
    if (borderIndex != xlEdgeBottom) {
        return Refused("Borders(" + std::to_string(static_cast<int>(borderIndex)) +
                       ") kan inte anges: bara nederkanten (xlEdgeBottom) stöds.");
    }
    workbook::BorderWeight engineWeight = workbook::BorderWeight::Medium;
    switch (weight) {
    case xlHairline: engineWeight = workbook::BorderWeight::Hairline; break;
    case xlThin: engineWeight = workbook::BorderWeight::Thin; break;
    case xlMedium: engineWeight = workbook::BorderWeight::Medium; break;
    case xlThick: engineWeight = workbook::BorderWeight::Thick; break;
    // Another weight ends here with the answer of CheckBorderWeight, and no border is set.
    default: return CheckBorderWeight(weight);
    }
    // The bottom edge of a block is the bottom of its last row.
    CellArea bottom = range.area;
    // For rows 5-8 only row 8 is passed on. With the whole block, the rows inside it would be
    // given lines too.
    bottom.firstRow = bottom.lastRow;
    return FromEngine(slot->book->engine.SetBottomBorder(slot->index, ToCellRange(bottom), engineWeight));
}

ExcelStatus WorkbookExcelApp::DoAddPageBreak(const RangeRef& before)
{
    const auto slot = FindSheet(before.book, before.sheet);
    if (!slot) {
        return slot.GetError();
    }
    // Only the first row of the area counts; its columns and further rows are not passed on.
    return FromEngine(slot->book->engine.AddRowBreak(slot->index, before.area.firstRow));
}

ExcelStatus WorkbookExcelApp::DoAutoFit(const RangeRef& columns)
{
    const auto slot = FindSheet(columns.book, columns.sheet);
    if (!slot) {
        return slot.GetError();
    }
    if (!columns.area.IsEntireColumns()) {
        return Refused("AutoFit misslyckades: området måste vara hela kolumner.");
    }
    // The engine fits a whole sheet at once and takes no column range, so A:C is refused even
    // though it is whole columns; fitting it would change the other columns as well.
    if (columns.area.firstColumn != 1 || columns.area.lastColumn != kMaxSheetColumns) {
        return Refused("AutoFit misslyckades: bara alla kolumner på ett blad kan anpassas tillsammans.");
    }
    return FromEngine(slot->book->engine.FitColumnWidths(slot->index));
}

// --- Factory ---

WorkbookExcelAppFactory::WorkbookExcelAppFactory(WorkbookExcelAppOptions options, const platform::Environment& env)
    : m_options(std::move(options)), m_env(env)
{
}

// The class name is compared without regard to case. Each call makes a new application with its
// own list of workbooks, so ids from one mean nothing to another.
ExcelResult<std::shared_ptr<ExcelApp>> WorkbookExcelAppFactory::CreateObject(std::string_view className)
{
    if (!platform::EqualsIgnoreCase(className, kExcelApplicationClass)) {
        return ExcelError{kErrCannotCreateObject,
                          "ActiveX-komponenten kan inte skapa objektet: '" + std::string(className) + "' är okänt."};
    }
    return std::shared_ptr<ExcelApp>(WorkbookExcelApp::Create(m_options, m_env));
}

}  // namespace fyllark::generate
