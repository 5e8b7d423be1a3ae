/*
 * Copies a worksheet within the open workbook, together with the parts hanging from it.
 * CopyWorksheet checks both positions, has the package-wide ids and names gathered once, clones
 * the sheet and then walks its relationships: CopyRelationships and DuplicatePart call each other
 * until the parts reached are either duplicated or shared. Only after that does the copy enter the
 * sheet list, the slots and the defined names. impl.copyState carries the next free numbers from
 * one copy to the next.
 */
#include "workbook/SheetCopy.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/TextCase.h"
#include "workbook/ContentTypes.h"
#include "workbook/Drawings.h"
#include "workbook/FormulaText.h"
#include "workbook/Growth.h"
#include "workbook/OoxmlText.h"
#include "workbook/PartName.h"
#include "workbook/WorkbookImpl.h"

namespace fyllark::workbook {

namespace {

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

std::string UniqueCopyName(Workbook::Impl& impl, const std::string& base)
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
    // The count starts at 2 even for a base of "Page (7)", whose stem is "Page". It is kept per
    // stem and changed through the reference, so a later copy goes on where this one stopped
    // instead of trying the taken numbers again.
    int& number = impl.copyState.copyNumbers.try_emplace(platform::ToUpper(stem), 2).first->second;
    for (;; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        std::string head = stem;
        // The suffix is plain ASCII, so its bytes count as characters. The head is cut anew from
        // the stem for each number, because the suffix grows, as from " (9)" to " (10)".
        while (CountCodePoints(head) + suffix.size() > kMaxSheetNameLength && !head.empty()) {
            do {
                head.pop_back();
            } while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80);
            // Drops a lead byte whose followers are gone, so the head does not end in half a UTF-8
            // character.
            if (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0xC0) {
                head.pop_back();
            }
        }
        std::string candidate = head + suffix;
        if (!impl.sheetsByKey.Has(platform::ToUpper(candidate), impl.book->Sheets())) {
            ++number;
            return candidate;
        }
    }
}

void GatherCopyState(Workbook::Impl& impl)
{
    if (impl.copyState.known) {
        return;
    }
    impl.copyState.known = true;
    for (const PartStore::Part& part : impl.parts.Parts()) {
        if (part.removed) {
            continue;
        }
        const std::string type = impl.contentTypes.TypeOf(part.name);
        // Blocks 1 and 4 in use make 5 the next one. The extension is tested too, for VML parts
        // whose content type says something else.
        if (type == content_type::kVml || PartKey(ExtensionOf(part.name)) == "VML") {
            for (const int block : VmlIdBlocks(part.Data())) {
                impl.copyState.nextVmlBlock = std::max(impl.copyState.nextVmlBlock, block + 1);
            }
        } else if (type == content_type::kTable) {
            // A table that cannot be read is passed over here; DuplicatePart reports it if the
            // copied sheet needs it.
            if (auto identity = ReadTableIdentity(part.Data(), part.name)) {
                impl.copyState.nextTableId = std::max(impl.copyState.nextTableId, identity->id + 1);
                impl.copyState.tableNameKeys.insert(platform::ToUpper(identity->name));
            }
        }
    }
    // Parts the workbook or the package itself refers to (pivot caches, external links, ...) belong to the
    // whole workbook: a copied sheet shares them.
    for (const std::string& source : {std::string(), impl.workbookPartName}) {
        auto found = impl.Rels(source, false);
        if (found && found.Value() != nullptr) {
            for (const Relationship& rel : found.Value()->Items()) {
                if (!rel.external) {
                    impl.copyState.workbookLevelParts.insert(PartKey(ResolveTarget(source, rel.target)));
                }
            }
        }
    }
}

Status CopyRelationships(Workbook::Impl& impl, std::string_view fromPart, std::string_view toPart,
                         std::map<std::string, std::string>& copied);

