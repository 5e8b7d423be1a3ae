/*
 * Computes, in twips, where the header slots, frames and grid stand. DesignFields supplies the
 * starting positions, and FitMainLayout overwrites just what depends on the window, so a layout
 * can be fitted again after each resize.
 */
#include "shell/MainLayout.h"

#include <cmath>

namespace fyllark::shell {

using namespace fieldlayout;

std::array<FieldGeometry, templates::kHeaderSlotCount> MainLayout::DesignFields()
{
    std::array<FieldGeometry, templates::kHeaderSlotCount> fields{};
    for (int i = 0; i < templates::kHeaderSlotCount; ++i) {
        // Slots 0 to 14 fill the first column; slot 15 starts the second at row 0, top 300.
        const bool second = i >= kRowsPerColumn;
        const int row = second ? i - kRowsPerColumn : i;
        fields[static_cast<std::size_t>(i)] = {second ? kLabelLeft2 : kLabelLeft1, second ? kTextLeft2 : kTextLeft1,
                                               kFirstTop + kRowStep * row, kTextWidth};
    }
    return fields;
}

void FitMainLayout(MainLayout& layout, const TwipsRect& freeClient)
{
    layout.frame = freeClient;
    layout.gridWidth = freeClient.Width() - reportlayout::kGridMargin;
    layout.gridHeight = freeClient.Height() - reportlayout::kGridMargin;

    // Halves go to the even neighbour.
    const double half = (freeClient.Width() - 480 - 735 - 2 * kLabelWidth) / 2.0;
    const auto width = static_cast<std::int32_t>(std::nearbyint(half));
    for (int i = 0; i < templates::kHeaderSlotCount; ++i) {
        FieldGeometry& field = layout.fields[static_cast<std::size_t>(i)];
        field.textWidth = width;
        if (i >= kRowsPerColumn) {
            // At that width the second labels start at 6990 and their texts at 8585.
            field.labelLeft = width + 240 + 2415;
            field.textLeft = field.labelLeft + kLabelWidth + 20;
        }
    }
}

bool NoReportHintShown(std::string_view reportText, std::size_t reportEntries, int previewRowCount)
{
    return reportText.empty() && reportEntries == 0 && previewRowCount <= 1;
}

}  // namespace fyllark::shell
