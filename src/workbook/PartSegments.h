#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fyllark::workbook {

// About the size of one segment of a part made in segments: large enough that cutting the part costs
// little, small enough that a few held at once are nothing beside the part.
inline constexpr std::size_t kSegmentBytes = std::size_t{64} << 10;

// A part made in segments: the texts of segments 0 .. count - 1, one after the other, are the part. Each
// segment is made on its own, possibly on another thread and alongside the others, so that a large part (a
// generated workbook's list of content types, its sheet list, its relationships) need never be held whole.
// What make reads must not change while the part is made.
struct PartSegments {
    std::size_t count = 0;
    std::size_t sizeGuess = 0;                                      // about the whole part's size, in bytes
    std::function<void(std::size_t index, std::string& out)> make;  // appends segment `index` to out

    std::string Whole() const
    {
        std::string out;
        out.reserve(sizeGuess);
        for (std::size_t i = 0; i < count; ++i) {
            make(i, out);
        }
        return out;
    }
};

// How many segments `items` make at `itemsPerSegment` a segment; at least one.
inline std::size_t SegmentCount(std::size_t items, std::size_t itemsPerSegment)
{
    return items == 0 ? 1 : (items + itemsPerSegment - 1) / itemsPerSegment;
}

}  // namespace fyllark::workbook
