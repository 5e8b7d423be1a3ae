#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserDialogs.h"
#include "template/CellAddress.h"
#include "template/HeaderFields.h"

namespace fyllark::templates {

// One "[Common]" entry. Row and column 0: the slot has no cell (blank or invalid entry).
struct HeaderField {
    std::string label;
    std::string defaultText;
    std::int16_t row = 0;
    std::int16_t column = 0;
    std::string value;  // filled from the header text box at generation

    bool operator==(const HeaderField&) const = default;
};

// The definition of the selected template. The flag templateInvalid is held by the form.
struct TemplateDefinition {
    std::string iniPath;                    // empty when the template has no definition file
    std::vector<HeaderField> headerFields;  // index = header slot
    std::string commonTab;
    std::string templateTab;
    CellAddress sheetNoCell;
    CellAddress nextSheetCell;
    CellAddress locationCell;
    std::int16_t startRow = 0;
    std::int16_t endRow = 0;
    std::vector<std::int16_t> columnMap;  // Excel column of report column i + 1, or SkipColumn
    bool dynamicLength = false;
};

// What the form supplies to the loading operations.
struct DefinitionContext {
    platform::UserDialogs& dialogs;
    TodayText today;                    // today's date in the short date format
    std::uint32_t windowBackColor = 0;  // main window background (ThemeBackColor)
};

// Name matching between a template workbook and the INI files of its directory.
std::string NormaliseTemplateName(std::string_view templateName);
std::string NormaliseIniName(std::string_view iniFileName);
bool BelongsToTemplate(std::string_view templateName, std::string_view iniFileName);

// Index of the first entry of fileIni that belongs to the template.
std::optional<std::size_t> FindDefinitionFile(std::string_view templateName, const std::vector<std::string>& fileIni);

// A file of a template directory: directory, separator and file name (no separator added when
// the directory ends in one).
std::string JoinTemplatePath(std::string_view directory, std::string_view fileName);

// Preview captions from the key "Columns" of "[Sheet]".
struct ColumnCaptions {
    // The key had a value: the captions of preview columns 1 .. colCount - 1 are emptied.
    bool present = false;
    // With two or more items: the caption of preview column k + 1 (item k and one space); the
    // preview gets captions.size() + 1 columns, bold size 10 headings, then MarkColumns. Empty
    // with a single item.
    std::vector<std::string> captions;
};

struct CommonSectionResult {
    bool commonFound = false;  // false: "[Common]" missing or empty, templateInvalid was set
    ColumnCaptions columns;    // only read when commonFound
};

// Reads "[Common]" of `path` into definition.headerFields and the slots, showing its messages in
// order, and reads the "Columns" captions. Sets or clears templateInvalid.
CommonSectionResult LoadCommonSection(const std::string& path, TemplateDefinition& definition, HeaderSlots& slots,
                                      bool& templateInvalid, const DefinitionContext& context);

// The template selector's text and the INI files of the template directory, in list order.
struct TemplateSelection {
    std::string templateName;  // text of cboRdsFile
    std::string directory;     // directory of FileIni
    std::vector<std::string> fileIni;
};

struct LoadDefinitionResult {
    // False when no template is selected: nothing changed, not even the generate command.
    // Otherwise the caller disables the generate command (403).
    bool ran = false;
    bool found = false;  // a definition file was found; `common` tells how its "[Common]" read
    CommonSectionResult common;
};

// Finds the definition of the selected template and loads its header fields. Without a match it
// shows its message and empties iniPath; templateInvalid keeps its value.
LoadDefinitionResult LoadTemplateDefinition(const TemplateSelection& selection, TemplateDefinition& definition,
                                            HeaderSlots& slots, bool& templateInvalid,
                                            const DefinitionContext& context);

}  // namespace fyllark::templates
