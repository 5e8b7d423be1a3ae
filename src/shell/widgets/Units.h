#pragma once

#include <cstdint>

#include <QColor>
#include <QPalette>
#include <QRect>

namespace fyllark::shell::widgets {

// The form works in twips; the window in device-independent pixels.
inline constexpr int kTwipsPerPixel = 15;

inline int ToPixels(std::int32_t twips)
{
    return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel;
}

inline std::int32_t ToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

// A COLORREF, 0x00BBGGRR; the high bit marks a system colour index, which the palette gives.
inline QColor ToQColor(std::uint32_t colour, const QPalette& palette)
{
    if ((colour & 0x80000000u) != 0) {
        switch (colour & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);    // window background
        case 0x0F: return palette.color(QPalette::Button);  // button face
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

}  // namespace fyllark::shell::widgets
