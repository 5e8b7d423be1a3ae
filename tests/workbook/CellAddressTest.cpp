/*
 * Checks that range texts become row and column bounds, or are refused, in both modes of
 * ParseRangeName. One table drives both, with an expected result for each mode side by side.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "workbook/CellAddress.h"

namespace fyllark::workbook {
namespace {

// Turns a range into "firstRow,firstColumn:lastRow,lastColumn", so B12 reads "12,2:12,2" and a
// mismatch is easy to read in the test output.
std::string Describe(const std::optional<CellRange>& range)
{
    if (!range) {
        return "-";
    }
    return std::to_string(range->firstRow) + "," + std::to_string(range->firstColumn) + ":" +
           std::to_string(range->lastRow) + "," + std::to_string(range->lastColumn);
}

// Each text read both ways: as a file's reference and as the spreadsheet's own address reader
// takes it. "-" is a refusal.
TEST(CellAddress, RangesAreReadWithinTheSheetLimits)
{
    struct Case {
        const char* text;
        const char* canonical;
        const char* leadingZeros;
    };
    // Corners are put in order: H40:A8 gives 8,1:40,8. XFD1048576 is the last cell, so XFE and row
    // 1048577 are refused. Leading zeros pass only in the second mode and only up to seven digits
    // in all, the length of 1048576.
    const Case cases[] = {
        {"A1", "1,1:1,1", "1,1:1,1"},
        {"$b$12", "12,2:12,2", "12,2:12,2"},
        {"H40:A8", "8,1:40,8", "8,1:40,8"},
        {"XFD1048576", "1048576,16384:1048576,16384", "1048576,16384:1048576,16384"},
        {"A01", "-", "1,1:1,1"},
        {"A1:B0021", "-", "1,1:21,2"},
        {"A0000001", "-", "1,1:1,1"},
        {"A00000001", "-", "-"},  // more digits than the last row has
        {"A0", "-", "-"},
        {"A000", "-", "-"},
        {"A1048577", "-", "-"},
        {"XFE1", "-", "-"},
        {"ABCD1", "-", "-"},
        {"", "-", "-"},
        {"1", "-", "-"},
        {"A", "-", "-"},
        {"A1:", "-", "-"},
        {"A1:B2:C3", "-", "-"},
        {"A 1", "-", "-"},
        {"A1 ", "-", "-"},
        {"$$A1", "-", "-"},
        {"Page!A1", "-", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ParseRangeName(c.text)), c.canonical) << c.text;
        EXPECT_EQ(Describe(ParseRangeName(c.text, RowDigits::LeadingZeros)), c.leadingZeros) << c.text;
    }
}

}  // namespace
}  // namespace fyllark::workbook
