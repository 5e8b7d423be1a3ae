#include "workbook/WorkbookSave.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "workbook/AppProperties.h"
#include "workbook/ContentTypes.h"
#include "workbook/CoreProperties.h"
#include "workbook/FileIo.h"
#include "workbook/FormulaEvaluation.h"
#include "workbook/WorkbookImpl.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kAppPropertiesType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr std::string_view kCorePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";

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

bool IsMacroKind(WorkbookKind kind)
{
    return kind == WorkbookKind::Xlsm || kind == WorkbookKind::Xltm;
}

// The workbook as formulas read it.
class ImplFormulaSource final : public FormulaSource {
public:
    explicit ImplFormulaSource(const Workbook::Impl& impl) : m_impl(impl) {}
    std::optional<int> SheetIndex(std::string_view name) const override
    {
        std::string key = platform::ToUpper(name);
        const std::optional<int> found = m_impl.sheetsByKey.Find(key, m_impl.book->Sheets());
        if (!found) {
            m_missing.insert(std::move(key));  // a sheet of that name made later would change the result
        }
        return found;
    }
    const Worksheet* SheetAt(int index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_impl.slots.size()) {
            return nullptr;
        }
        m_read.insert(index);
        return m_impl.slots[static_cast<std::size_t>(index)].sheet.get();
    }
    std::string_view SharedString(int index) const override
    {
        return m_impl.strings ? m_impl.strings->Text(index) : std::string_view();
    }

    // The upper-cased names of the sheets the results were read from, through other formulas too, and of
    // the sheets they named that were not there; the sheet at `except` left out. Forgets them.
    std::vector<std::string> TakeSheetsRead(int except) const
    {
        std::vector<std::string> names(m_missing.begin(), m_missing.end());
        for (const int index : m_read) {
            if (index != except) {
                names.push_back(platform::ToUpper(m_impl.book->Sheets()[static_cast<std::size_t>(index)].name));
            }
        }
        m_read.clear();
        m_missing.clear();
        return names;
    }

private:
    const Workbook::Impl& m_impl;
    mutable std::unordered_set<int> m_read;
    mutable std::unordered_set<std::string> m_missing;
};

// Whether the sheet of this upper-cased name is there and was not open to changes since writeClock `since`.
bool SheetUnchangedSince(const Workbook::Impl& impl, const std::string& key, std::uint64_t since)
{
    const std::optional<int> found = impl.sheetsByKey.Find(key, impl.book->Sheets());
    return found && impl.slots[static_cast<std::size_t>(*found)].lastWrite <= since;
}

// Whether a held sheet's part may have changed since it was held: a sheet its formula results were read from
// was open to changes since, or is no longer there (or one they named has come).
bool IsStale(const Workbook::Impl& impl, const Workbook::Impl::HeldSheet& held)
{
    return !std::all_of(held.referencedSheets.begin(), held.referencedSheets.end(),
                        [&](const std::string& key) { return SheetUnchangedSince(impl, key, held.heldAt); });
}

