#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "workbook/PartIndex.h"
#include "workbook/WorkbookPart.h"

namespace fyllark::workbook {

// Tab positions by upper-cased sheet name: names are unique without regard to case, and a lookup must not
// cost more in a workbook of many sheets. The names are the sheet list's, which every call is given: the
// positions held must be those of the list, and a sheet's key is its name there, upper-cased.
class SheetKeys {
public:
    std::optional<int> Find(std::string_view key, const std::vector<SheetEntry>& sheets) const;
    bool Has(std::string_view key, const std::vector<SheetEntry>& sheets) const
    {
        return Find(key, sheets).has_value();
    }
    // The sheet at position under its key; false, and nothing added, when another sheet has that key.
    bool Add(std::string_view key, int position, const std::vector<SheetEntry>& sheets);
    // Before the sheet's name changes or it goes.
    void Remove(std::string_view key, const std::vector<SheetEntry>& sheets);
    // A sheet was put in at position: those from there on are one further.
    void Inserted(int position);

private:
    static std::uint32_t Hash(std::string_view key);
    PositionIndex m_index;
};

}  // namespace fyllark::workbook
