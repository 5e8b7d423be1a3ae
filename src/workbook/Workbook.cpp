/*
 * Implements the workbook's public operations on top of Impl, which holds the package's parts, the
 * parsed workbook part and one slot per sheet. Load fills that state and empties a stored part
 * once a parsed form has taken its place. A worksheet is live, being deflated in the background,
 * or held compressed: LiveSheet brings it back on demand, and HoldFinishedSheets puts surplus
 * copies away after a copy. Slots run parallel to the workbook part's sheet list, while the
 * holding queues refer to slots by id. Operations that can report an error run inside Guarded.
 */
#include "workbook/Workbook.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "workbook/CellAddress.h"
#include "workbook/ContentTypes.h"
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
#include "workbook/WorkbookImpl.h"
#include "workbook/WorkbookPart.h"
#include "workbook/WorkbookSave.h"
#include "workbook/Worksheet.h"
#include "workbook/XmlPart.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

namespace {

// Formatting that creates cells is bounded, so that a mistaken range cannot fill the memory.
constexpr std::int64_t kMaxCellsPerFormat = std::int64_t{1} << 22;
// Column width estimate: characters plus the cell padding, within what a column may be.
constexpr double kWidthPadding = 1.7;
constexpr double kMaxColumnWidth = 255.0;

// Load refuses a package whose main part gives no kind here, so another sort of Office document
// ends as Unsupported.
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

// Either sign is enough, the extension or a content type that ends in "xml", so an XML part under
// an unusual extension is still checked by Load. The extension is compared in the upper case that
// PartKey gives.
bool IsXmlPart(std::string_view name, std::string_view type)
{
    const std::string extension = PartKey(ExtensionOf(name));
    return extension == "XML" || extension == "RELS" || extension == "VML" ||
           (type.size() >= 3 && type.substr(type.size() - 3) == "xml");
}

// A part in a worksheets folder: "xl/worksheets/sheet12.xml".
bool IsWorksheetPartName(std::string_view name)
{
    // This is a guess from the name, made before relationships are known, and it decides which
    // entries stay deflated. Load does not depend on it being right: a deferred part that no sheet
    // takes is inflated at the end.
    const std::string key = PartKey(name);
    return key.size() > 4 && key.ends_with(".XML") && key.find("WORKSHEETS/") != std::string::npos &&
           key.find("/_RELS/") == std::string::npos;
}

// Memory running out is the one failure that arrives as an exception; it is turned into an error here.
Error OutOfMemory()
{
    return Error{ErrorKind::OutOfMemory, "Minnet räcker inte till den här arbetsboken."};
}

// Runs one operation of the engine so that no exception leaves it: running out of memory, or a fault in
// the engine itself (a part it misread), becomes an error the caller can report.
template <typename Operation>
auto Guarded(Operation operation) -> decltype(operation())
{
    // Both handlers return an Error, so the operation's return type must be constructible from
    // one; this is why the lambdas spell out Status or Result. Changes made before the exception
    // are not rolled back.
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stand first to keep its own
        // error kind.
        return OutOfMemory();
    } catch (const std::exception& fault) {
        return Error{ErrorKind::Corrupt, std::string("Arbetsboken kunde inte behandlas (") + fault.what() + ")."};
    }
}