Status PrepareSave(Workbook::Impl& impl, WorkbookKind target, const SaveOptions& options)
{
    const Relationships& workbookRels = impl.WorkbookRels();
    const bool hasMacros = workbookRels.FindByType(rel_type::kVbaProject) != nullptr;
    if (hasMacros && !IsMacroKind(target)) {
        return Error{ErrorKind::Unsupported, "Arbetsboken innehåller makron, som en ." + std::string(KindName(target)) +
                                                 "-fil inte kan bära; spara den som .xlsm (eller .xltm)."};
    }
    // Formulas are recalculated when the result is opened: the old calculation chain would only mislead.
    if (const Relationship* chain = impl.WorkbookRels().FindByType(rel_type::kCalcChain)) {
        const std::string chainPart = impl.parts.NameOf(ResolveTarget(impl.workbookPartName, chain->target));
        impl.parts.Remove(chainPart);
        impl.contentTypes.RemoveOverride(chainPart);
        impl.WorkbookRels().Remove(std::string(chain->id));
    }
    impl.book->RequestFullCalculation();
    // A held sheet whose formulas name a sheet that was open to changes since is made again, from its
    // results computed now.
    for (std::size_t i = 0; i < impl.slots.size(); ++i) {
        if (impl.slots[i].held && IsStale(impl, *impl.slots[i].held)) {
            if (auto live = impl.LiveSheet(i); !live) {
                return live.GetError();
            }
            impl.valuesChanged = true;
        }
    }
    if (impl.valuesChanged) {
        // Not every reader honours the request (LibreOffice by default does not, previewers never
        // calculate): the results that can be computed exactly are stored, the others dropped, so that
        // none shows a cached result that no longer holds.
        const ImplFormulaSource source(impl);
        FormulaEvaluator evaluator(source);
        std::unordered_map<std::string, Worksheet::StoredCell> stored;
        for (std::size_t index = 0; index < impl.slots.size(); ++index) {
            if (Worksheet* sheet = impl.slots[index].sheet.get()) {
                StoreFormulaResults(*sheet, static_cast<int>(index), evaluator, stored);
            }
        }
        impl.valuesChanged = false;
    }
    impl.contentTypes.SetOverride(impl.workbookPartName, KindContentType(target));

    const std::vector<std::string> names = impl.SheetNames();
    for (const std::string& appPart : impl.contentTypes.PartsOfType(kAppPropertiesType)) {
        if (const std::string* bytes = impl.parts.Data(appPart)) {
            if (auto updated = UpdateSheetTitles(*bytes, impl.savedSheetNames, names)) {
                impl.parts.Set(appPart, std::move(*updated));
            }
        }
    }
    impl.savedSheetNames = names;

    if (impl.changed) {
        const std::string user = options.user ? *options.user : LoginName(platform::ProcessEnvironment());
        const auto time = options.time.value_or(std::chrono::system_clock::now());
        for (const std::string& corePart : impl.contentTypes.PartsOfType(kCorePropertiesType)) {
            if (const std::string* bytes = impl.parts.Data(corePart)) {
                if (auto updated = UpdateCoreProperties(*bytes, user, time)) {
                    impl.parts.Set(corePart, std::move(*updated));
                }
            }
        }
    }
    return {};
}

// A relationship part with more relationships than this is made in segments.
constexpr std::size_t kManyRelationships = 64;

Status WritePackage(const Workbook::Impl& impl, const ZipSink& sink)
{
    if (auto status = impl.FinishHolding(true); !status) {
        return status;
    }
    // A held sheet is written as the bytes it is held as: PrepareSave brought back those whose part would
    // have changed.
    // By views of the slots' part names: a generated workbook has a sheet a page.
    std::unordered_map<std::string_view, const Worksheet*, PartKeyHash, PartKeyEqual> sheetsByPart;
    std::unordered_map<std::string_view, const Workbook::Impl::HeldSheet*, PartKeyHash, PartKeyEqual> heldByPart;
    for (const Workbook::Impl::Slot& slot : impl.slots) {
        if (slot.sheet) {
            sheetsByPart.emplace(slot.partName, slot.sheet.get());
        } else if (slot.held) {
            auto part = impl.HeldPart(*slot.held);
            if (!part) {
                return part.GetError();
            }
            heldByPart.emplace(slot.partName, slot.held.get());
        }
    }
    const std::string workbookKey = PartKey(impl.workbookPartName);
    const std::string stringsKey = PartKey(impl.stringsPart);
    const std::string stylesKey = PartKey(impl.stylesPart);
    const std::string typesKey = PartKey(kContentTypesPart);

    std::deque<std::string> produced;    // owns the serialized parts until the archive is written; stable
    std::deque<PartSegments> segmented;  // the same for the parts made in segments
    std::vector<ZipOutput> outputs;
    outputs.reserve(impl.parts.Parts().size() + 1);
    std::int64_t stringRefs = 0;
    for (const Workbook::Impl::Slot& slot : impl.slots) {
        if (slot.sheet) {
            slot.sheet->PrepareSerialize();
            stringRefs += slot.sheet->SharedStringCells();
        } else if (slot.held) {
            stringRefs += slot.held->sharedStringCells;
        }
    }

    // Made when packed, a segment at a time, and gone once deflated: a generated workbook's list of types has
    // entries a page.
    outputs.push_back(
        ZipOutput{kContentTypesPart, {}, {}, nullptr, nullptr, &segmented.emplace_back(impl.contentTypes.Segments())});
    for (const PartStore::Part& part : impl.parts.Parts()) {
        if (part.removed) {
            continue;
        }
        const std::string key = PartKey(part.name);
        if (key == typesKey) {
            continue;
        }
        ZipOutput output{part.name, {}, {}, nullptr};
        if (key == workbookKey) {
            // Made when packed, as the sheets are, a segment at a time: it lists every sheet and its print area.
            // Only the segments read what the workbook part made of its document while the package is written.
            output.segments = &segmented.emplace_back(impl.book->Segments());
        } else if (const auto sheet = sheetsByPart.find(part.name); sheet != sheetsByPart.end()) {
            // Sheets and the shared strings are made while other parts are deflated.
            const Worksheet* worksheet = sheet->second;
            output.produce = [&impl, worksheet]() { return impl.SheetPart(*worksheet); };
        } else if (const auto held = heldByPart.find(part.name); held != heldByPart.end()) {
            // Copied from the spool as it is written, when it is there.
            output.deflated = &held->second->part;
            output.stored = held->second->stored.store != nullptr ? &held->second->stored : nullptr;
        } else if (impl.strings && key == stringsKey) {
            const SharedStrings* table = impl.strings.get();
            output.produce = [table, stringRefs]() { return table->Serialize(stringRefs); };
        } else if (impl.styles && key == stylesKey) {
            output.data = produced.emplace_back(impl.styles->Serialize());
        } else if (const Relationships* relationships = impl.rels.Find(part.name)) {
            // Made when packed, as the sheets are: a generated workbook has several relationship parts a page,
            // and its workbook's lists every page.
            if (relationships->Items().size() > kManyRelationships) {
                output.segments = &segmented.emplace_back(relationships->Segments());
            } else {
                output.produce = [relationships]() { return relationships->Serialize(); };
            }
        } else {
            output.data = part.Data();
        }
        outputs.push_back(std::move(output));
    }
    return WriteZip(outputs, sink);
}

}  // namespace

