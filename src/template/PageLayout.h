#pragma once

#include <cstdint>

#include "platform/Launcher.h"
#include "platform/UserDialogs.h"
#include "template/TemplateDefinition.h"

namespace fyllark::templates {

// End rows that stand for a dynamic page length ("INFINITE" = 1).
inline constexpr std::int32_t kPreviewDynamicEndRow = 65000;
inline constexpr std::int16_t kGenerationDynamicEndRow = 9999;

// A definition is usable at generation with this many accepted items.
inline constexpr int kRequiredSheetItems = 8;

// Rows per page for the preview's page marks, read from "[Sheet]" of definition.iniPath:
// 0 when the section is missing, -1 when the start or end row is missing or below 1, otherwise
// end - start + 1. Sets definition.dynamicLength on a numeric "INFINITE", never clears it.
std::int32_t ReadRowsPerPage(TemplateDefinition& definition, platform::UserDialogs& dialogs);

enum class SheetSectionStatus {
    SectionMissing,
    TooFewItems,
    // All items are there, but a page would have no rows to fill.
    NoPageRows,
    Ready,
};

struct SheetSectionResult {
    SheetSectionStatus status = SheetSectionStatus::SectionMissing;
    int itemCount = 0;
};

// Reads and validates "[Tabs]" and "[Sheet]" of definition.iniPath into the definition, showing
// its messages in order. Clears and sets dynamicLength from the file; sets templateInvalid with
// fewer than eight items (and opens the file in the text editor), and with a start row below 1 or,
// for fixed pages, an end row above the start row; clears it otherwise. Items not accepted keep
// their earlier values.
SheetSectionResult ReadSheetSection(TemplateDefinition& definition, bool& templateInvalid,
                                    platform::UserDialogs& dialogs, platform::Launcher& launcher);

}  // namespace fyllark::templates
