#include "workbook/Workbook.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "workbook/AppProperties.h"
#include "workbook/CellAddress.h"
#include "workbook/ContentTypes.h"
#include "workbook/CoreProperties.h"
#include "workbook/Drawings.h"
#include "workbook/FileIo.h"
#include "workbook/FormulaText.h"
#include "workbook/OoxmlText.h"
#include "workbook/PartName.h"
#include "workbook/PartStore.h"
#include "workbook/Relationships.h"
#include "workbook/SharedStrings.h"
#include "workbook/Styles.h"
#include "workbook/TextImport.h"
#include "workbook/WorkbookPart.h"
#include "workbook/Worksheet.h"
#include "workbook/XmlPart.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kAppPropertiesType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr std::string_view kCorePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::size_t kMaxSheetNameLength = 31;
// Formatting that creates cells is bounded, so that a mistaken range cannot fill the memory.
constexpr std::int64_t kMaxCellsPerFormat = std::int64_t{1} << 22;
// Column width estimate: characters plus the cell padding, within what a column may be.
constexpr double kWidthPadding = 1.7;
constexpr double kMaxColumnWidth = 255.0;

std::string KindContentType(WorkbookKind kind)
{
    switch (kind) {
    case WorkbookKind::Xlsx: return std::string(content_type::kWorkbook);
    case WorkbookKind::Xlsm: return std::string(content_type::kMacroWorkbook);
    case WorkbookKind::Xltx: return std::string(content_type::kTemplate);
    case WorkbookKind::Xltm: return std::string(content_type::kMacroTemplate);
    }
    return std::string(content_type::kWorkbook);
}

std::optional<WorkbookKind> KindOfContentType(std::string_view type)
{
    if (type == content_type::kWorkbook) {
        return WorkbookKind::Xlsx;
    }
    if (type == content_type::kMacroWorkbook) {
        return WorkbookKind::Xlsm;
    }
    if (type == content_type::kTemplate) {
        return WorkbookKind::Xltx;
    }
    if (type == content_type::kMacroTemplate) {
        return WorkbookKind::Xltm;
    }
    return std::nullopt;
}

bool IsMacroKind(WorkbookKind kind)
{
    return kind == WorkbookKind::Xlsm || kind == WorkbookKind::Xltm;
}

bool IsXmlPart(std::string_view name, std::string_view type)
{
    const std::string extension = PartKey(ExtensionOf(name));
    return extension == "XML" || extension == "RELS" || extension == "VML" ||
           (type.size() >= 3 && type.substr(type.size() - 3) == "xml");
}

std::string Quote(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Memory running out is the one failure that arrives as an exception; it is turned into an error here.
Error OutOfMemory()
{
    return Error{ErrorKind::TooLarge, "There is not enough memory for this workbook."};
}

// Runs one operation of the engine so that no exception leaves it: running out of memory, or a fault in
// the engine itself (a part it misread), becomes an error the caller can report.
template <typename Operation>
auto Guarded(Operation operation) -> decltype(operation())
{
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (const std::exception& fault) {
        return Error{ErrorKind::Corrupt, std::string("The workbook could not be processed (") + fault.what() + ")."};
    }
}

Error InvalidArgument(const std::string& message)
{
    return Error{ErrorKind::InvalidArgument, message};
}

// The stem of a part's file name without its trailing number: "sheet" for "sheet12.xml".
std::string NumberlessStem(std::string_view partName)
{
    std::string_view file = FileNameOf(partName);
    const auto dot = file.rfind('.');
    std::string_view stem = file.substr(0, dot);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') {
        stem.remove_suffix(1);
    }
    return std::string(stem);
}

std::string DotExtension(std::string_view partName)
{
    const std::string_view extension = ExtensionOf(partName);
    return extension.empty() ? std::string() : "." + std::string(extension);
}

}  // namespace

std::string_view KindName(WorkbookKind kind)
{
    switch (kind) {
    case WorkbookKind::Xlsx: return "xlsx";
    case WorkbookKind::Xlsm: return "xlsm";
    case WorkbookKind::Xltx: return "xltx";
    case WorkbookKind::Xltm: return "xltm";
    }
    return "xlsx";
}

std::optional<WorkbookKind> KindForPath(const std::filesystem::path& path)
{
    const std::string extension = platform::ToLower(platform::PathToUtf8(path.extension()));
    if (extension == ".xlsx") {
        return WorkbookKind::Xlsx;
    }
    if (extension == ".xlsm") {
        return WorkbookKind::Xlsm;
    }
    if (extension == ".xltx") {
        return WorkbookKind::Xltx;
    }
    if (extension == ".xltm") {
        return WorkbookKind::Xltm;
    }
    return std::nullopt;
}

class Workbook::Impl {
public:
    struct Slot {
        std::string partName;
        std::unique_ptr<Worksheet> sheet;  // null for chart and dialog sheets
    };

    PartStore parts;
    ContentTypes contentTypes;
    std::string workbookPartName;
    std::unique_ptr<WorkbookPart> book;
    std::vector<Slot> slots;
    std::vector<Worksheet*> selectedSheets;                                // the sheets whose tabs are selected
    std::unordered_map<std::string, std::unique_ptr<Relationships>> rels;  // by PartKey of the .rels part
    std::unique_ptr<SharedStrings> strings;
    std::string stringsPart;
    std::unique_ptr<Styles> styles;
    std::string stylesPart;
    WorkbookKind kind = WorkbookKind::Xlsx;
    std::filesystem::path path;
    bool readOnly = false;
    std::string display;  // the file's name in messages
    // Tab positions by upper-cased sheet name: names are unique without regard to case, and a lookup must
    // not cost more in a workbook of many sheets.
    std::unordered_map<std::string, int> sheetsByKey;
    void InsertSheetKey(const std::string& key, int position);
    std::unordered_map<std::string, int> copyNumbers;
    std::vector<std::string> savedSheetNames;  // as docProps last listed them
    bool valuesChanged = false;                // cells written or sheets copied since the open
    bool changed = false;                      // anything changed since the open or the last save
    // Defined names by the sheets their formulas refer to (upper-cased), so a rename touches only those.
    std::unordered_map<std::string, std::vector<std::size_t>> namesBySheet;
    bool namesIndexed = false;
    void IndexName(std::size_t index);
    // Defined names by the sheet they are local to, kept while sheets are only added at the end.
    std::unordered_map<int, std::vector<std::size_t>> localNames;
    bool localNamesIndexed = false;

