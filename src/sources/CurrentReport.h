#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"

namespace fyllark::sources {

// What the "CURREPORT" section of the CAD settings file tells of the latest report.
struct CurrentReport {
    bool sectionFound = false;            // the section had at least one entry
    std::optional<std::string> reportId;  // only when an entry names it; the latest entry wins
    std::string firstSheet;               // "" when no entry names it
};

// The path of the CAD settings file as KRETSDOK names it: "windir" + "\KRETSDOK.INI" (the root of
// the current drive when "windir" is not set).
std::string CadSettingsPath(const platform::Environment& env);

// Entries "key=value" of the section: the key is matched without regard to case, the value runs
// to the next "=" and is taken untrimmed; entries without "=" do not count.
CurrentReport ParseCurrentReport(const std::vector<std::string>& entries);

// The first sheet number padded on the left with "0" to each length from its own up to six
// characters, shortest first. Empty when it is longer than six characters.
std::vector<std::string> SheetNumberEntries(std::string_view firstSheet);

}  // namespace fyllark::sources
