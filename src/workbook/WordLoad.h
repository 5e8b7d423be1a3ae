#pragma once

#include <cstdint>
#include <cstring>

namespace fyllark::workbook {

// Eight bytes of a text as one word, in the machine's order, from any alignment.
inline std::uint64_t LoadWord(const char* at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace fyllark::workbook