Result<std::string> DuplicatePart(Workbook::Impl& impl, const std::string& partName,
                                  std::map<std::string, std::string>& copied)
{
    const std::string key = PartKey(partName);
    // A part reached by two paths is duplicated once, and both paths get the same new name.
    if (const auto it = copied.find(key); it != copied.end()) {
        return it->second;
    }
    const std::string* source = impl.parts.Data(partName);
    if (source == nullptr) {
        return Error{ErrorKind::MissingPart, "Delen " + Quote(partName) + " som ett blad hänvisar till saknas."};
    }
    const std::string newName =
        impl.parts.NewName(std::string(FolderOf(partName)) + NumberlessStem(partName), DotExtension(partName));
    // Recorded before the part's own relationships are followed: parts that refer to each other
    // would otherwise recurse without end.
    copied.emplace(key, newName);
    const std::string type = impl.contentTypes.TypeOf(partName);
    // Most parts (a page's drawing) are copied as they are: the copy shares the source's bytes.
    std::optional<std::string> changed;
    if (type == content_type::kVml || PartKey(ExtensionOf(partName)) == "VML") {
        const std::size_t blocks = VmlIdBlocks(*source).size();
        if (blocks > 0) {
            changed = RenumberVml(*source, impl.copyState.nextVmlBlock);
            // With 5 as the next block and two blocks in this part, the following part starts at
            // 7.
            impl.copyState.nextVmlBlock += static_cast<int>(blocks);
        }
    } else if (type == content_type::kTable) {
        auto identity = ReadTableIdentity(*source, partName);
        if (!identity) {
            return identity.GetError();
        }
        std::string name;
        // A copy of "Sales" tries "Sales_2", then "Sales_3". Defined names are checked as well as
        // tables, because both share one set of names in a workbook, without regard to case.
        for (int n = 2;; ++n) {
            name = identity->name + "_" + std::to_string(n);
            const std::string nameKey = platform::ToUpper(name);
            const bool clashes =
                impl.copyState.tableNameKeys.count(nameKey) != 0 ||
                std::any_of(impl.book->Names().begin(), impl.book->Names().end(),
                            [&](const DefinedName& d) { return platform::ToUpper(d.name) == nameKey; });
            if (!clashes) {
                impl.copyState.tableNameKeys.insert(nameKey);
                break;
            }
        }
        auto renamed = RenameTable(*source, partName, impl.copyState.nextTableId++, name);
        if (!renamed) {
            return renamed.GetError();
        }
        changed = std::move(renamed).Value();
    }
    if (changed) {
        impl.parts.Set(newName, std::move(*changed));
    } else {
        impl.parts.SetCopyOf(newName, partName);
    }
    // Without an override the type comes from the extension, which the new name shares.
    if (impl.contentTypes.HasOverride(partName)) {
        impl.contentTypes.SetOverride(newName, impl.contentTypes.Override(partName));
    }
    if (auto status = CopyRelationships(impl, partName, newName, copied); !status) {
        return status.GetError();
    }
    return newName;
}

Status CopyRelationships(Workbook::Impl& impl, std::string_view fromPart, std::string_view toPart,
                         std::map<std::string, std::string>& copied)
{
    auto found = impl.Rels(fromPart, false);
    if (!found) {
        return found.GetError();
    }
    if (found.Value() == nullptr) {
        return {};
    }
    // Starting from a full copy keeps the relationship ids, which the duplicated XML still uses to
    // point at its targets.
    Relationships copy = *found.Value();
    for (const Relationship& rel : found.Value()->Items()) {
        if (rel.external) {
            continue;
        }
        const std::string target = impl.parts.NameOf(ResolveTarget(fromPart, rel.target));
        std::string newTarget = target;
        // Shared media, parts of the workbook as a whole and targets absent from the package are
        // not duplicated; the others are.
        if (!target.empty() && impl.parts.Has(target) && !IsSharedMedia(TypeName(rel.type)) &&
            impl.copyState.workbookLevelParts.count(PartKey(target)) == 0) {
            auto duplicate = DuplicatePart(impl, target, copied);
            if (!duplicate) {
                return duplicate.GetError();
            }
            newTarget = duplicate.Value();
        }
        if (!target.empty()) {
            // Shared targets are rewritten too, since a relative path is read from the part that
            // holds it.
            copy.SetTarget(rel.id, RelativeTarget(toPart, newTarget));
        }
    }
    const std::string relsName = RelsPartName(toPart);
    impl.parts.Set(relsName, {});
    impl.rels.Set(relsName, std::move(copy));
    return {};
}

}  // namespace

