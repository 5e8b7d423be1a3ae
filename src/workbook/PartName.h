#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fyllark::workbook {

// Part names are kept as zip entry names: no leading slash ("xl/workbook.xml"). OPC compares them
// without regard to ASCII case; PartKey gives the form to compare and to index by.
std::string PartKey(std::string_view partName);

// Hashing and comparing part names as their PartKeys would, without making them: an index of a
// generated workbook's thousands of parts keeps views of the names its entries hold, not keys of its own.
struct PartKeyHash {
    std::size_t operator()(std::string_view partName) const noexcept;
};
struct PartKeyEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
// Part names (views of names held elsewhere, which must not move) to positions.
using PartNameIndex = std::unordered_map<std::string_view, std::size_t, PartKeyHash, PartKeyEqual>;

// "/xl/workbook.xml" as content types and absolute targets write it.
std::string AbsolutePartName(std::string_view partName);

// The part a relationship target names, seen from the part that holds the relationship ("" for the
// package root). Percent escapes are decoded; "" when the target climbs out of the package.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The relative target that names targetPart from sourcePart.
std::string RelativeTarget(std::string_view sourcePart, std::string_view targetPart);

// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"; "" -> "_rels/.rels".
std::string RelsPartName(std::string_view partName);

// "xl/worksheets/" for "xl/worksheets/sheet1.xml"; "" at the root.
std::string_view FolderOf(std::string_view partName);
std::string_view FileNameOf(std::string_view partName);
// "xml" for "sheet1.xml"; "" when there is none.
std::string_view ExtensionOf(std::string_view partName);

// Why an entry name is unsafe to carry (escapes the package, absolute, drive, backslash, control
// characters), or "" when it is fine.
std::string UnsafeEntryReason(std::string_view name);

}  // namespace fyllark::workbook
