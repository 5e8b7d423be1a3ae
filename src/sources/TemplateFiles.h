#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/SourceFailure.h"

namespace fyllark::sources {

// True when the name matches the pattern ("*" any run of characters, "?" one character) without
// regard to case, as the Windows file list matches it.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

struct FileListing {
    std::vector<std::string> names;        // file names only, in name order without regard to case
    std::optional<SourceFailure> failure;  // the folder is there but cannot be listed
};

// The files (not folders) of the local folder whose names match the pattern.
FileListing ListMatchingFiles(const std::string& localFolder, std::string_view pattern);

// True when the name ends in one of the workbook extensions, without regard to case.
bool IsWorkbookName(std::string_view name);

// The template workbooks of the local folder: the files matching "*.xl*" that are workbooks by
// their names.
FileListing ListTemplateWorkbooks(const std::string& localFolder);

// The name before the last ".xl" (found without regard to case); the whole name without one.
std::string_view WorkbookStem(std::string_view name);

// The position of the workbook named after the report: the last workbook (IsWorkbookName) whose
// stem equals the report identity without regard to case.
std::optional<std::size_t> FindMatchingTemplate(const std::vector<std::string>& workbooks, std::string_view reportId);

}  // namespace fyllark::sources
