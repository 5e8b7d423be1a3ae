#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/MainWindowHost.h"
#include "template/HeaderFields.h"

namespace fyllark::shell {

// Design sizes and positions of the header view, twips.
namespace fieldlayout {
inline constexpr std::int32_t kLabelWidth = 1575;
inline constexpr std::int32_t kLabelHeight = 255;
inline constexpr std::int32_t kTextWidth = 2535;
inline constexpr std::int32_t kTextHeight = 285;
inline constexpr std::int32_t kLabelLeft1 = 240;
inline constexpr std::int32_t kLabelLeft2 = 5040;
inline constexpr std::int32_t kTextLeft1 = 1920;
inline constexpr std::int32_t kTextLeft2 = 6720;
inline constexpr std::int32_t kFirstTop = 300;
inline constexpr std::int32_t kRowStep = 360;
inline constexpr int kRowsPerColumn = 15;
}  // namespace fieldlayout

// The error label of the report view and the grid's place in its frame, twips.
namespace reportlayout {
inline constexpr std::int32_t kGridLeft = 120;
inline constexpr std::int32_t kGridTop = 120;
inline constexpr std::int32_t kGridMargin = 240;
inline constexpr std::int32_t kErrorLeft = 9180;
inline constexpr std::int32_t kErrorTop = 360;
inline constexpr std::int32_t kErrorWidth = 2715;
inline constexpr std::int32_t kErrorHeight = 495;

// What the report view says while no report export is known at all.
inline constexpr std::string_view kNoReportHint =
    "Ingen KRETSDOK-rapport hittades.\n\n"
    "Välj en rapportfil med \"Välj textfil...\" i verktygsfältet ovan,\n"
    "eller importera KRETSDOK:s register (exporterat från Windows med Registereditorn)\n"
    "och starta om programmet:\n\n"
    "fyllark-cli registry import KRETSDOK.reg";
}  // namespace reportlayout

// Whether the report view shows the hint above: no report file chosen, none to choose from, and
// no rows in the preview (the heading row aside).
bool NoReportHintShown(std::string_view reportText, std::size_t reportEntries, int previewRowCount);

inline constexpr std::int32_t kDesignClientWidth = 13035;
inline constexpr std::int32_t kDesignClientHeight = 11010;

struct FieldGeometry {
    std::int32_t labelLeft = 0;
    std::int32_t textLeft = 0;
    std::int32_t top = 0;
    std::int32_t textWidth = fieldlayout::kTextWidth;
};

// Where the frames, the grid and the header slots stand, twips. Both frames share one rectangle.
struct MainLayout {
    TwipsRect frame{0, 0, kDesignClientWidth, kDesignClientHeight};
    std::int32_t gridWidth = kDesignClientWidth - reportlayout::kGridMargin;
    std::int32_t gridHeight = kDesignClientHeight - reportlayout::kGridMargin;
    std::array<FieldGeometry, templates::kHeaderSlotCount> fields = DesignFields();

    static std::array<FieldGeometry, templates::kHeaderSlotCount> DesignFields();
};

// Fits the frames, the grid and the second column of header slots into the free client area.
// The first column keeps its design positions; the second moves with the field width.
void FitMainLayout(MainLayout& layout, const TwipsRect& freeClient);

}  // namespace fyllark::shell