Error InvalidArgument(const std::string& message)
{
    return Error{ErrorKind::InvalidArgument, message};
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
    // Letter case does not matter: "BOK.XLSM" gives Xlsm. SaveAs takes the kind to write from
    // here, and a path without a match is refused there.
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

// The order is fixed by what each step needs: content types tell which parts are XML, the package
// relationships lead to the workbook part, and its relationships lead to strings, sheets and
// styles. Without a reader, as in OpenText, nothing is deferred. After an error the Impl is only
// partly filled and must be discarded, as the callers here do.
Status Workbook::Impl::Load(std::vector<ZipEntry> entries, ZipReader* reader)
{
    const auto missing = [&](const std::string& why) {
        return Error{ErrorKind::MissingPart, Quote(display) + " kan inte öppnas som arbetsbok: " + why};
    };
    const auto prefixed = [&](const Error& error) {
        return Error{error.kind, Quote(display) + " kan inte öppnas som arbetsbok: " + error.message};
    };
    std::unordered_map<std::string, ZipEntry> deferred;  // by PartKey
    PartStore::SeenBytes seen;                           // the pages of a generated workbook repeat their parts
    for (ZipEntry& entry : entries) {
        parts.SetSharing(entry.name, std::move(entry.data), seen);
        if (entry.deferred && reader != nullptr) {
            std::string key = PartKey(entry.name);
            deferred.emplace(std::move(key), std::move(entry));
        }
    }
    // The emptied entries are released before parsing begins to take memory of its own.
    entries.clear();
    entries.shrink_to_fit();
    // A deferred part's data, taken out of the archive (and no longer deferred).
    const auto inflate = [&](std::string_view partName, std::string& data) -> Status {
        // A part that is not deferred leaves data untouched and succeeds; the sheet loop takes an
        // empty result as the sign to read the part from the store.
        const auto found = deferred.find(PartKey(partName));
        if (found == deferred.end()) {
            return {};
        }
        auto inflated = reader->Inflate(found->second);
        // Taken off the list so that the pass over the leftovers does not inflate the same part
        // again.
        deferred.erase(found);
        if (!inflated) {
            return inflated.GetError();
        }
        data = std::move(inflated).Value();
        // The type lookup needs contentTypes, so this lambda must not be called before the content
        // types have been parsed.
        if (IsXmlPart(partName, contentTypes.TypeOf(partName))) {
            return CheckXmlSafe(data, partName);
        }
        return {};
    };
    const std::string* types = parts.Data(kContentTypesPart);
    if (types == nullptr) {
        return missing("den saknar [Content_Types].xml, som varje Office Open XML-paket har.");
    }
    auto parsedTypes = ContentTypes::Parse(*types);
    if (!parsedTypes) {
        return prefixed(parsedTypes.GetError());
    }
    contentTypes = std::move(parsedTypes).Value();

    // Every XML part is checked before anything is parsed, so a hostile part is refused however it is reached.
    // Deferred parts are checked as they are inflated.
    for (const PartStore::Part& part : parts.Parts()) {
        if (deferred.count(PartKey(part.name)) == 0 && IsXmlPart(part.name, contentTypes.TypeOf(part.name))) {
            if (auto status = CheckXmlSafe(part.Data(), part.name); !status) {
                return prefixed(status.GetError());
            }
        }
    }

    // The empty part name stands for the package itself, whose relationships lead to the workbook
    // part.
    auto rootRels = Rels("", false);
    if (!rootRels) {
        return prefixed(rootRels.GetError());
    }
    const Relationship* office = rootRels.Value() ? rootRels.Value()->FindByType(rel_type::kOfficeDocument) : nullptr;
    if (office == nullptr) {
        return missing("dess paketrelationer anger ingen arbetsboksdel.");
    }
    workbookPartName = parts.NameOf(ResolveTarget("", office->target));
    const std::string* workbookBytes = parts.Data(workbookPartName);
    if (workbookBytes == nullptr) {
        return missing("arbetsboksdelen " + Quote(workbookPartName) + " saknas.");
    }
    const std::string type = contentTypes.TypeOf(workbookPartName);
    // The content type decides the kind, whatever the file is called: a macro workbook renamed to
    // .xlsx is still opened as Xlsm.
    const auto workbookKind = KindOfContentType(type);
    if (!workbookKind) {
        return Error{ErrorKind::Unsupported,
                     Quote(display) + " är ingen kalkylarbetsbok (dess huvuddel är av typen " + Quote(type) + ")."};
    }
    kind = *workbookKind;
    auto parsedBook = WorkbookPart::Parse(*workbookBytes, workbookPartName);
    if (!parsedBook) {
        return prefixed(parsedBook.GetError());
    }
    book = std::move(parsedBook).Value();
    // workbookBytes points into the store, so the part is emptied only after the parser is done
    // with it.
    parts.Set(workbookPartName, {});  // written from the parsed part
    auto bookRels = Rels(workbookPartName, false);
    if (!bookRels) {
        return prefixed(bookRels.GetError());
    }
    // Rels succeeds with a null pointer when the part has no relationships, which is a separate
    // case from the error above.
    if (bookRels.Value() == nullptr) {
        return missing("arbetsboksdelen har inga relationer, så dess blad kan inte hittas.");
    }
    // This reference is used throughout the sheet loop, where Rels adds an entry for one sheet
    // after another. It therefore relies on rels keeping earlier entries in place as it grows.
    const Relationships& workbookRels = *bookRels.Value();

    // The shared strings are parsed as a whole document; that is done before the sheets, while the workbook
    // holds little besides, so that the document's nodes do not add to the peak of a workbook of many sheets.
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
            return missing("delen med delade strängar " + Quote(stringsPart) + " saknas.");
        }
    }

    Worksheet::FrameCache frames;
    std::unordered_set<std::string> sheetParts;
    // One slot is appended per entry, in order, so slots[i] and book->Sheets()[i] describe the
    // same sheet. Code that inserts a sheet has to keep the two in step.
    for (const SheetEntry& entry : book->Sheets()) {
        const Relationship* rel = workbookRels.Find(entry.relId);
        if (rel == nullptr) {
            return missing("bladet " + Quote(entry.name) + " har ingen relation " + Quote(entry.relId) + ".");
        }
        Slot slot;
        slot.partName = parts.NameOf(ResolveTarget(workbookPartName, rel->target));
        if (!parts.Has(slot.partName)) {
            return missing("bladet " + Quote(entry.name) + " anger delen " + Quote(slot.partName) +
                           ", som paketet inte har.");
        }
        // The inflated text lives for one turn of the loop, so the XML of deferred worksheets is
        // held one sheet at a time.
        std::string inflated;
        if (auto status = inflate(slot.partName, inflated); !status) {
            return prefixed(status.GetError());
        }
        const bool wasDeferred = !inflated.empty();
        const std::string* bytes = wasDeferred ? &inflated : parts.Data(slot.partName);
        // This has to be tested before parsing: the first sheet has already emptied the stored
        // part, so a second one would read nothing, and both would later stand for the same part.
        if (!sheetParts.insert(PartKey(slot.partName)).second) {
            return Error{ErrorKind::Corrupt, Quote(display) + " kan inte öppnas som arbetsbok: två blad anger delen " +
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
            // The sheet's relationships are parsed here because DescribeSheet looks only among the
            // parsed ones and would otherwise find neither drawings nor tables.
            if (auto sheetRels = Rels(slot.partName, false); !sheetRels) {
                return prefixed(sheetRels.GetError());
            }
        } else if (wasDeferred) {
            // A sheet that is no worksheet keeps its bytes in the store, and its slot is left
            // without a Worksheet.
            parts.Set(slot.partName, std::move(inflated));
        }
        NumberSlot(slot, false);
        // The position given is the number of slots so far, so the key must be added before the
        // slot is pushed. Keys are upper case, which makes "Blad1" and "BLAD1" collide and the
        // file be refused.
        if (!sheetsByKey.Add(platform::ToUpper(entry.name), static_cast<int>(slots.size()), book->Sheets())) {
            return Error{ErrorKind::Corrupt,
                         Quote(display) + " kan inte öppnas som arbetsbok: två blad heter " + Quote(entry.name) + "."};
        }
        slots.push_back(std::move(slot));
    }

    if (const Relationship* rel = workbookRels.FindByType(rel_type::kStyles)) {
        stylesPart = parts.NameOf(ResolveTarget(workbookPartName, rel->target));
    }
    // Deferred parts no sheet took are kept as they are.
    std::vector<std::string> leftovers;
    // The names are collected first because setting a part while walking Parts() would change the
    // collection under the loop.
    for (const PartStore::Part& part : parts.Parts()) {
        if (deferred.count(PartKey(part.name)) != 0) {
            leftovers.emplace_back(part.name);
        }
    }
    for (const std::string& name : leftovers) {
        std::string data;
        if (auto status = inflate(name, data); !status) {
            return prefixed(status.GetError());
        }
        parts.Set(name, std::move(data));
    }
    // The names of the parts copies add are held once for the three.
    contentTypes.HoldNamesIn(parts.Names());
    rels.HoldNamesIn(parts.Names());
    savedSheetNames = SheetNames();
    return {};
}

