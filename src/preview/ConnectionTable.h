#pragma once

#include <string_view>

#include "preview/PreviewTable.h"

namespace fyllark::preview {

// The report whose export from KRETSDOK 15 has its data one column too far left.
inline constexpr std::string_view kConnectionTableReportId = "FBLTAY";
// The section of KRETSDOK.INI whose presence tells that this machine needs the repair.
inline constexpr std::string_view kConnectionTableSection = "CNCHSCR";

// Whether the repair is offered: always on request, after a refresh only for the connection
// table (identifier in any case) on a machine with the section.
bool ShouldAdjustConnectionTable(bool sectionPresent, std::string_view reportId, bool onRequest);

// Inserts an empty column 0 in front of every column, heading row included; location rows keep
// their name in column 0 and every row keeps its column-0 colour.
void InsertConnectionTableColumn(PreviewTable& table);

}  // namespace fyllark::preview
