// Cell addresses as definition files and workbook parts spell them. A name the engine accepts
// is its canonical spelling once upper-cased and stripped of "$", and writes back to the same
// cell; a definition address does not depend on case; whole numbers read back as written.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/TextCase.h"
#include "template/CellAddress.h"
#include "template/WholeNumber.h"
#include "workbook/CellAddress.h"

namespace {

using fyllark::fuzz::Check;
namespace wb = fyllark::workbook;
namespace tp = fyllark::templates;

// Drops every "$" wherever it stands and raises only ASCII letters, so "$b$12" becomes "B12".
// Other bytes pass unchanged, so a name accepted with a stray character in it fails the comparison
// with the written name.
std::string Canonical(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c != '$') {
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

bool InSheet(int row, int column)
{
    return row >= 1 && row <= wb::kMaxRows && column >= 1 && column <= wb::kMaxColumns;
}

void CheckWorkbookNames(std::string_view text)
{
    // Column 0 means the text is no column name; refusing a text is fine here, and only accepted
    // names are checked.
    if (const int column = wb::ParseColumnName(text); column != 0) {
        Check(column >= 1 && column <= wb::kMaxColumns, "a column name past the sheet", text);
        Check(wb::ColumnName(column) == Canonical(text), "a column name does not write back as read", text);
    }
    if (const auto cell = wb::ParseCellName(text)) {
        Check(InSheet(cell->row, cell->column), "a cell name outside the sheet was accepted", text);
        Check(wb::CellName(cell->row, cell->column) == Canonical(text), "a cell name does not write back as read",
              text);
    }
    if (const auto range = wb::ParseRangeName(text)) {
        Check(InSheet(range->firstRow, range->firstColumn) && InSheet(range->lastRow, range->lastColumn),
              "a range outside the sheet was accepted", text);
        Check(range->firstRow <= range->lastRow && range->firstColumn <= range->lastColumn,
              "a range's corners are not in order", text);
        // Compared by corners and not by spelling: the corners must be in order after parsing,
        // whichever way the text gave them.
        const auto again = wb::ParseRangeName(wb::RangeName(*range));
        Check(again && again->firstRow == range->firstRow && again->firstColumn == range->firstColumn &&
                  again->lastRow == range->lastRow && again->lastColumn == range->lastColumn,
              "a range does not read back as written", text);
    }
}

void CheckDefinitionAddress(std::string_view text)
{
    // The parser returns an address for any text, with no separate failure value, so the upper and
    // lower case readings must equal this one for unreadable texts too.
    const tp::CellAddress cell = tp::ParseCellAddress(text);
    Check(tp::ParseCellAddress(fyllark::platform::ToUpper(text)) == cell &&
              tp::ParseCellAddress(fyllark::platform::ToLower(text)) == cell,
          "a definition address depends on the case it is written in", text);
    const auto number = tp::ParseWholeNumber(text);
    if (!tp::ReadsAsNumber(text)) {
        Check(!number, "a whole number was read from a text that is no number", text);
        return;
    }
    // The C library's reading of the same text, rounded half to even, is the reference.
    const std::string copy(text);
    // strtod sets errno on a range error but does not clear it on success, so a value left from an
    // earlier call would skip the check below.
    errno = 0;
    // strtod needs a terminating NUL, which a string_view does not promise; hence the copy.
    const double value = std::strtod(copy.c_str(), nullptr);
    if (errno == ERANGE) {
        return;
    }
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4. The range is tested after rounding, so 32767.5 becomes 32768 and must be refused,
    // while -32768.5 becomes -32768 and must be read.
    const double rounded = std::nearbyint(value);
    const bool fits = rounded >= INT16_MIN && rounded <= INT16_MAX;
    Check(fits ? (number && *number == rounded) : !number, "a whole number read differently from the C library", text);
}

// Plain addresses and numbers built from two bytes of the input, with known values.
void CheckKnownValues(std::uint16_t seed)
{
    // The remainder plus one keeps the column within 1 to kMaxColumns for any seed.
    const int column = seed % wb::kMaxColumns + 1;
    Check(wb::ParseColumnName(wb::ColumnName(column)) == column, "a column does not read back", std::to_string(column));

    // The upper half of the seeds gives the negative numbers: 65535 becomes -1.
    const auto number = static_cast<std::int16_t>(seed);
    // The space before and the tab after the number must not keep it from being read.
    const auto read = tp::ParseWholeNumber(" " + std::to_string(number) + "\t");
    Check(read && *read == number, "a whole number does not read back", std::to_string(number));
    // Halves go to the even neighbour.
    const int rounded = (number % 2 == 0) ? number : number + (number > 0 ? 1 : -1);
    const auto half = tp::ParseWholeNumber(std::to_string(number) + ".5");
    // An odd number moves away from zero, so 3.5 gives 4 and -3.5 gives -4, while 2.5 stays at 2.
    // For 32767 the result is 32768, which no longer fits, and the check is left out.
    if (rounded >= INT16_MIN && rounded <= INT16_MAX) {
        Check(half && *half == rounded, "a half was not rounded to even", std::to_string(number) + ".5");
    }

    // One or two letters and a row: column = letter codes in base 26 from "A" = 1.
    const int row = seed % 32767 + 1;
    const char first = static_cast<char>('A' + seed % 26);
    // The second letter is lower case, so the two-letter address mixes cases. Seed 27 gives row 28
    // with "B" and "b": "B28" is column 2, and "Bb28" is column 2 * 26 + 2 = 54.
    const char second = static_cast<char>('a' + (seed / 26) % 26);
    const auto one = tp::ParseCellAddress(std::string(1, first) + std::to_string(row));
    Check(one == tp::CellAddress{static_cast<std::int16_t>(row), static_cast<std::int16_t>(first - 'A' + 1)},
          "a one-letter address read wrongly", std::string(1, first) + std::to_string(row));
    const auto two = tp::ParseCellAddress(std::string{first, second} + std::to_string(row));
    Check(two == tp::CellAddress{static_cast<std::int16_t>(row),
                                 static_cast<std::int16_t>((first - 'A' + 1) * 26 + (second - 'a' + 1))},
          "a two-letter address read wrongly", std::string{first, second} + std::to_string(row));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fyllark::fuzz::AsText(data, size);
    CheckWorkbookNames(text);
    CheckDefinitionAddress(text);
    // The seed needs two bytes, low byte first: 01 02 gives 0x0201, or 513. Shorter inputs get
    // only the text checks.
    if (size >= 2) {
        CheckKnownValues(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
    }
    return 0;
}