    // Sheet copying: what must stay unique across the package, gathered on the first copy.
    bool copyStateKnown = false;
    int nextVmlBlock = 1;
    long nextTableId = 1;
    std::unordered_set<std::string> tableNameKeys;
    std::unordered_set<std::string> workbookLevelParts;

    Status Load(std::vector<ZipEntry> entries);
    Result<Relationships*> Rels(std::string_view partName, bool create);
    Relationships& WorkbookRels() { return *rels.at(PartKey(RelsPartName(workbookPartName))); }
    std::string SheetDisplay(int index) const { return Quote(book->Sheets()[static_cast<std::size_t>(index)].name); }

    Status CheckSheet(int index) const;
    Result<Worksheet*> WorksheetAt(int index);
    Result<const Worksheet*> WorksheetAt(int index) const;
    Status CheckCell(int row, int column) const;
    Status CheckRange(const CellRange& range) const;
    SharedStrings& Strings();
    Result<Styles*> StylesPart();
    std::string UniqueCopyName(const std::string& base);
    void GatherCopyState();
    Result<std::string> DuplicatePart(const std::string& partName, std::map<std::string, std::string>& copied);
    Status CopyRelationships(const std::string& fromPart, const std::string& toPart,
                             std::map<std::string, std::string>& copied);
    std::string CellDisplayText(const Cell& cell) const;
    std::vector<std::string> SheetNames() const;
    Status PrepareSave(WorkbookKind target, const SaveOptions& options);
    Result<std::string> BuildPackage();
    SheetInfo DescribeSheet(int index) const;
};

Status Workbook::Impl::Load(std::vector<ZipEntry> entries)
{
    const auto missing = [&](const std::string& why) {
        return Error{ErrorKind::MissingPart, Quote(display) + " cannot be opened as a workbook: " + why};
    };
    const auto prefixed = [&](const Error& error) {
        return Error{error.kind, Quote(display) + " cannot be opened as a workbook: " + error.message};
    };
    for (ZipEntry& entry : entries) {
        parts.Set(entry.name, std::move(entry.data));
    }
    const std::string* types = parts.Data(kContentTypesPart);
    if (types == nullptr) {
        return missing("it has no [Content_Types].xml, which every Office Open XML package has.");
    }
    auto parsedTypes = ContentTypes::Parse(*types);
    if (!parsedTypes) {
        return prefixed(parsedTypes.GetError());
    }
    contentTypes = std::move(parsedTypes).Value();

    // Every XML part is checked before anything is parsed, so a hostile part is refused however it is reached.
    for (const PartStore::Part& part : parts.Parts()) {
        if (IsXmlPart(part.name, contentTypes.TypeOf(part.name))) {
            if (auto status = CheckXmlSafe(part.data, part.name); !status) {
                return prefixed(status.GetError());
            }
        }
    }

    auto rootRels = Rels("", false);
    if (!rootRels) {
        return prefixed(rootRels.GetError());
    }
    const Relationship* office = rootRels.Value() ? rootRels.Value()->FindByType(rel_type::kOfficeDocument) : nullptr;
    if (office == nullptr) {
        return missing("its package relationships name no workbook part.");
    }
    workbookPartName = parts.NameOf(ResolveTarget("", office->target));
    const std::string* workbookBytes = parts.Data(workbookPartName);
    if (workbookBytes == nullptr) {
        return missing("the workbook part " + Quote(workbookPartName) + " is missing.");
    }
    const std::string type = contentTypes.TypeOf(workbookPartName);
    const auto workbookKind = KindOfContentType(type);
    if (!workbookKind) {
        return Error{ErrorKind::Unsupported,
                     Quote(display) + " is not a spreadsheet workbook (its main part is of type " + Quote(type) + ")."};
    }
    kind = *workbookKind;
    auto parsedBook = WorkbookPart::Parse(*workbookBytes, workbookPartName);
    if (!parsedBook) {
        return prefixed(parsedBook.GetError());
    }
    book = std::move(parsedBook).Value();
    parts.Set(workbookPartName, {});  // written from the parsed part
    auto bookRels = Rels(workbookPartName, false);
    if (!bookRels) {
        return prefixed(bookRels.GetError());
    }
    if (bookRels.Value() == nullptr) {
        return missing("the workbook part has no relationships, so its sheets cannot be found.");
    }
    const Relationships& workbookRels = *bookRels.Value();

    Worksheet::FrameCache frames;
    std::unordered_set<std::string> sheetParts;
    for (const SheetEntry& entry : book->Sheets()) {
        const Relationship* rel = workbookRels.Find(entry.relId);
        if (rel == nullptr) {
            return missing("the sheet " + Quote(entry.name) + " has no relationship " + Quote(entry.relId) + ".");
        }
        Slot slot;
        slot.partName = parts.NameOf(ResolveTarget(workbookPartName, rel->target));
        const std::string* bytes = parts.Data(slot.partName);
        if (bytes == nullptr) {
            return missing("the sheet " + Quote(entry.name) + " names the part " + Quote(slot.partName) +
                           ", which the package does not have.");
        }
        if (!sheetParts.insert(PartKey(slot.partName)).second) {
            return Error{ErrorKind::Corrupt, Quote(display) +
                                                 " cannot be opened as a workbook: two sheets name the part " +
                                                 Quote(slot.partName) + "."};
        }
        if (TypeName(rel->type) == rel_type::kWorksheet) {
            auto sheet = Worksheet::Parse(*bytes, slot.partName, &frames);
            if (!sheet) {
                return prefixed(sheet.GetError());
            }
            slot.sheet = std::move(sheet).Value();
            if (slot.sheet->IsTabSelected()) {
                selectedSheets.push_back(slot.sheet.get());
            }
            parts.Set(slot.partName, {});  // the parsed form is the part from now on
            if (auto sheetRels = Rels(slot.partName, false); !sheetRels) {
                return prefixed(sheetRels.GetError());
            }
        }
        if (!sheetsByKey.emplace(platform::ToUpper(entry.name), static_cast<int>(slots.size())).second) {
            return Error{ErrorKind::Corrupt, Quote(display) + " cannot be opened as a workbook: two sheets are named " +
                                                 Quote(entry.name) + "."};
        }
        slots.push_back(std::move(slot));
    }

    if (const Relationship* rel = workbookRels.FindByType(rel_type::kSharedStrings)) {
        stringsPart = parts.NameOf(ResolveTarget(workbookPartName, rel->target));
        if (const std::string* bytes = parts.Data(stringsPart)) {
            auto parsed = SharedStrings::Parse(*bytes, stringsPart);
            if (!parsed) {
                return prefixed(parsed.GetError());
            }
            strings = std::make_unique<SharedStrings>(std::move(parsed).Value());
            parts.Set(stringsPart, {});  // written from the parsed table
        } else {
            return missing("the shared strings part " + Quote(stringsPart) + " is missing.");
        }
    }
    if (const Relationship* rel = workbookRels.FindByType(rel_type::kStyles)) {
        stylesPart = parts.NameOf(ResolveTarget(workbookPartName, rel->target));
    }
    savedSheetNames = SheetNames();
    return {};
}