// The slot must already be in place when this is called. With 5 slots, a sheet at position 4 is
// the last and shifts nothing; one at position 2 first moves the indexed positions behind it and
// then gets its own key.
void Workbook::Impl::InsertSheetKey(const std::string& key, int position)
{
    // A sheet put after the last one moves no other.
    if (position + 1 < static_cast<int>(slots.size())) {
        sheetsByKey.Inserted(position);
    }
    sheetsByKey.Add(key, position, book->Sheets());
}

void Workbook::Impl::IndexName(std::size_t index)
{
    std::vector<std::string> keys;
    for (const std::string& sheet : ReferencedSheets(book->Names()[index].formula)) {
        keys.push_back(platform::ToUpper(sheet));
    }
    // Sorting brings equal keys together for unique. A formula that mentions Sheet1 and SHEET1 is
    // thus indexed once under that name, and RenameSheet does not meet it twice for the same key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& key : keys) {
        namesBySheet.emplace(SheetKeyHash(key), index);
    }
}

// Looks among the parsed relationships first, then parses the stored part, and only then creates
// an empty set if asked to. Success with a null pointer means that there are none and create was
// false, so callers that pass false must test for it.
Result<Relationships*> Workbook::Impl::Rels(std::string_view partName, bool create)
{
    const std::string relsName = RelsPartName(partName);
    if (Relationships* found = rels.Find(relsName)) {
        return found;
    }
    const std::string* bytes = parts.Data(relsName);
    if (bytes == nullptr) {
        if (!create) {
            return static_cast<Relationships*>(nullptr);
        }
        auto fresh = Relationships::Parse(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>", relsName);
        // The empty entry reserves the part's place in the store, and the default type declares
        // .rels parts for a package that had none.
        parts.Set(relsName, {});
        contentTypes.EnsureDefault("rels", content_type::kRelationships);
        return &rels.Set(relsName, std::move(fresh).Value());
    }
    auto parsed = Relationships::Parse(*bytes, relsName);
    if (!parsed) {
        return parsed.GetError();
    }
    parts.Set(relsName, {});  // written from the parsed part
    return &rels.Set(relsName, std::move(parsed).Value());
}

Status Workbook::Impl::CheckSheet(int index) const
{
    // Indexes count from 0 but messages from 1: index 3 in a workbook of three sheets is reported
    // as sheet number 4.
    if (index < 0 || index >= static_cast<int>(slots.size())) {
        return InvalidArgument("Det finns inget blad nummer " + std::to_string(index + 1) + "; arbetsboken har " +
                               std::to_string(slots.size()) + ".");
    }
    return {};
}

// Returns the sheet in its live form, whichever form it is in now. It is const because reading
// also has to bring a held sheet back; what changes is where the sheet is kept, not what it
// contains. The slot gives up its held form only after the new one is complete, so a failed read
// or parse leaves the held part in place.
Result<Worksheet*> Workbook::Impl::LiveSheet(std::size_t index) const
{
    const Slot& slot = slots[index];
    if (!slot.IsWorksheet()) {
        return InvalidArgument("Bladet " + SheetDisplay(static_cast<int>(index)) +
                               " är inget kalkylblad och har inga celler.");
    }
    if (slot.held) {
        // The Worksheet object still exists while its part is being written, so no parsing is
        // needed. The job must have finished before the sheet is handed out, since the caller may
        // change what the job is reading.
        if (slot.held->making) {
            // Still being made: the sheet itself comes back.
            if (auto part = slot.held->pending->Wait(); !part) {
                return part.GetError();
            }
            slot.sheet = std::move(slot.held->making);
            slot.held.reset();
            // Once live again, the sheet is a candidate for holding the next time
            // HoldFinishedSheets runs.
            holdable.push_back(slot.id);
            slot.lastUse = ++useClock;
            return slot.sheet.get();
        }
        auto part = HeldPart(*slot.held);
        if (!part) {
            return part.GetError();
        }
        // A store set in held->stored means that the spool has the bytes. They are then read into
        // readBack, which is declared out here so that it outlives the call to Inflate.
        const bool spooled = slot.held->stored.store != nullptr;
        std::optional<DeflatedPart> readBack;
        if (spooled) {
            auto read = spool.Read(*part.Value(), slot.held->stored);
            if (!read) {
                return read.GetError();
            }
            readBack = std::move(read).Value();
        }
        auto text = Inflate(spooled ? *readBack : *part.Value());
        if (!text) {
            return text.GetError();
        }
        auto parsed = Worksheet::Parse(text.Value(), slot.partName);
        if (!parsed) {
            return parsed.GetError();
        }
        slot.sheet = std::move(parsed).Value();
        // Bytes kept in memory are given back to the spool's account. This has to precede the
        // reset below, which destroys the part whose size is read here.
        if (!spooled) {
            spool.Forget(part.Value()->bytes.size());
        }
        slot.held.reset();
        holdable.push_back(slot.id);
    }
    // The rising use number is what HoldFinishedSheets sorts by, so this call also makes the sheet
    // less likely to be put away next.
    slot.lastUse = ++useClock;
    return slot.sheet.get();
}

Result<Worksheet*> Workbook::Impl::WorksheetAt(int index)
{
    if (auto status = CheckSheet(index); !status) {
        return status.GetError();
    }
    auto sheet = LiveSheet(static_cast<std::size_t>(index));
    if (sheet) {
        // Going through this overload counts as a write, whether or not the caller then changes
        // anything.
        slots[static_cast<std::size_t>(index)].lastWrite = ++writeClock;  // a sheet open to changes
    }
    return sheet;
}

Result<const Worksheet*> Workbook::Impl::WorksheetAt(int index) const
{
    if (auto status = CheckSheet(index); !status) {
        return status.GetError();
    }
    auto sheet = LiveSheet(static_cast<std::size_t>(index));
    if (!sheet) {
        return sheet.GetError();
    }
    return sheet.Value();
}

// Ids come from a counter and are not reused, so they still find a slot after insertions have
// moved it. The queues store them for that reason. Load passes false for copy, so sheets read from
// the file do not become candidates for holding.
void Workbook::Impl::NumberSlot(Slot& slot, bool copy)
{
    slot.id = nextSlotId++;
    slot.lastUse = ++useClock;
    slot.lastWrite = ++writeClock;
    if (copy) {
        holdable.push_back(slot.id);
    }
}

std::string Workbook::Impl::SheetPart(const Worksheet& sheet) const
{
    return sheet.Serialize();
}

// Puts a live sheet away: its formula results are brought up to date, what later code needs
// without parsing is noted, and writing and compressing the part is left to the deflater. The slot
// must be an element of slots, because its index is computed from its address. Success means that
// the job has been handed in, not that it is done; its errors surface in HeldPart or LiveSheet.
Status Workbook::Impl::Hold(Slot& slot)
{
    Worksheet& sheet = *slot.sheet;
    // As the next save would have it (a copy has changed the values): computed here, on the generating thread,
    // since the part is made on another while the other sheets go on changing.
    std::vector<std::string> readFrom = StoreSheetFormulaResults(*this, static_cast<std::size_t>(&slot - slots.data()));
    sheet.PrepareSerialize();
    if (!deflater) {
        deflater = std::make_unique<BackgroundDeflater>();
    }
    auto held = std::make_unique<HeldSheet>();
    // These facts are kept beside the part because asking the sheet for them later would mean
    // inflating and parsing it again.
    held->sharedStringCells = sheet.SharedStringCells();
    held->referencedSheets = std::move(readFrom);
    // Writes take a higher number than this one, so a sheet whose lastWrite exceeds heldAt was
    // opened to changes after these values were computed.
    held->heldAt = writeClock;
    // Room is made before the job starts, so that the push_back at the end cannot throw once the
    // sheet has left the slot. The capacity goes from 0 to 16, then to 32, 64 and so on.
    if (inFlight.size() == inFlight.capacity()) {
        inFlight.reserve(std::max<std::size_t>(16, 2 * inFlight.capacity()));
    }
    // The slot keeps the sheet until the part is on its way: memory running out before that loses nothing.
    const Worksheet* making = &sheet;
    // Pages copied from one sheet begin alike up to their cells, and end alike after them.
    held->pending = deflater->Deflate([this, making]() { return SheetPart(*making); }, "<sheetData>", "</sheetData>");
    // Ownership moves but the object stays at the address the job has captured. It has to live
    // until the job is finished, which is why it is kept in the HeldSheet instead of being dropped
    // here.
    held->making = std::move(slot.sheet);
    slot.held = std::move(held);
    inFlight.push_back(slot.id);
    return {};
}

// The first call collects the job's result, and later calls return the part already collected. The
// bytes may by then be in the spool, so a caller that needs them must look at held.stored first,
// as LiveSheet does.
Result<const DeflatedPart*> Workbook::Impl::HeldPart(HeldSheet& held) const
{
    if (held.pending) {
        auto part = held.pending->Take();
        if (!part) {
            return part.GetError();
        }
        held.part = std::move(part).Value();
        held.pending.reset();
        // The sheet is freed only after Take, since the job reads from it until then.
        held.making.reset();
        // From here on held.stored tells whether the bytes went to the spool or stayed in memory.
        spool.Keep(held.part, held.stored);
    }
    return &held.part;
}

// Collects finished parts from the front of the queue, which frees their sheets. With wait false
// it stops at the first unfinished one; with wait true it goes through the whole queue.
Status Workbook::Impl::FinishHolding(bool wait) const
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < inFlight.size(); ++k) {
        const std::uint64_t id = inFlight[k];
        const Slot* slot = nullptr;
        // Searched from the end, where recently generated copies usually stand. The queue holds
        // ids because positions may have changed since the sheet was handed in.
        for (std::size_t i = slots.size(); i-- > 0;) {
            if (slots[i].id == id) {
                slot = &slots[i];
                break;
            }
        }
        // The sheet has gone, was brought back by LiveSheet or has already been collected: its id
        // is simply dropped from the queue.
        if (slot == nullptr || !slot->held || !slot->held->making) {
            continue;
        }
        if (!wait && !slot->held->pending->Finished()) {
            // Parts are finished about in the order they were handed in: the rest are looked at next time,
            // not each of them now (with one core many may be waiting).
            kept = static_cast<std::size_t>(std::move(inFlight.begin() + static_cast<std::ptrdiff_t>(k), inFlight.end(),
                                                      inFlight.begin() + static_cast<std::ptrdiff_t>(kept)) -
                                            inFlight.begin());
            break;
        }
        if (auto part = HeldPart(*slot->held); !part) {
            // The ids before the failing one are done with and leave the queue; the failing one
            // stays at the front.
            inFlight.erase(inFlight.begin(), inFlight.begin() + static_cast<std::ptrdiff_t>(k));
            return part.GetError();
        }
    }
    // After a full pass kept is 0 and the queue becomes empty. If the loop stopped at k = 2 of 5
    // ids, the last 3 were moved to the front and kept is 3.
    inFlight.resize(kept);
    return {};
}

