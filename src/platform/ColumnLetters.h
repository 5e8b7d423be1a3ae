#pragma once

#include <string>
#include <string_view>

namespace fyllark::platform {

// Spreadsheet column letters: 1 = "A", 26 = "Z", 27 = "AA", 16384 = "XFD"; empty below 1.
std::string ColumnLetters(int column);
// The column that one to three letters of either case name ("xfd" = 16384, "ZZZ" = 18278); 0 for
// any other text. The sheet's own column limit is the caller's to check.
int ColumnNumber(std::string_view letters);

}  // namespace fyllark::platform