void Workbook::Impl::InsertSheetKey(const std::string& key, int position)
{
    // A sheet put after the last one moves no other.
    if (position + 1 < static_cast<int>(slots.size())) {
        for (auto& [name, at] : sheetsByKey) {
            at += at >= position ? 1 : 0;
        }
    }
    sheetsByKey[key] = position;
}

void Workbook::Impl::IndexName(std::size_t index)
{
    for (const std::string& sheet : ReferencedSheets(book->Names()[index].formula)) {
        namesBySheet[platform::ToUpper(sheet)].push_back(index);
    }
}

Result<Relationships*> Workbook::Impl::Rels(std::string_view partName, bool create)
{
    const std::string relsName = RelsPartName(partName);
    const std::string key = PartKey(relsName);
    if (const auto it = rels.find(key); it != rels.end()) {
        return it->second.get();
    }
    const std::string* bytes = parts.Data(relsName);
    if (bytes == nullptr) {
        if (!create) {
            return static_cast<Relationships*>(nullptr);
        }
        auto fresh = Relationships::Parse(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>", relsName);
        parts.Set(relsName, {});
        contentTypes.EnsureDefault("rels", content_type::kRelationships);
        return rels.emplace(key, std::make_unique<Relationships>(std::move(fresh).Value())).first->second.get();
    }
    auto parsed = Relationships::Parse(*bytes, relsName);
    if (!parsed) {
        return parsed.GetError();
    }
    return rels.emplace(key, std::make_unique<Relationships>(std::move(parsed).Value())).first->second.get();
}

Status Workbook::Impl::CheckSheet(int index) const
{
    if (index < 0 || index >= static_cast<int>(slots.size())) {
        return InvalidArgument("There is no sheet number " + std::to_string(index + 1) + "; the workbook has " +
                               std::to_string(slots.size()) + ".");
    }
    return {};
}

Result<Worksheet*> Workbook::Impl::WorksheetAt(int index)
{
    if (auto status = CheckSheet(index); !status) {
        return status.GetError();
    }
    Worksheet* sheet = slots[static_cast<std::size_t>(index)].sheet.get();
    if (sheet == nullptr) {
        return InvalidArgument("The sheet " + SheetDisplay(index) + " is not a worksheet and has no cells.");
    }
    return sheet;
}

Result<const Worksheet*> Workbook::Impl::WorksheetAt(int index) const
{
    if (auto status = CheckSheet(index); !status) {
        return status.GetError();
    }
    const Worksheet* sheet = slots[static_cast<std::size_t>(index)].sheet.get();
    if (sheet == nullptr) {
        return InvalidArgument("The sheet " + SheetDisplay(index) + " is not a worksheet and has no cells.");
    }
    return sheet;
}

Status Workbook::Impl::CheckCell(int row, int column) const
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
        return InvalidArgument("The cell at row " + std::to_string(row) + ", column " + std::to_string(column) +
                               " lies outside the sheet.");
    }
    return {};
}

Status Workbook::Impl::CheckRange(const CellRange& range) const
{
    if (auto status = CheckCell(range.firstRow, range.firstColumn); !status) {
        return status;
    }
    if (auto status = CheckCell(range.lastRow, range.lastColumn); !status) {
        return status;
    }
    if (range.firstRow > range.lastRow || range.firstColumn > range.lastColumn) {
        return InvalidArgument("The range " + RangeName(range) + " is empty.");
    }
    return {};
}

SharedStrings& Workbook::Impl::Strings()
{
    if (!strings) {
        strings = std::make_unique<SharedStrings>();
        const std::string folder(FolderOf(workbookPartName));
        stringsPart = parts.Has(folder + "sharedStrings.xml") ? parts.NewName(folder + "sharedStrings", ".xml")
                                                              : folder + "sharedStrings.xml";
        parts.Set(stringsPart, {});
        contentTypes.SetOverride(stringsPart, content_type::kSharedStrings);
        WorkbookRels().Add(rel_type::kSharedStringsUri, RelativeTarget(workbookPartName, stringsPart));
    }
    return *strings;
}

Result<Styles*> Workbook::Impl::StylesPart()
{
    if (styles) {
        return styles.get();
    }
    std::string bytes;
    if (stylesPart.empty() || parts.Data(stylesPart) == nullptr) {
        if (stylesPart.empty()) {
            stylesPart = std::string(FolderOf(workbookPartName)) + "styles.xml";
            WorkbookRels().Add(rel_type::kStylesUri, RelativeTarget(workbookPartName, stylesPart));
        }
        contentTypes.SetOverride(stylesPart, content_type::kStyles);
        bytes = Styles::MinimalPart(false);
        parts.Set(stylesPart, {});
    } else {
        bytes = *parts.Data(stylesPart);
    }
    auto parsed = Styles::Parse(bytes, stylesPart);
    if (!parsed) {
        return parsed.GetError();
    }
    styles = std::make_unique<Styles>(std::move(parsed).Value());
    parts.Set(stylesPart, {});  // written from the parsed part
    return styles.get();
}

std::vector<std::string> Workbook::Impl::SheetNames() const
{
    std::vector<std::string> names;
    names.reserve(book->Sheets().size());
    for (const SheetEntry& entry : book->Sheets()) {
        names.push_back(entry.name);
    }
    return names;
}

std::string Workbook::Impl::UniqueCopyName(const std::string& base)
{
    // "Page" -> "Page (2)", "Page (3)", ...; a name already ending in " (n)" counts on from its stem.
    std::string stem = base;
    if (const auto open = base.rfind(" ("); open != std::string::npos && !base.empty() && base.back() == ')') {
        const std::string digits = base.substr(open + 2, base.size() - open - 3);
        if (!digits.empty() &&
            std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            stem = base.substr(0, open);
        }
    }
    int& number = copyNumbers.try_emplace(platform::ToUpper(stem), 2).first->second;
    for (;; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        std::string head = stem;
        while (CountCodePoints(head) + suffix.size() > kMaxSheetNameLength && !head.empty()) {
            do {
                head.pop_back();
            } while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80);
            if (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0xC0) {
                head.pop_back();
            }
        }
        std::string candidate = head + suffix;
        if (sheetsByKey.count(platform::ToUpper(candidate)) == 0) {
            ++number;
            return candidate;
        }
    }
}

