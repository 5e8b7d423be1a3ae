#pragma once

#include <cstdint>
#include <string_view>

namespace fyllark::templates {

// Column value of the "!" mark in a column list: the report column is not transferred.
inline constexpr std::int16_t SkipColumn = -31;

// A cell of a sheet, 1-based. 0 and 0 mean not defined.
struct CellAddress {
    std::int16_t row = 0;
    std::int16_t column = 0;

    // What every caller accepts as a cell.
    bool IsCell() const { return row >= 1 && column >= 1; }
    bool operator==(const CellAddress&) const = default;
};

// One or two column characters followed by a row number ("B12", "ac7"). The column characters
// are not validated: each gives its Windows-1252 code minus 64 after upper-casing ("!" gives
// SkipColumn). A text that has no such split, or whose row does not fit in 16 bits, gives row -1
// and column -1.
CellAddress ParseCellAddress(std::string_view text);
void ParseCellAddress(std::string_view text, std::int16_t& row, std::int16_t& column);

}  // namespace fyllark::templates
