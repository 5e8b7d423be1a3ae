#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fyllark::generate {

// The class name the application is created by.
inline constexpr const char* kExcelApplicationClass = "Excel.Application";

// The size of a sheet; cells outside are refused.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;
// Rows of a sheet in the binary (.xls) kind of workbook.
inline constexpr int kMaxBinarySheetRows = 65536;
// One SetValue writes at most this many cells; the whole sheet would be billions.
inline constexpr std::int64_t kMaxCellsPerWrite = std::int64_t{1} << 20;
// Longest sheet name the spreadsheet takes, in UTF-16 units as it counts them.
inline constexpr int kMaxSheetNameLength = 31;
// Longest text a cell holds, in UTF-16 units; spreadsheet programs refuse a file with a longer one.
inline constexpr int kMaxCellTextLength = 32767;

// Argument values of the object model, under their own names so that calls read as they do there.
enum XlPasteType : int {
    xlPasteAll = -4104,
    xlPasteFormats = -4122,
    xlPasteValues = -4163,
};

enum XlBordersIndex : int {
    xlDiagonalDown = 5,
    xlDiagonalUp = 6,
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
};

enum XlBorderWeight : int {
    xlHairline = 1,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
};

enum XlPlatform : int {
    xlMacintosh = 1,
    xlWindows = 2,
    xlMSDOS = 3,
    xlUtf8 = 65001,
};

enum XlTextParsingType : int {
    xlDelimited = 1,
    xlFixedWidth = 2,
};

enum XlTextQualifier : int {
    xlTextQualifierDoubleQuote = 1,
    xlTextQualifierSingleQuote = 2,
    xlTextQualifierNone = -4142,
};

enum XlColumnDataType : int {
    xlGeneralFormat = 1,
    xlTextFormat = 2,
};

// A block of cells, 1-based and inclusive.
struct CellArea {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    bool operator==(const CellArea&) const = default;

    bool IsSingleCell() const { return firstRow == lastRow && firstColumn == lastColumn; }
    bool IsEntireRows() const { return firstColumn == 1 && lastColumn == kMaxSheetColumns; }
    bool IsEntireColumns() const { return firstRow == 1 && lastRow == kMaxSheetRows; }
    std::int64_t CellCount() const
    {
        return std::int64_t{lastRow - firstRow + 1} * std::int64_t{lastColumn - firstColumn + 1};
    }
};

inline constexpr CellArea kAllCells{1, 1, kMaxSheetRows, kMaxSheetColumns};

// The named arguments of Workbooks.OpenText. Defaults are the object model's own.
struct OpenTextOptions {
    std::filesystem::path FileName;
    int Origin = xlWindows;
    int StartRow = 1;
    int DataType = xlDelimited;
    int TextQualifier = xlTextQualifierDoubleQuote;
    bool ConsecutiveDelimiter = false;
    bool Tab = false;
    bool Semicolon = false;
    bool Comma = false;
    bool Space = false;
    bool Other = false;
    std::string OtherChar;
    // (column number, XlColumnDataType) pairs; columns not listed are general.
    std::vector<std::pair<int, int>> FieldInfo;
};

}  // namespace fyllark::generate