void Workbook::Impl::GatherCopyState()
{
    if (copyStateKnown) {
        return;
    }
    copyStateKnown = true;
    for (const PartStore::Part& part : parts.Parts()) {
        if (part.removed) {
            continue;
        }
        const std::string type = contentTypes.TypeOf(part.name);
        if (type == content_type::kVml || PartKey(ExtensionOf(part.name)) == "VML") {
            for (const int block : VmlIdBlocks(part.data)) {
                nextVmlBlock = std::max(nextVmlBlock, block + 1);
            }
        } else if (type == content_type::kTable) {
            if (auto identity = ReadTableIdentity(part.data, part.name)) {
                nextTableId = std::max(nextTableId, identity->id + 1);
                tableNameKeys.insert(platform::ToUpper(identity->name));
            }
        }
    }
    // Parts the workbook or the package itself refers to (pivot caches, external links, ...) belong to the
    // whole workbook: a copied sheet shares them.
    for (const std::string& source : {std::string(), workbookPartName}) {
        auto found = Rels(source, false);
        if (found && found.Value() != nullptr) {
            for (const Relationship& rel : found.Value()->Items()) {
                if (!rel.external) {
                    workbookLevelParts.insert(PartKey(ResolveTarget(source, rel.target)));
                }
            }
        }
    }
}

Result<std::string> Workbook::Impl::DuplicatePart(const std::string& partName,
                                                  std::map<std::string, std::string>& copied)
{
    const std::string key = PartKey(partName);
    if (const auto it = copied.find(key); it != copied.end()) {
        return it->second;
    }
    const std::string* source = parts.Data(partName);
    if (source == nullptr) {
        return Error{ErrorKind::MissingPart, "The part " + Quote(partName) + " that a sheet refers to is missing."};
    }
    const std::string newName =
        parts.NewName(std::string(FolderOf(partName)) + NumberlessStem(partName), DotExtension(partName));
    copied.emplace(key, newName);
    const std::string type = contentTypes.TypeOf(partName);
    std::string data = *source;
    if (type == content_type::kVml || PartKey(ExtensionOf(partName)) == "VML") {
        const std::size_t blocks = VmlIdBlocks(data).size();
        if (blocks > 0) {
            data = RenumberVml(data, nextVmlBlock);
            nextVmlBlock += static_cast<int>(blocks);
        }
    } else if (type == content_type::kTable) {
        auto identity = ReadTableIdentity(data, partName);
        if (!identity) {
            return identity.GetError();
        }
        std::string name;
        for (int n = 2;; ++n) {
            name = identity->name + "_" + std::to_string(n);
            const std::string nameKey = platform::ToUpper(name);
            const bool clashes = tableNameKeys.count(nameKey) != 0 ||
                                 std::any_of(book->Names().begin(), book->Names().end(), [&](const DefinedName& d) {
                                     return platform::ToUpper(d.name) == nameKey;
                                 });
            if (!clashes) {
                tableNameKeys.insert(nameKey);
                break;
            }
        }
        auto renamed = RenameTable(data, partName, nextTableId++, name);
        if (!renamed) {
            return renamed.GetError();
        }
        data = std::move(renamed).Value();
    }
    parts.Set(newName, std::move(data));
    if (contentTypes.HasOverride(partName)) {
        contentTypes.SetOverride(newName, contentTypes.Override(partName));
    }
    if (auto status = CopyRelationships(partName, newName, copied); !status) {
        return status.GetError();
    }
    return newName;
}

Status Workbook::Impl::CopyRelationships(const std::string& fromPart, const std::string& toPart,
                                         std::map<std::string, std::string>& copied)
{
    auto found = Rels(fromPart, false);
    if (!found) {
        return found.GetError();
    }
    if (found.Value() == nullptr) {
        return {};
    }
    Relationships copy = *found.Value();
    for (const Relationship& rel : found.Value()->Items()) {
        if (rel.external) {
            continue;
        }
        const std::string target = parts.NameOf(ResolveTarget(fromPart, rel.target));
        std::string newTarget = target;
        if (!target.empty() && parts.Has(target) && !IsSharedMedia(TypeName(rel.type)) &&
            workbookLevelParts.count(PartKey(target)) == 0) {
            auto duplicate = DuplicatePart(target, copied);
            if (!duplicate) {
                return duplicate.GetError();
            }
            newTarget = duplicate.Value();
        }
        if (!target.empty()) {
            copy.SetTarget(rel.id, RelativeTarget(toPart, newTarget));
        }
    }
    const std::string relsName = RelsPartName(toPart);
    parts.Set(relsName, {});
    rels[PartKey(relsName)] = std::make_unique<Relationships>(std::move(copy));
    return {};
}

std::string Workbook::Impl::CellDisplayText(const Cell& cell) const
{
    if (cell.type == CellType::SharedString) {
        int index = cell.sharedString;
        if (index < 0) {
            const std::string value = Worksheet::StoredValue(cell);
            std::from_chars(value.data(), value.data() + value.size(), index);
        }
        return strings ? std::string(strings->Text(index)) : std::string();
    }
    return Worksheet::StoredValue(cell);
}

