#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::workbook {

// A sheet name as a formula must write it before "!": bare when it reads as a plain name, else in
// apostrophes with its own apostrophes doubled ('Page 2', 'Kim''s', '1').
std::string QuoteSheetName(std::string_view name);

// What stands in quotes in a formula from `open`, which is the opening quote (the apostrophe of a sheet name
// or the double quote of a text), its doubled quotes made single, appended to content. Returns where the
// closing quote is; text.size() when there is none.
std::size_t ReadQuoted(std::string_view text, std::size_t open, std::string& content);

// The formula with every reference to sheet `from` (quoted or not, compared without regard to case)
// turned into a reference to sheet `to`. Text in string literals and references into other workbooks
// are left alone.
std::string ReplaceSheetReferences(std::string_view formula, std::string_view from, std::string_view to);

// The sheets a formula refers to, unquoted, each once.
std::vector<std::string> ReferencedSheets(std::string_view formula);

}  // namespace fyllark::workbook
