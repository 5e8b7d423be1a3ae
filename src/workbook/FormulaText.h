#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::workbook {

// A sheet name as a formula must write it before "!": bare when it reads as a plain name, else in
// apostrophes with its own apostrophes doubled ('Page 2', 'Kim''s', '1').
std::string QuoteSheetName(std::string_view name);

// The sheet name in apostrophes that begins at `open` (an apostrophe) in a formula, its doubled apostrophes
// made single, appended to name. Returns where its closing apostrophe is; text.size() when it has none.
std::size_t ReadQuotedSheetName(std::string_view text, std::size_t open, std::string& name);

// The formula with every reference to sheet `from` (quoted or not, compared without regard to case)
// turned into a reference to sheet `to`. Text in string literals and references into other workbooks
// are left alone.
std::string ReplaceSheetReferences(std::string_view formula, std::string_view from, std::string_view to);

// The sheets a formula refers to, unquoted, each once.
std::vector<std::string> ReferencedSheets(std::string_view formula);

}  // namespace fyllark::workbook