// First frees the sheets whose parts are ready, then hands surplus live copies to Hold. The sheets
// to stay live are those used most recently, up to liveCopies of them.
Status Workbook::Impl::HoldFinishedSheets()
{
    if (auto status = FinishHolding(false); !status) {
        return status;
    }
    // A negative liveCopies turns holding off. Up to that number of candidates there is nothing to
    // put away, and the search below is skipped.
    if (liveCopies < 0 || holdable.size() <= static_cast<std::size_t>(liveCopies)) {
        return {};
    }
    // The live copies are found from the last sheet back: generated pages are added at the end.
    std::unordered_set<std::uint64_t> wanted(holdable.begin(), holdable.end());
    std::vector<std::pair<std::uint64_t, std::size_t>> live;  // last use, slot
    // The search ends as soon as all candidates are found. An id whose sheet is gone or not live
    // makes it run through to the first slot.
    for (std::size_t i = slots.size(); i-- > 0 && live.size() < wanted.size();) {
        if (wanted.count(slots[i].id) != 0 && slots[i].sheet) {
            live.emplace_back(slots[i].lastUse, i);
        }
    }
    // With liveCopies 2 and last uses 9, 4 and 7, the order becomes 9, 7, 4: the first two stay
    // live and the third is held.
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The list is rebuilt from the sheets that stay live, which also removes ids that no longer
    // lead to one.
    holdable.clear();
    for (std::size_t k = 0; k < live.size(); ++k) {
        Slot& slot = slots[live[k].second];
        // A selected sheet stays live even beyond the limit, because selectedSheets holds a plain
        // pointer to it that would dangle once the sheet is freed.
        if (k < static_cast<std::size_t>(liveCopies) || slot.sheet->IsTabSelected()) {
            holdable.push_back(slot.id);
        } else if (auto status = Hold(slot); !status) {
            return status;
        }
    }
    return {};
}

