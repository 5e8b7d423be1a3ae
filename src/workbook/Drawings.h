#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Result.h"

namespace fyllark::workbook {

// How the parts hanging off a sheet are treated when the sheet is copied.

// Media (pictures, sound, video) are shared between the copies; everything else a sheet owns alone
// (drawings, charts, comments, VML, tables, printer settings, ...) is duplicated.
bool IsSharedMedia(std::string_view relationshipTypeName);

// The shape-id blocks a legacy (VML) drawing claims in <o:idmap data="..."/>.
std::vector<int> VmlIdBlocks(std::string_view vml);
// The drawing moved to the id blocks starting at firstBlock: idmap and every _x0000_sNNNN shape id.
std::string RenumberVml(std::string_view vml, int firstBlock);

// Table ids run to 4,294,967,295: 64 bits, since long has 32 on Windows.
struct TableIdentity {
    std::int64_t id = 0;
    std::string name;
};
Result<TableIdentity> ReadTableIdentity(std::string_view bytes, std::string_view partName);
// The table part with a new id, name and display name.
Result<std::string> RenameTable(std::string_view bytes, std::string_view partName, std::int64_t id,
                                std::string_view name);

// Pictures, shapes and charts anchored in a drawing part; 0 when it cannot be read.
int CountAnchors(std::string_view drawingXml);

}  // namespace fyllark::workbook
