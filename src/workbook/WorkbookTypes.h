#pragma once

#include <string>

// The engine's vocabulary: what the facade (Workbook.h) and the parts below it both speak of.
namespace fyllark::workbook {

// The kinds of package the engine reads and writes, told by the workbook part's content type.
enum class WorkbookKind {
    Xlsx,  // workbook
    Xlsm,  // macro-enabled workbook
    Xltx,  // template
    Xltm,  // macro-enabled template
};

// Sheet limits; cells outside them are refused.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// A rectangle of cells, 1-based and inclusive.
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;
};

// "A1", "AB12"; the range form gives "A1:H40" (or "A1" for a single cell).
std::string CellName(int row, int column);
std::string RangeName(const CellRange& range);

enum class BorderWeight {
    Hairline,
    Thin,
    Medium,
    Thick,
};

// How a text file becomes a workbook: fields split at the delimiter, one line per row.
struct TextImportOptions {
    char delimiter = '\t';
    // Two delimiters in a row give an empty field unless this is set.
    bool consecutiveDelimiter = false;
    // Columns 1..textColumns get the text number format "@" and keep their fields as text.
    int textColumns = 20;
};

struct HeaderFooterInfo {
    std::string oddHeader;
    std::string oddFooter;
    std::string evenHeader;
    std::string evenFooter;
    std::string firstHeader;
    std::string firstFooter;
};

}  // namespace fyllark::workbook
