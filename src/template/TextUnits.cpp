/*
 * Counts and cuts UTF-8 text by code point, and trims and splits text, returning views into the
 * caller's buffer that are valid only as long as that buffer.
 */
#include "template/TextUnits.h"

namespace fyllark::templates::text {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t ByteOffsetOfCharacter(std::string_view text, std::size_t index)
{
    std::size_t offset = 0;
    while (index > 0 && offset < text.size()) {
        ++offset;
        // Steps over the rest of a multi-byte character: for index 1 in "åb", offset becomes 1,
        // then 2 past the second byte of "å".
        while (offset < text.size() && IsContinuationByte(text[offset])) {
            ++offset;
        }
        --index;
    }
    return offset;
}

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if (!IsContinuationByte(c)) {
            ++count;
        }
    }
    return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count)
{
    return text.substr(0, ByteOffsetOfCharacter(text, count));
}

std::string_view TrimBlanks(std::string_view text)
{
    // Other white space, such as a carriage return, stays.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The last piece is added even when it is empty: "a," split at the comma gives "a" and
            // "", and an empty text gives one empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace fyllark::templates::text