Status Workbook::Impl::CheckCell(int row, int column) const
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
        return InvalidArgument("Cellen på rad " + std::to_string(row) + ", kolumn " + std::to_string(column) +
                               " ligger utanför bladet.");
    }
    return {};
}

Status Workbook::Impl::CheckRange(const CellRange& range) const
{
    // Both corners are tested before their order, so a coordinate outside the sheet is reported as
    // such and not as an empty range. A single cell, with equal corners, is a valid range.
    if (auto status = CheckCell(range.firstRow, range.firstColumn); !status) {
        return status;
    }
    if (auto status = CheckCell(range.lastRow, range.lastColumn); !status) {
        return status;
    }
    if (range.firstRow > range.lastRow || range.firstColumn > range.lastColumn) {
        return InvalidArgument("Området " + RangeName(range) + " är tomt.");
    }
    return {};
}

// A workbook without shared strings gets its table at first need. Part, content type and
// relationship are added together, since the package is consistent only with all three.
SharedStrings& Workbook::Impl::Strings()
{
    if (!strings) {
        strings = std::make_unique<SharedStrings>();
        const std::string folder(FolderOf(workbookPartName));
        // A part that already has the usual name is not the strings part, as Load would have found
        // it through its relationship. It is left alone and a free name is used.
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
    // Two cases meet here: the workbook has no styles relationship, or it has one whose part is
    // missing. In the second case the name from the relationship is normally kept and the new part
    // takes that place.
    if (stylesPart.empty() || parts.Data(stylesPart) == nullptr) {
        // A relationship to a part that is missing, under a name that no zip entry can carry (not
        // UTF-8, control characters, ...): the new part gets a name of our own and the relationship
        // follows it.
        if (!stylesPart.empty() && (!platform::IsValidUtf8(stylesPart) || !UnsafeEntryReason(stylesPart).empty())) {
            stylesPart = parts.NewName(std::string(FolderOf(workbookPartName)) + "styles", ".xml");
            WorkbookRels().SetTargetOfType(rel_type::kStyles, RelativeTarget(workbookPartName, stylesPart));
        }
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
    // Emptied only after a successful parse, so a styles part that cannot be read keeps its
    // original bytes in the store.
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

std::string Workbook::Impl::CellDisplayText(const Cell& cell) const
{
    if (cell.type == CellType::SharedString) {
        int index = cell.sharedString;
        // A negative index means that the number has not been taken out of the cell's stored value
        // yet, so it is read from there.
        if (index < 0) {
            const std::string value = Worksheet::StoredValue(cell);
            std::from_chars(value.data(), value.data() + value.size(), index);
        }
        return strings ? std::string(strings->Text(index)) : std::string();
    }
    return Worksheet::StoredValue(cell);
}

// Fills in what it can find and returns early otherwise: a sheet that is no worksheet, or one that
// cannot be brought back, gets its name, part name and state only. The index must already be
// valid. A held worksheet is read back into memory for this.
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
    if (!slot.IsWorksheet()) {
        return info;
    }
    auto live = LiveSheet(static_cast<std::size_t>(index));
    if (!live) {
        return info;
    }
    const Worksheet* sheet = live.Value();
    info.selected = sheet->IsTabSelected();
    info.dimension = sheet->Dimension();
    info.usedRange = sheet->UsedRange();
    info.cellCount = sheet->CellCount();
    info.mergedCells = sheet->MergedCells();
    info.rowBreaks = sheet->RowBreaks();
    info.columnBreaks = sheet->ColumnBreaks();
    info.headerFooter = sheet->HeaderFooter();
    const Relationships* sheetRels = rels.Find(RelsPartName(slot.partName));
    if (sheetRels == nullptr) {
        return info;
    }
    for (const std::string& id : sheet->RelationshipIds("drawing")) {
        const Relationship* rel = sheetRels->Find(id);
        // An id in the sheet without a matching relationship is skipped, so a damaged reference
        // does not hide the other drawings.
        if (rel == nullptr) {
            continue;
        }
        DrawingInfo drawing;
        const std::string drawingPart = parts.NameOf(ResolveTarget(slot.partName, rel->target));
        drawing.partName = AbsolutePartName(drawingPart);
        if (const std::string* bytes = parts.Data(drawingPart)) {
            drawing.anchorCount = CountAnchors(*bytes);
        }
        const Relationships* drawingRels = rels.Find(RelsPartName(drawingPart));
        const std::string* drawingRelsBytes = parts.Data(RelsPartName(drawingPart));
        // A drawing's relationships may be parsed already or still be bytes in the store. In the
        // second case they are parsed into this local, which keeps imageRels valid through the
        // loop below, and are not added to rels, because describing a sheet should leave the
        // package as it was.
        std::optional<Relationships> parsed;
        const Relationships* imageRels = nullptr;
        if (drawingRels != nullptr) {
            imageRels = drawingRels;
        } else if (drawingRelsBytes != nullptr) {
            if (auto result = Relationships::Parse(*drawingRelsBytes, RelsPartName(drawingPart))) {
                parsed = std::move(result).Value();
                imageRels = &*parsed;
            }
        }
        if (imageRels != nullptr) {
            for (const Relationship& image : imageRels->Items()) {
                // An external image is a link to something outside the package, so it has no part
                // name to list.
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
// These are defaulted here, where Impl is a complete type; the unique_ptr needs that to destroy
// it.
Workbook::Workbook(Workbook&& other) noexcept = default;
Workbook& Workbook::operator=(Workbook&& other) noexcept = default;
Workbook::~Workbook() = default;

namespace {

// Loads the package the reader has opened; sheets, most of a large workbook, stay deflated until each is parsed.
Result<std::unique_ptr<Workbook::Impl>> LoadPackage(std::unique_ptr<Workbook::Impl> impl, Result<ZipReader> reader)
{
    if (!reader) {
        return reader.GetError();
    }
    // Entries for which the predicate is true come back without their data and are inflated by
    // Load, which is why the reader has to stay alive until Load returns.
    auto entries = reader->ReadAll([](std::string_view name) { return IsWorksheetPartName(name); });
    if (!entries) {
        return entries.GetError();
    }
    if (auto status = impl->Load(std::move(entries).Value(), &reader.Value()); !status) {
        return status.GetError();
    }
    return impl;
}

std::unique_ptr<Workbook::Impl> NewImpl(const std::filesystem::path& sourcePath, const OpenOptions& options)
{
    auto impl = std::make_unique<Workbook::Impl>();
    impl->path = sourcePath;
    impl->readOnly = options.readOnly;
    impl->liveCopies = options.liveCopies;
    impl->spool =
        PartSpool(SpoolOptions{options.heldInMemory, options.spoolCreates, options.spoolWrites, options.spoolReads});
    impl->display = sourcePath.empty() ? std::string("arbetsboken") : platform::PathToUtf8(sourcePath.filename());
    return impl;
}

}  // namespace

Result<Workbook> Workbook::Open(const std::filesystem::path& path, const OpenOptions& options)
{
    return Guarded([&]() -> Result<Workbook> {
        if (auto status = CheckReadableFile(path, kMaxPackageFileSize); !status) {
            return status.GetError();
        }
        // Read from the file as the parts are needed: the archive's bytes are not held beside what it inflates to.
        auto impl = NewImpl(path, options);
        // Copied before impl is given away: the order in which the arguments below are evaluated
        // is not fixed, so reading impl->display among them could come after the move.
        const std::string display = impl->display;
        auto loaded = LoadPackage(std::move(impl), ZipReader::OpenFile(path, display));
        if (!loaded) {
            return loaded.GetError();
        }
        return Workbook(std::move(loaded).Value());
    });
}

Result<Workbook> Workbook::OpenBytes(std::string bytes, const std::filesystem::path& sourcePath,
                                     const OpenOptions& options)
{
    return Guarded([&]() -> Result<Workbook> {
        auto impl = NewImpl(sourcePath, options);
        const std::string display = impl->display;
        auto loaded = LoadPackage(std::move(impl), ZipReader::Open(bytes, display));
        if (!loaded) {
            return loaded.GetError();
        }
        return Workbook(std::move(loaded).Value());
    });
}

// Builds an empty package in memory and sends it through the same Load as a file, so that the
// workbook ends up with the same state, and then writes the fields into its one sheet. A failure
// on the way discards the whole workbook.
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
        // A count outside the sheet would otherwise go straight into the column range of the
        // sheet's markup.
        const int textColumns = std::clamp(options.textColumns, 0, kMaxColumns);
        if (auto status = impl->Load(EmptyWorkbookParts(
                SheetNameFromStem(platform::DecodeTextFile(platform::PathToUtf8(path.stem()))), textColumns));
            !status) {
            return status.GetError();
        }
        impl->changed = true;  // a new workbook
        Workbook workbook(std::move(impl));
        Impl& book = *workbook.m_impl;
        // The package has exactly one sheet, and no slot is added during the import, so this
        // reference stays valid throughout.
        Worksheet& sheet = *book.slots.front().sheet;
        const Status read =
            ForEachDelimitedLine(text, options, [&](int row, const std::vector<std::string_view>& fields) {
                for (std::size_t c = 0; c < fields.size(); ++c) {
                    const std::string_view field = fields[c];
                    // An empty field makes no cell, but its position still counts: "a;;b" split at
                    // ';' without merging fills columns 1 and 3.
                    if (field.empty()) {
                        continue;
                    }
                    const int column = static_cast<int>(c) + 1;
                    // With textColumns 2, the field "0042" is kept as text in column 2, zeros
                    // included, but in column 3 it is stored as a number.
                    if (column > textColumns && LooksNumeric(field)) {
                        Cell& cell = sheet.TouchCell(row, column);
                        cell.type = CellType::None;
                        // No escaping is needed, because LooksNumeric lets through only digits,
                        // signs, a point and an exponent letter.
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

bool Workbook::Changed() const
{
    return m_impl->changed;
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
        // Running out of memory gives the same empty name as an index outside the workbook;
        // callers cannot tell the two apart.
        return {};
    }
}

std::optional<int> Workbook::FindSheet(std::string_view name) const
{
    try {
        // Names are unique without regard to case, so the exact match, when there is one, is this one too.
        return m_impl->sheetsByKey.Find(platform::ToUpper(name), m_impl->book->Sheets());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

Status Workbook::RenameSheet(int index, std::string_view name)
{
    // All tests come before the first change, so a refused name leaves the workbook as it was.
    // After that the sheet gets its new name and key, and then the references in its own formulas
    // and in the defined names follow.
    return Guarded([&]() -> Status {
        if (auto status = m_impl->CheckSheet(index); !status) {
            return status;
        }
        // What a sheet name must be for the file to stay readable by every spreadsheet application.
        const auto refuse = [&](const std::string& why) {
            return InvalidArgument("Bladet kan inte heta " + Quote(name) + ": " + why);
        };
        if (name.empty()) {
            return refuse("ett bladnamn kan inte vara tomt.");
        }
        if (CountCodePoints(name) > kMaxSheetNameLength) {
            return refuse("ett bladnamn har högst 31 tecken.");
        }
        for (const char ch : name) {
            if (ch == ':' || ch == '\\' || ch == '/' || ch == '?' || ch == '*' || ch == '[' || ch == ']' ||
                static_cast<unsigned char>(ch) < 0x20) {
                return refuse("ett bladnamn kan inte innehålla : \\ / ? * [ ] eller styrtecken.");
            }
        }
        if (name.front() == '\'' || name.back() == '\'') {
            return refuse("ett bladnamn kan inte börja eller sluta med en apostrof.");
        }
        if (!platform::IsValidUtf8(name)) {
            return refuse("namnet är inte giltig text.");
        }
        SheetEntry& entry = m_impl->book->Sheets()[static_cast<std::size_t>(index)];
        const std::string oldName = entry.name;
        const std::string newKey = platform::ToUpper(name);
        const std::string oldKey = platform::ToUpper(oldName);
        // A change of letter case alone, such as "Blad1" to "BLAD1", leaves the key as it is. The
        // key is then found in the index, but it belongs to this very sheet.
        if (newKey != oldKey && m_impl->sheetsByKey.Has(newKey, m_impl->book->Sheets())) {
            return refuse("ett annat blad har det namnet.");
        }
        m_impl->changed = true;
        // The index is handed the sheet list, so the old key is removed while the list still has
        // the old name and the new key is added once the list has the new one.
        m_impl->sheetsByKey.Remove(oldKey, m_impl->book->Sheets());
        entry.name = std::string(name);
        m_impl->sheetsByKey.Add(newKey, index, m_impl->book->Sheets());
        if (m_impl->slots[static_cast<std::size_t>(index)].IsWorksheet()) {
            auto own = m_impl->WorksheetAt(index);
            if (!own) {
                return own.GetError();
            }
            own.Value()->RenameSheetReferences(oldName, name);
        }
        Impl& impl = *m_impl;
        // The index over the defined names is built at the first rename, so a workbook whose
        // sheets are not renamed does not pay for reading the formulas. The code below keeps it
        // current afterwards.
        if (!impl.namesIndexed) {
            for (std::size_t i = 0; i < impl.book->Names().size(); ++i) {
                impl.IndexName(i);
            }
            impl.namesIndexed = true;
        }
        // The names indexed under the old name's hash that do refer to the sheet (another name may have the
        // same hash) follow the rename.
        const auto refersToOld = [&oldKey](std::string_view formula) {
            const std::vector<std::string> sheets = ReferencedSheets(formula);
            return std::any_of(sheets.begin(), sheets.end(),
                               [&](const std::string& sheet) { return platform::ToUpper(sheet) == oldKey; });
        };
        // The indexes are gathered here and put back after the loop. Adding them inside it could
        // disturb the iterators, or bring an entry round again if both keys have the same hash.
        std::vector<std::size_t> moved;
        auto [it, end] = impl.namesBySheet.equal_range(Impl::SheetKeyHash(oldKey));
        while (it != end) {
            DefinedName& defined = impl.book->Names()[it->second];
            if (!refersToOld(defined.formula)) {
                ++it;
                continue;
            }
            defined.formula = ReplaceSheetReferences(defined.formula, oldName, name);
            // With an unchanged key the hash is the same too, so the entry already stands in the
            // right place.
            if (newKey == oldKey) {
                ++it;
                continue;
            }
            moved.push_back(it->second);
            it = impl.namesBySheet.erase(it);
        }
        for (const std::size_t index : moved) {
            impl.namesBySheet.emplace(Impl::SheetKeyHash(newKey), index);
        }
        return {};
    });
}

Result<int> Workbook::CopySheet(int source, int after)
{
    return Guarded([&]() -> Result<int> {
        auto position = CopyWorksheet(*m_impl, source, after);
        if (!position) {
            return position.GetError();
        }
        // As in the spreadsheet application, the copy becomes the active, only selected sheet.
        if (auto status = SelectSheet(position.Value()); !status) {
            return status.GetError();
        }
        // Holding comes after selecting: the copy is then the selected sheet and stays live, while
        // the previously selected one no longer is and may be put away.
        if (auto status = m_impl->HoldFinishedSheets(); !status) {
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
        Worksheet* target = nullptr;
        if (m_impl->slots[static_cast<std::size_t>(index)].IsWorksheet()) {
            // LiveSheet is used instead of WorksheetAt so that selecting does not count as a
            // write. It also comes before the deselecting, so a sheet that cannot be read back
            // leaves the selection as it was.
            auto live = m_impl->LiveSheet(static_cast<std::size_t>(index));
            if (!live) {
                return live.GetError();
            }
            target = live.Value();
        }
        // The pointers are valid because a selected sheet is not put away. When the target is no
        // worksheet, the others are still deselected and only the active tab points to it.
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
    // The number may come straight from the file and be out of range: 9 in a workbook of three
    // sheets gives 2.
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
        // valuesChanged marks edits of cell contents. Operations on formats, such as
        // SetBottomBorder, set changed alone.
        m_impl->valuesChanged = true;
        m_impl->changed = true;
        // Empty text clears the cell rather than storing an empty string in the shared table.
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
        // A position without a cell still has a style, the one DefaultStyle reports for it, so the
        // answer matches what SetBottomBorder starts from.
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
        // The range check above starts at the smaller of the two rows, so it can pass with the
        // target rows reversed: source 2 with rows 9 to 5 is tested as 2 to 5. This test catches
        // that.
        if (firstRow > lastRow || sourceRow < 1) {
            return InvalidArgument("Raderna " + std::to_string(firstRow) + " till " + std::to_string(lastRow) +
                                   " är inget område.");
        }
        const Cell* last = nullptr;
        for (const Row& row : target.Value()->Rows()) {
            if (row.number == sourceRow && !row.cells.empty()) {
                last = &row.cells.back();
            }
        }
        // The column of the last cell bounds how many cells a copied row can get; a source row
        // without cells counts as 1. With the last cell in column 8 and 1000 target rows the
        // product is 8000. It is computed in 64 bits, since a wide row over many rows would
        // overflow an int.
        const std::int64_t width = last != nullptr ? static_cast<std::int64_t>(last->column) : 1;
        if (width * (static_cast<std::int64_t>(lastRow) - firstRow + 1) > kMaxCellsPerFormat) {
            return InvalidArgument("Format kan inte kopieras till så många celler på en gång.");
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
        // Widened before multiplying, because the cell count of a whole sheet does not fit in an
        // int.
        const std::int64_t cells = (static_cast<std::int64_t>(range.lastRow) - range.firstRow + 1) *
                                   (static_cast<std::int64_t>(range.lastColumn) - range.firstColumn + 1);
        if (cells > kMaxCellsPerFormat) {
            return InvalidArgument("En kantlinje kan inte sättas på så många celler på en gång.");
        }
        // Fetched after the size test, because the call may add a styles part to the workbook,
        // which a refused request should not do.
        auto styles = m_impl->StylesPart();
        if (!styles) {
            return styles.GetError();
        }
        m_impl->changed = true;
        Worksheet& worksheet = *target.Value();
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                const Cell* cell = worksheet.FindCell(row, column);
                // The border is added to the style the position already shows. For a position
                // without a cell that is the default, so a column's number format, for instance,
                // is not lost when SetStyle gives it a style of its own.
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
        // The break goes above the given row, so row 1 has nothing before it to separate and 2 is
        // the lowest valid value.
        if (row < 2 || row > kMaxRows) {
            return InvalidArgument("En sidbrytning kan inte sättas ovanför rad " + std::to_string(row) + ".");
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
        // Holds the longest line of text per column, so columns without text do not appear in it
        // and keep their width.
        std::map<int, std::size_t> longest;
        for (const Row& row : target.Value()->Rows()) {
            for (const Cell& cell : row.cells) {
                const std::string text = m_impl->CellDisplayText(cell);
                std::size_t widest = 0;
                std::size_t start = 0;
                // Cell text may have several lines, and the longest one counts. "ab\ncde" gives
                // lines of 2 and 3 characters, so the column needs 3 + 1.7 = 4.7. Code points are
                // counted, not bytes, so that "å" is one character.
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
                    // A column met for the first time starts at 0, the value that operator[] gives
                    // a new entry.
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
        // The extension chosen for the file decides the kind it is written as, not the kind that
        // was opened.
        const auto kind = KindForPath(path);
        if (!kind) {
            return Error{ErrorKind::Unsupported, "Arbetsboken kan inte sparas som " +
                                                     Quote(platform::PathToUtf8(path.filename())) +
                                                     ": namnet måste sluta på .xlsx, .xlsm, .xltx eller .xltm."};
        }
        // A read-only workbook can still be saved under another name. The test is skipped when the
        // workbook has no file of its own, as with one made from text.
        if (impl.readOnly && !impl.path.empty() && IsSameFile(path, impl.path)) {
            return Error{ErrorKind::ReadOnly, "Arbetsboken " + Quote(platform::PathToUtf8(impl.path.filename())) +
                                                  " öppnades skrivskyddad och kan inte sparas över sig själv."};
        }
        return SaveWorkbook(impl, path, *kind, options);
    });
}

Status Workbook::Save(const SaveOptions& options)
{
    return Guarded([&]() -> Status {
        if (m_impl->path.empty()) {
            return Error{ErrorKind::Unsupported,
                         "Arbetsboken har ingen fil än; den måste först sparas under ett namn."};
        }
        // Going through SaveAs applies its tests here too, so a workbook opened read-only is
        // refused with the same message.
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
                    // An XML boolean may be written as 1 or true, and both forms occur in files.
                    item.hidden = value == "1" || value == "true";
                }
            }
            info.definedNames.push_back(std::move(item));
        }
        // Macros are recognised by the relationship to a VBA project, so the answer does not
        // depend on the kind of the workbook.
        info.hasMacros = m_impl->WorkbookRels().FindByType(rel_type::kVbaProject) != nullptr;
    } catch (const std::exception&) {
        info.complete = false;  // what could be gathered is still shown
    }
    return info;
}

}  // namespace fyllark::workbook
