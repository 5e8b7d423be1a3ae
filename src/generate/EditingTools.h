#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fyllark::generate {

// How many report columns are declared as text when the report is opened for editing, so that
// "00123" and "1/2" stay as they are.
inline constexpr int kTextColumns = 20;

// The definition beside a template workbook: the path cut after its last "." followed by "ini"
// (Kabel.ny.xlsx gives Kabel.ny.ini); a file name without a dot gets ".ini" added.
std::string DefinitionPathFor(std::string_view workbookPath);

// LibreOffice Calc's arguments for opening a report export split at tabs, with no text qualifier,
// in the encoding the preview reads it with, the first kTextColumns columns as text.
std::vector<std::string> CalcTextImportArguments(const std::string& reportPath, bool utf8);

// Whether the file reads as UTF-8 (as the preview decides); false when it cannot be read.
bool ReadsAsUtf8(const std::string& path);

}  // namespace fyllark::generate