Status Workbook::Impl::PrepareSave(WorkbookKind target, const SaveOptions& options)
{
    const Relationships& workbookRels = WorkbookRels();
    const bool hasMacros = workbookRels.FindByType(rel_type::kVbaProject) != nullptr;
    if (hasMacros && !IsMacroKind(target)) {
        return Error{ErrorKind::Unsupported, "The workbook holds macros, which a ." + std::string(KindName(target)) +
                                                 " file cannot carry; save it as .xlsm (or .xltm)."};
    }
    // Formulas are recalculated when the result is opened: the old calculation chain would only mislead.
    if (const Relationship* chain = WorkbookRels().FindByType(rel_type::kCalcChain)) {
        const std::string chainPart = parts.NameOf(ResolveTarget(workbookPartName, chain->target));
        parts.Remove(chainPart);
        contentTypes.RemoveOverride(chainPart);
        WorkbookRels().Remove(std::string(chain->id));
    }
    book->RequestFullCalculation();
    if (valuesChanged) {
        // Not every reader honours the request (LibreOffice by default does not), but none shows a
        // cached result that is not there.
        for (Slot& slot : slots) {
            if (slot.sheet) {
                slot.sheet->DropFormulaResults();
            }
        }
        valuesChanged = false;
    }
    contentTypes.SetOverride(workbookPartName, KindContentType(target));

    const std::vector<std::string> names = SheetNames();
    for (const std::string& appPart : contentTypes.PartsOfType(kAppPropertiesType)) {
        if (const std::string* bytes = parts.Data(appPart)) {
            if (auto updated = UpdateSheetTitles(*bytes, savedSheetNames, names)) {
                parts.Set(appPart, std::move(*updated));
            }
        }
    }
    savedSheetNames = names;

    if (changed) {
        const std::string user = options.user ? *options.user : LoginName(platform::ProcessEnvironment());
        const auto time = options.time.value_or(std::chrono::system_clock::now());
        for (const std::string& corePart : contentTypes.PartsOfType(kCorePropertiesType)) {
            if (const std::string* bytes = parts.Data(corePart)) {
                if (auto updated = UpdateCoreProperties(*bytes, user, time)) {
                    parts.Set(corePart, std::move(*updated));
                }
            }
        }
    }
    return {};
}

Result<std::string> Workbook::Impl::BuildPackage()
{
    std::unordered_map<std::string, const Worksheet*> sheetsByPart;
    for (const Slot& slot : slots) {
        if (slot.sheet) {
            sheetsByPart.emplace(PartKey(slot.partName), slot.sheet.get());
        }
    }
    const std::string workbookKey = PartKey(workbookPartName);
    const std::string stringsKey = PartKey(stringsPart);
    const std::string stylesKey = PartKey(stylesPart);
    const std::string typesKey = PartKey(kContentTypesPart);

    std::deque<std::string> produced;  // owns the serialized parts until the archive is written; stable
    std::vector<ZipOutput> outputs;
    outputs.reserve(parts.Parts().size() + 1);
    std::int64_t stringRefs = 0;
    for (const Slot& slot : slots) {
        if (slot.sheet) {
            slot.sheet->PrepareSerialize();
            stringRefs += slot.sheet->SharedStringCells();
        }
    }

    outputs.push_back(ZipOutput{kContentTypesPart, produced.emplace_back(contentTypes.Serialize()), {}});
    for (const PartStore::Part& part : parts.Parts()) {
        if (part.removed) {
            continue;
        }
        const std::string key = PartKey(part.name);
        if (key == typesKey) {
            continue;
        }
        ZipOutput output{part.name, {}, {}};
        if (key == workbookKey) {
            output.data = produced.emplace_back(book->Serialize());
        } else if (const auto sheet = sheetsByPart.find(key); sheet != sheetsByPart.end()) {
            // Sheets and the shared strings are made while other parts are deflated.
            const Worksheet* worksheet = sheet->second;
            output.produce = [worksheet]() { return worksheet->Serialize(); };
        } else if (strings && key == stringsKey) {
            const SharedStrings* table = strings.get();
            output.produce = [table, stringRefs]() { return table->Serialize(stringRefs); };
        } else if (styles && key == stylesKey) {
            output.data = produced.emplace_back(styles->Serialize());
        } else if (const auto rel = rels.find(key); rel != rels.end()) {
            output.data = produced.emplace_back(rel->second->Serialize());
        } else {
            output.data = part.data;
        }
        outputs.push_back(std::move(output));
    }
    return WriteZip(outputs);
}

SheetInfo Workbook::Impl::DescribeSheet(int index) const
{
    const SheetEntry& entry = book->Sheets()[static_cast<std::size_t>(index)];
    const Slot& slot = slots[static_cast<std::size_t>(index)];
    SheetInfo info;
    info.name = entry.name;
    info.partName = AbsolutePartName(slot.partName);
    info.state = "visible";
    for (const auto& [key, value] : entry.attributes) {
        if (key == "state") {
            info.state = value;
        }
    }
    info.selected = slot.sheet && slot.sheet->IsTabSelected();
    const Worksheet* sheet = slot.sheet.get();
    if (sheet == nullptr) {
        return info;
    }
    info.dimension = sheet->Dimension();
    info.usedRange = sheet->UsedRange();
    info.cellCount = sheet->CellCount();
    info.mergedCells = sheet->MergedCells();
    info.rowBreaks = sheet->RowBreaks();
    info.columnBreaks = sheet->ColumnBreaks();
    info.headerFooter = sheet->HeaderFooter();
    const auto found = rels.find(PartKey(RelsPartName(slot.partName)));
    const Relationships* sheetRels = found == rels.end() ? nullptr : found->second.get();
    if (sheetRels == nullptr) {
        return info;
    }
    for (const std::string& id : sheet->RelationshipIds("drawing")) {
        const Relationship* rel = sheetRels->Find(id);
        if (rel == nullptr) {
            continue;
        }
        DrawingInfo drawing;
        const std::string drawingPart = parts.NameOf(ResolveTarget(slot.partName, rel->target));
        drawing.partName = AbsolutePartName(drawingPart);
        if (const std::string* bytes = parts.Data(drawingPart)) {
            drawing.anchorCount = CountAnchors(*bytes);
        }
        const auto drawingRels = rels.find(PartKey(RelsPartName(drawingPart)));
        const std::string* drawingRelsBytes = parts.Data(RelsPartName(drawingPart));
        std::optional<Relationships> parsed;
        const Relationships* imageRels = nullptr;
        if (drawingRels != rels.end()) {
            imageRels = drawingRels->second.get();
        } else if (drawingRelsBytes != nullptr) {
            if (auto result = Relationships::Parse(*drawingRelsBytes, RelsPartName(drawingPart))) {
                parsed = std::move(result).Value();
                imageRels = &*parsed;
            }
        }
        if (imageRels != nullptr) {
            for (const Relationship& image : imageRels->Items()) {
                if (TypeName(image.type) == rel_type::kImage && !image.external) {
                    drawing.images.push_back(AbsolutePartName(parts.NameOf(ResolveTarget(drawingPart, image.target))));
                }
            }
        }
        info.drawings.push_back(std::move(drawing));
    }
    for (const Relationship& rel : sheetRels->Items()) {
        const std::string_view type = TypeName(rel.type);
        if (type == rel_type::kComments) {
            info.hasComments = true;
        } else if (type == rel_type::kTable && !rel.external) {
            const std::string tablePart = ResolveTarget(slot.partName, rel.target);
            if (const std::string* bytes = parts.Data(tablePart)) {
                if (auto identity = ReadTableIdentity(*bytes, tablePart)) {
                    info.tables.push_back(identity->name);
                }
            }
        }
    }
    return info;
}

