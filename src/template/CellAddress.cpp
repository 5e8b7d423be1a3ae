#include "template/CellAddress.h"

#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "template/TextUnits.h"
#include "template/WholeNumber.h"

namespace fyllark::templates {

namespace {

// Code of one character in the 8-bit code page the definition files are written in, minus 64,
// so "A" is 1. A character the code page cannot hold reads as "?".
int ColumnValueOf(std::string_view character)
{
    const std::string byte = platform::Utf8ToCp1252(character);
    const int code = byte.empty() ? '?' : static_cast<unsigned char>(byte.front());
    return code - 64;
}

}  // namespace

CellAddress ParseCellAddress(std::string_view text)
{
    constexpr CellAddress invalid{-1, -1};
    // The row starts at the first character from which the rest reads as a number; only a
    // column part of one or two characters is valid, so positions beyond the third need no test.
    std::size_t columnLength = 0;
    for (std::size_t p = 0; p < 3; ++p) {
        const std::size_t offset = text::ByteOffsetOfCharacter(text, p);
        if (offset >= text.size()) {
            return invalid;
        }
        if (ReadsAsNumber(text.substr(offset))) {
            columnLength = p;
            break;
        }
        if (p == 2) {
            return invalid;
        }
    }
    if (columnLength == 0) {
        return invalid;
    }
    const std::size_t rowOffset = text::ByteOffsetOfCharacter(text, columnLength);
    const auto row = ParseWholeNumber(text.substr(rowOffset));
    if (!row) {
        return invalid;  // a row beyond 16 bits is no cell
    }
    const std::string columnPart = platform::ToUpper(text.substr(0, rowOffset));
    const std::size_t second = text::ByteOffsetOfCharacter(columnPart, 1);
    int column = ColumnValueOf(std::string_view(columnPart).substr(0, second));
    if (columnLength == 2) {
        column = column * 26 + ColumnValueOf(std::string_view(columnPart).substr(second));
    }
    return CellAddress{*row, static_cast<std::int16_t>(column)};
}

void ParseCellAddress(std::string_view text, std::int16_t& row, std::int16_t& column)
{
    const CellAddress cell = ParseCellAddress(text);
    row = cell.row;
    column = cell.column;
}

}  // namespace fyllark::templates