Result<int> CopyWorksheet(Workbook::Impl& impl, int source, int after)
{
    auto sourceSheet = std::as_const(impl).WorksheetAt(source);
    if (!sourceSheet) {
        return sourceSheet.GetError();
    }
    // Both positions are checked before impl is marked as changed.
    if (auto status = impl.CheckSheet(after); !status) {
        return status.GetError();
    }
    GatherCopyState(impl);
    impl.changed = true;
    impl.valuesChanged = true;
    const Workbook::Impl::Slot& from = impl.slots[static_cast<std::size_t>(source)];
    // Copied by value, because the insert into the sheet list below can move its entries, and the
    // old name is needed after that. The slot can be held by reference, as its last use comes
    // before the slots grow.
    const SheetEntry fromEntry = impl.book->Sheets()[static_cast<std::size_t>(source)];

    Workbook::Impl::Slot slot;
    slot.partName = impl.parts.NewName(std::string(FolderOf(from.partName)) + NumberlessStem(from.partName),
                                       DotExtension(from.partName));
    slot.sheet = sourceSheet.Value()->Clone();
    slot.sheet->PrepareAsCopy();
    impl.NumberSlot(slot, true);
    impl.parts.Set(slot.partName, {});
    impl.contentTypes.SetOverride(slot.partName, impl.contentTypes.TypeOf(from.partName).empty()
                                                     ? std::string(content_type::kWorksheet)
                                                     : impl.contentTypes.TypeOf(from.partName));
    // One map per sheet copy: a duplicate is reused within this copy, while the next copy makes
    // duplicates of its own.
    std::map<std::string, std::string> copied;
    if (auto status = CopyRelationships(impl, from.partName, slot.partName, copied); !status) {
        return status.GetError();
    }

    SheetEntry entry;
    entry.name = UniqueCopyName(impl, fromEntry.name);
    entry.sheetId = impl.book->NextSheetId();
    entry.attributes = fromEntry.attributes;
    entry.relId =
        impl.WorkbookRels().Add(rel_type::kWorksheetUri, RelativeTarget(impl.workbookPartName, slot.partName));
    // As in the spreadsheet application, the copy's formulas that name its source name the copy.
    slot.sheet->RenameSheetReferences(fromEntry.name, entry.name);

    const int position = after + 1;
    auto& sheets = impl.book->Sheets();
    ReserveOneMore(sheets);
    sheets.insert(sheets.begin() + position, entry);
    ReserveOneMore(impl.slots);
    impl.slots.insert(impl.slots.begin() + position, std::move(slot));
    impl.InsertSheetKey(platform::ToUpper(entry.name), position);

    // Local names follow their sheets to the new positions; the source's own are re-created for the copy.
    // A copy put after the last sheet moves no other sheet, so only the source's names are looked at.
    std::vector<DefinedName>& names = impl.book->Names();
    // sheets already holds the copy: three sheets and after 2 give position 3 and size 4, so the
    // copy is last.
    const bool atEnd = position == static_cast<int>(sheets.size()) - 1;
    if (!atEnd || !impl.localNamesIndexed) {
        impl.localNames.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].localSheetId) {
                // With position 1, a name local to sheet 1 becomes local to sheet 2. A shift makes
                // the index stale, so it is rebuilt whole, as pairs of sheet and place in names.
                if (!atEnd && *names[i].localSheetId >= position) {
                    ++*names[i].localSheetId;
                }
                impl.localNames.emplace_back(*names[i].localSheetId, i);
            }
        }
        std::sort(impl.localNames.begin(), impl.localNames.end());
        impl.localNamesIndexed = true;
    }
    // For source 2 and after 0 the copy lands at 1 and the source is now at 3; for source 0 and
    // after 0 the source stays at 0.
    const int movedSource = source >= position ? source + 1 : source;
    const auto bySheet = [](const std::pair<int, std::size_t>& a, const std::pair<int, std::size_t>& b) {
        return a.first < b.first;
    };
    // Gathered first and added afterwards, because inserting into localNames would invalidate the
    // range being walked.
    std::vector<DefinedName> copies;
    // bySheet looks only at the sheet number, so the 0 in the pair searched for has no effect.
    const auto own = std::equal_range(impl.localNames.begin(), impl.localNames.end(),
                                      std::pair<int, std::size_t>{movedSource, 0}, bySheet);
    for (auto it = own.first; it != own.second; ++it) {
        DefinedName copy = names[it->second];
        copy.localSheetId = position;
        copy.formula = ReplaceSheetReferences(copy.formula, fromEntry.name, entry.name);
        copies.push_back(std::move(copy));
    }
    for (DefinedName& copy : copies) {
        ReserveOneMore(names);
        names.push_back(std::move(copy));
        const std::pair<int, std::size_t> local{position, names.size() - 1};
        ReserveOneMore(impl.localNames);
        // upper_bound keeps the pairs sorted, as the equal_range above needs on the next copy.
        impl.localNames.insert(std::upper_bound(impl.localNames.begin(), impl.localNames.end(), local), local);
        if (impl.namesIndexed) {
            impl.IndexName(names.size() - 1);
        }
    }
    return position;
}

}  // namespace fyllark::workbook