// --- Workbook ---

Workbook::Workbook(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}
Workbook::Workbook(Workbook&& other) noexcept = default;
Workbook& Workbook::operator=(Workbook&& other) noexcept = default;
Workbook::~Workbook() = default;

Result<Workbook> Workbook::Open(const std::filesystem::path& path, const OpenOptions& options)
{
    return Guarded([&]() -> Result<Workbook> {
        auto bytes = ReadWholeFile(path, kMaxPackageFileSize);
        if (!bytes) {
            return bytes.GetError();
        }
        return OpenBytes(std::move(bytes).Value(), path, options);
    });
}

Result<Workbook> Workbook::OpenBytes(std::string bytes, const std::filesystem::path& sourcePath,
                                     const OpenOptions& options)
{
    return Guarded([&]() -> Result<Workbook> {
        auto impl = std::make_unique<Impl>();
        impl->path = sourcePath;
        impl->readOnly = options.readOnly;
        impl->display = sourcePath.empty() ? std::string("the workbook") : platform::PathToUtf8(sourcePath.filename());
        auto entries = ReadZip(bytes, impl->display);
        if (!entries) {
            return entries.GetError();
        }
        bytes.clear();
        bytes.shrink_to_fit();
        if (auto status = impl->Load(std::move(entries).Value()); !status) {
            return status.GetError();
        }
        return Workbook(std::move(impl));
    });
}

Result<Workbook> Workbook::OpenText(const std::filesystem::path& path, const TextImportOptions& options)
{
    return Guarded([&]() -> Result<Workbook> {
        auto bytes = ReadWholeFile(path, kMaxTextImportSize);
        if (!bytes) {
            return bytes.GetError();
        }
        const std::string text = platform::DecodeTextFile(bytes.Value());
        bytes.Value().clear();
        auto impl = std::make_unique<Impl>();
        impl->display = platform::PathToUtf8(path.filename());
        const int textColumns = std::clamp(options.textColumns, 0, kMaxColumns);
        if (auto status = impl->Load(EmptyWorkbookParts(
                SheetNameFromStem(platform::DecodeTextFile(platform::PathToUtf8(path.stem()))), textColumns));
            !status) {
            return status.GetError();
        }
        impl->changed = true;  // a new workbook
        Workbook workbook(std::move(impl));
        Impl& book = *workbook.m_impl;
        Worksheet& sheet = *book.slots.front().sheet;
        const Status read =
            ForEachDelimitedLine(text, options, [&](int row, const std::vector<std::string_view>& fields) {
                for (std::size_t c = 0; c < fields.size(); ++c) {
                    const std::string_view field = fields[c];
                    if (field.empty()) {
                        continue;
                    }
                    const int column = static_cast<int>(c) + 1;
                    if (column > textColumns && LooksNumeric(field)) {
                        Cell& cell = sheet.TouchCell(row, column);
                        cell.type = CellType::None;
                        cell.SetContent("<v>" + std::string(field) + "</v>");
                    } else {
                        sheet.SetSharedString(row, column, book.Strings().Add(field));
                    }
                }
            });
        if (!read) {
            return Error{read.GetError().kind,
                         Quote(platform::PathToUtf8(path.filename())) + ": " + read.GetError().message};
        }
        return workbook;
    });
}

WorkbookKind Workbook::Kind() const
{
    return m_impl->kind;
}

const std::filesystem::path& Workbook::Path() const
{
    return m_impl->path;
}

bool Workbook::IsReadOnly() const
{
    return m_impl->readOnly;
}

int Workbook::SheetCount() const
{
    return static_cast<int>(m_impl->slots.size());
}

