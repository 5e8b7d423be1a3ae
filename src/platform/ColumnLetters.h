#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fyllark::platform {

// The most letters a column number can have: 7 for the largest int.
inline constexpr std::size_t kMaxColumnLetters = 7;

// The letters ColumnLetters gives, written to out (room for kMaxColumnLetters) without allocating, for
// writers of many cells; returns how many.
inline std::size_t PutColumnLetters(int column, char* out)
{
    char reversed[kMaxColumnLetters];
    std::size_t count = 0;
    for (; column > 0; column = (column - 1) / 26) {
        reversed[count++] = static_cast<char>('A' + (column - 1) % 26);
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

// Spreadsheet column letters: 1 = "A", 26 = "Z", 27 = "AA", 16384 = "XFD"; empty below 1.
std::string ColumnLetters(int column);
// The column that one to three letters of either case name ("xfd" = 16384, "ZZZ" = 18278); 0 for
// any other text. The sheet's own column limit is the caller's to check.
int ColumnNumber(std::string_view letters);

}  // namespace fyllark::platform
