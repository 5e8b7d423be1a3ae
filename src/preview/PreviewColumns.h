#pragma once

#include "preview/PreviewTable.h"

namespace fyllark::preview {

// Twips.
inline constexpr int kLocationColumnMaxWidth = 800;
inline constexpr int kSingleColumnMargin = 120;

// The caption of a column that is not transferred.
inline constexpr std::string_view kSkipCaption = "!";

// Fits the column widths into the grid's width; column 0 stays narrow.
void LayoutPreviewColumns(PreviewTable& table);

// Every column left-aligned.
void AlignColumnsLeft(PreviewTable& table);

// Repaints the report columns from their captions (MarkedColumnColor under "!", the window
// background elsewhere), then the report columns of every location row with LocationRowColor.
void MarkColumns(PreviewTable& table);

}  // namespace fyllark::preview