std::string Workbook::SheetName(int index) const
{
    if (index < 0 || index >= SheetCount()) {
        return {};
    }
    try {
        return m_impl->book->Sheets()[static_cast<std::size_t>(index)].name;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::optional<int> Workbook::FindSheet(std::string_view name) const
{
    try {
        // Names are unique without regard to case, so the exact match, when there is one, is this one too.
        const auto found = m_impl->sheetsByKey.find(platform::ToUpper(name));
        return found == m_impl->sheetsByKey.end() ? std::nullopt : std::optional<int>(found->second);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

Status Workbook::RenameSheet(int index, std::string_view name)
{
    return Guarded([&]() -> Status {
        if (auto status = m_impl->CheckSheet(index); !status) {
            return status;
        }
        // What a sheet name must be for the file to stay readable by every spreadsheet application.
        const auto refuse = [&](const std::string& why) {
            return InvalidArgument("The sheet cannot be named " + Quote(name) + ": " + why);
        };
        if (name.empty()) {
            return refuse("a sheet name cannot be empty.");
        }
        if (CountCodePoints(name) > kMaxSheetNameLength) {
            return refuse("a sheet name has at most 31 characters.");
        }
        for (const char ch : name) {
            if (ch == ':' || ch == '\\' || ch == '/' || ch == '?' || ch == '*' || ch == '[' || ch == ']' ||
                static_cast<unsigned char>(ch) < 0x20) {
                return refuse("a sheet name cannot hold : \\ / ? * [ ] or control characters.");
            }
        }
        if (name.front() == '\'' || name.back() == '\'') {
            return refuse("a sheet name cannot begin or end with an apostrophe.");
        }
        if (!platform::IsValidUtf8(name)) {
            return refuse("the name is not valid text.");
        }
        SheetEntry& entry = m_impl->book->Sheets()[static_cast<std::size_t>(index)];
        const std::string oldName = entry.name;
        const std::string newKey = platform::ToUpper(name);
        const std::string oldKey = platform::ToUpper(oldName);
        if (newKey != oldKey && m_impl->sheetsByKey.count(newKey) != 0) {
            return refuse("another sheet has that name.");
        }
        m_impl->changed = true;
        m_impl->sheetsByKey.erase(oldKey);
        m_impl->sheetsByKey.emplace(newKey, index);
        entry.name = std::string(name);
        if (Worksheet* own = m_impl->slots[static_cast<std::size_t>(index)].sheet.get()) {
            own->RenameSheetReferences(oldName, name);
        }
        Impl& impl = *m_impl;
        if (!impl.namesIndexed) {
            for (std::size_t i = 0; i < impl.book->Names().size(); ++i) {
                impl.IndexName(i);
            }
            impl.namesIndexed = true;
        }
        const auto found = impl.namesBySheet.find(oldKey);
        if (found == impl.namesBySheet.end() || newKey == oldKey) {
            if (found != impl.namesBySheet.end()) {
                for (const std::size_t index : found->second) {
                    DefinedName& defined = impl.book->Names()[index];
                    defined.formula = ReplaceSheetReferences(defined.formula, oldName, name);
                }
            }
            return {};
        }
        const std::vector<std::size_t> referring = std::move(found->second);
        impl.namesBySheet.erase(found);
        std::vector<std::size_t>& moved = impl.namesBySheet[newKey];
        for (const std::size_t index : referring) {
            DefinedName& defined = impl.book->Names()[index];
            defined.formula = ReplaceSheetReferences(defined.formula, oldName, name);
            moved.push_back(index);
        }
        return {};
    });
}

Result<int> Workbook::CopySheet(int source, int after)
{
    return Guarded([&]() -> Result<int> {
        Impl& impl = *m_impl;
        auto sourceSheet = impl.WorksheetAt(source);
        if (!sourceSheet) {
            return sourceSheet.GetError();
        }
        if (auto status = impl.CheckSheet(after); !status) {
            return status.GetError();
        }
        impl.GatherCopyState();
        impl.changed = true;
        impl.valuesChanged = true;
        const Impl::Slot& from = impl.slots[static_cast<std::size_t>(source)];
        const SheetEntry fromEntry = impl.book->Sheets()[static_cast<std::size_t>(source)];

        Impl::Slot slot;
        slot.partName = impl.parts.NewName(std::string(FolderOf(from.partName)) + NumberlessStem(from.partName),
                                           DotExtension(from.partName));
        slot.sheet = sourceSheet.Value()->Clone();
        slot.sheet->PrepareAsCopy();
        impl.parts.Set(slot.partName, {});
        impl.contentTypes.SetOverride(slot.partName, impl.contentTypes.TypeOf(from.partName).empty()
                                                         ? std::string(content_type::kWorksheet)
                                                         : impl.contentTypes.TypeOf(from.partName));
        std::map<std::string, std::string> copied;
        if (auto status = impl.CopyRelationships(from.partName, slot.partName, copied); !status) {
            return status.GetError();
        }

        SheetEntry entry;
        entry.name = impl.UniqueCopyName(fromEntry.name);
        entry.sheetId = impl.book->NextSheetId();
        entry.attributes = fromEntry.attributes;
        entry.relId =
            impl.WorkbookRels().Add(rel_type::kWorksheetUri, RelativeTarget(impl.workbookPartName, slot.partName));
        // As in the spreadsheet application, the copy's formulas that name its source name the copy.
        slot.sheet->RenameSheetReferences(fromEntry.name, entry.name);

        const int position = after + 1;
        auto& sheets = impl.book->Sheets();
        sheets.insert(sheets.begin() + position, entry);
        impl.slots.insert(impl.slots.begin() + position, std::move(slot));
        impl.InsertSheetKey(platform::ToUpper(entry.name), position);

        // Local names follow their sheets to the new positions; the source's own are re-created for the copy.
        // A copy put after the last sheet moves no other sheet, so only the source's names are looked at.
        std::vector<DefinedName>& names = impl.book->Names();
        const bool atEnd = position == static_cast<int>(sheets.size()) - 1;
        if (!atEnd || !impl.localNamesIndexed) {
            impl.localNames.clear();
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i].localSheetId) {
                    if (!atEnd && *names[i].localSheetId >= position) {
                        ++*names[i].localSheetId;
                    }
                    impl.localNames[*names[i].localSheetId].push_back(i);
                }
            }
            impl.localNamesIndexed = true;
        }
        const int movedSource = source >= position ? source + 1 : source;
        std::vector<DefinedName> copies;
        if (const auto own = impl.localNames.find(movedSource); own != impl.localNames.end()) {
            for (const std::size_t index : own->second) {
                DefinedName copy = names[index];
                copy.localSheetId = position;
                copy.formula = ReplaceSheetReferences(copy.formula, fromEntry.name, entry.name);
                copies.push_back(std::move(copy));
            }
        }
        for (DefinedName& copy : copies) {
            names.push_back(std::move(copy));
            impl.localNames[position].push_back(names.size() - 1);
            if (impl.namesIndexed) {
                impl.IndexName(names.size() - 1);
            }
        }
        if (auto status = SelectSheet(position); !status) {
            return status.GetError();
        }
        return position;
    });
}

Status Workbook::SelectSheet(int index)
{
    return Guarded([&]() -> Status {
        if (auto status = m_impl->CheckSheet(index); !status) {
            return status;
        }
        m_impl->changed = true;
        // Only the sheets that are selected need deselecting, so selecting stays cheap in a long workbook.
        Worksheet* target = m_impl->slots[static_cast<std::size_t>(index)].sheet.get();
        for (Worksheet* sheet : m_impl->selectedSheets) {
            if (sheet != target) {
                sheet->SetTabSelected(false);
            }
        }
        m_impl->selectedSheets.clear();
        if (target != nullptr) {
            target->SetTabSelected(true);
            m_impl->selectedSheets.push_back(target);
        }
        m_impl->book->SetActiveTab(index);
        return {};
    });
}

int Workbook::ActiveSheet() const
{
    return std::clamp(m_impl->book->ActiveTab(), 0, SheetCount() - 1);
}

Status Workbook::SetActiveCell(int sheet, int row, int column)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckCell(row, column); !status) {
            return status;
        }
        m_impl->changed = true;
        target.Value()->SetActiveCell(row, column);
        return {};
    });
}

Status Workbook::SetCellText(int sheet, int row, int column, std::string_view text)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckCell(row, column); !status) {
            return status;
        }
        m_impl->valuesChanged = true;
        m_impl->changed = true;
        if (text.empty()) {
            target.Value()->ClearContents(CellRange{row, column, row, column});
            return {};
        }
        target.Value()->SetSharedString(row, column, m_impl->Strings().Add(text));
        return {};
    });
}

Result<std::string> Workbook::CellText(int sheet, int row, int column) const
{
    return Guarded([&]() -> Result<std::string> {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckCell(row, column); !status) {
            return status.GetError();
        }
        const Cell* cell = target.Value()->FindCell(row, column);
        return cell == nullptr ? std::string() : m_impl->CellDisplayText(*cell);
    });
}

