#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::workbook {

// docProps/app.xml may list the sheet names (TitlesOfParts, counted in HeadingPairs). After the sheets
// change, the list is brought up to date; when it cannot be matched to the old sheets, both lists are
// dropped (they are optional), so that it never contradicts the workbook. nullopt: nothing to change.
std::optional<std::string> UpdateSheetTitles(std::string_view appXml, const std::vector<std::string>& oldNames,
                                             const std::vector<std::string>& newNames);

}  // namespace fyllark::workbook