std::vector<std::string> StoreSheetFormulaResults(Workbook::Impl& impl, std::size_t index)
{
    Workbook::Impl::Slot& slot = impl.slots[index];
    if (!slot.sheet) {
        return {};
    }
    // The pages of a generation share their formulas: what was computed for the pages held before holds for
    // this one too, while no sheet those results were read from was open to changes since. Positions and
    // the values of other cells are read anew for every page.
    std::unique_ptr<Workbook::Impl::HoldFormulas>& kept = impl.holdFormulas;
    // Results that differ from page to page (a page's own cells) are each kept: not without end.
    constexpr std::size_t kMaxStored = 4096;
    if (!kept || kept->stored.size() > kMaxStored ||
        !std::all_of(kept->names.begin(), kept->names.end(),
                     [&](const std::string& key) { return SheetUnchangedSince(impl, key, kept->madeAt); })) {
        kept = std::make_unique<Workbook::Impl::HoldFormulas>();
        kept->source = std::make_unique<ImplFormulaSource>(impl);
        kept->evaluator = std::make_unique<FormulaEvaluator>(*kept->source, &impl.parsedFormulas);
        kept->madeAt = impl.writeClock;
    } else {
        kept->evaluator->ForgetValues();
    }
    StoreFormulaResults(*slot.sheet, static_cast<int>(index), *kept->evaluator, kept->stored);
    // Made here, so of this kind.
    const auto& source = static_cast<const ImplFormulaSource&>(*kept->source);
    for (std::string& name : source.TakeSheetsRead(static_cast<int>(index))) {
        kept->names.insert(std::move(name));
    }
    return {kept->names.begin(), kept->names.end()};
}

Status SaveWorkbook(Workbook::Impl& impl, const std::filesystem::path& path, WorkbookKind kind,
                    const SaveOptions& options)
{
    if (auto status = PrepareSave(impl, kind, options); !status) {
        return status;
    }
    // The archive goes to the file as it is packed: a large workbook's package is never held whole.
    if (auto status = WriteFileAtomically(path, [&](const FilePieces& write) { return WritePackage(impl, write); });
        !status) {
        return status;
    }
    impl.path = path;
    impl.kind = kind;
    impl.readOnly = false;
    impl.changed = false;
    impl.display = platform::PathToUtf8(path.filename());
    return {};
}

}  // namespace fyllark::workbook