Result<int> Workbook::CellStyle(int sheet, int row, int column) const
{
    return Guarded([&]() -> Result<int> {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckCell(row, column); !status) {
            return status.GetError();
        }
        const Cell* cell = target.Value()->FindCell(row, column);
        return cell != nullptr ? cell->style : target.Value()->DefaultStyle(row, column);
    });
}

Status Workbook::CopyRowFormats(int sheet, int sourceRow, int firstRow, int lastRow)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckRange(CellRange{std::min(sourceRow, firstRow), 1, lastRow, 1}); !status) {
            return status;
        }
        if (firstRow > lastRow || sourceRow < 1) {
            return InvalidArgument("The rows " + std::to_string(firstRow) + " to " + std::to_string(lastRow) +
                                   " are not a range.");
        }
        const Cell* last = nullptr;
        for (const Row& row : target.Value()->Rows()) {
            if (row.number == sourceRow && !row.cells.empty()) {
                last = &row.cells.back();
            }
        }
        const std::int64_t width = last != nullptr ? static_cast<std::int64_t>(last->column) : 1;
        if (width * (static_cast<std::int64_t>(lastRow) - firstRow + 1) > kMaxCellsPerFormat) {
            return InvalidArgument("Formats cannot be copied onto so many cells at once.");
        }
        m_impl->changed = true;
        target.Value()->CopyRowFormats(sourceRow, firstRow, lastRow);
        return {};
    });
}

Status Workbook::ClearContents(int sheet, const CellRange& range)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckRange(range); !status) {
            return status;
        }
        target.Value()->ClearContents(range);
        m_impl->valuesChanged = true;
        m_impl->changed = true;
        return {};
    });
}

Status Workbook::SetBottomBorder(int sheet, const CellRange& range, BorderWeight weight)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (auto status = m_impl->CheckRange(range); !status) {
            return status;
        }
        const std::int64_t cells = (static_cast<std::int64_t>(range.lastRow) - range.firstRow + 1) *
                                   (static_cast<std::int64_t>(range.lastColumn) - range.firstColumn + 1);
        if (cells > kMaxCellsPerFormat) {
            return InvalidArgument("A border cannot be set on so many cells at once.");
        }
        auto styles = m_impl->StylesPart();
        if (!styles) {
            return styles.GetError();
        }
        m_impl->changed = true;
        Worksheet& worksheet = *target.Value();
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                const Cell* cell = worksheet.FindCell(row, column);
                const int style = cell != nullptr ? cell->style : worksheet.DefaultStyle(row, column);
                worksheet.SetStyle(row, column, styles.Value()->WithBottomBorder(style, weight));
            }
        }
        return {};
    });
}

Status Workbook::AddRowBreak(int sheet, int row)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        if (row < 2 || row > kMaxRows) {
            return InvalidArgument("A page break cannot be put above row " + std::to_string(row) + ".");
        }
        m_impl->changed = true;
        target.Value()->AddRowBreak(row);
        return {};
    });
}

Status Workbook::FitColumnWidths(int sheet)
{
    return Guarded([&]() -> Status {
        auto target = m_impl->WorksheetAt(sheet);
        if (!target) {
            return target.GetError();
        }
        std::map<int, std::size_t> longest;
        for (const Row& row : target.Value()->Rows()) {
            for (const Cell& cell : row.cells) {
                const std::string text = m_impl->CellDisplayText(cell);
                std::size_t widest = 0;
                std::size_t start = 0;
                while (start <= text.size()) {
                    const auto end = text.find('\n', start);
                    widest = std::max(widest, CountCodePoints(std::string_view(text).substr(
                                                  start, end == std::string::npos ? std::string::npos : end - start)));
                    if (end == std::string::npos) {
                        break;
                    }
                    start = end + 1;
                }
                if (widest > 0) {
                    std::size_t& column = longest[cell.column];
                    column = std::max(column, widest);
                }
            }
        }
        m_impl->changed = true;
        for (const auto& [column, characters] : longest) {
            target.Value()->SetColumnWidth(column,
                                           std::min(kMaxColumnWidth, static_cast<double>(characters) + kWidthPadding));
        }
        return {};
    });
}

Status Workbook::SaveAs(const std::filesystem::path& path, const SaveOptions& options)
{
    return Guarded([&]() -> Status {
        Impl& impl = *m_impl;
        const auto kind = KindForPath(path);
        if (!kind) {
            return Error{ErrorKind::Unsupported, "The workbook cannot be saved as " +
                                                     Quote(platform::PathToUtf8(path.filename())) +
                                                     ": the name must end in .xlsx, .xlsm, .xltx or .xltm."};
        }
        if (impl.readOnly && !impl.path.empty() && IsSameFile(path, impl.path)) {
            return Error{ErrorKind::ReadOnly, "The workbook " + Quote(platform::PathToUtf8(impl.path.filename())) +
                                                  " was opened read-only and cannot be saved over itself."};
        }
        if (auto status = impl.PrepareSave(*kind, options); !status) {
            return status;
        }
        auto bytes = impl.BuildPackage();
        if (!bytes) {
            return bytes.GetError();
        }
        if (auto status = WriteFileAtomically(path, bytes.Value()); !status) {
            return status;
        }
        impl.path = path;
        impl.kind = *kind;
        impl.readOnly = false;
        impl.changed = false;
        impl.display = platform::PathToUtf8(path.filename());
        return {};
    });
}

Status Workbook::Save(const SaveOptions& options)
{
    return Guarded([&]() -> Status {
        if (m_impl->path.empty()) {
            return Error{ErrorKind::Unsupported, "The workbook has no file yet; it must be saved under a name first."};
        }
        return SaveAs(m_impl->path, options);
    });
}

WorkbookInfo Workbook::Info() const
{
    WorkbookInfo info;
    try {
        info.kind = m_impl->kind;
        for (int i = 0; i < SheetCount(); ++i) {
            info.sheets.push_back(m_impl->DescribeSheet(i));
        }
        for (const DefinedName& name : m_impl->book->Names()) {
            DefinedNameInfo item;
            item.name = name.name;
            item.localSheetId = name.localSheetId;
            item.formula = name.formula;
            for (const auto& [key, value] : name.attributes) {
                if (key == "hidden") {
                    item.hidden = value == "1" || value == "true";
                }
            }
            info.definedNames.push_back(std::move(item));
        }
        info.hasMacros = m_impl->WorkbookRels().FindByType(rel_type::kVbaProject) != nullptr;
    } catch (const std::exception&) {
        info.complete = false;  // what could be gathered is still shown
    }
    return info;
}

}  // namespace fyllark::workbook
