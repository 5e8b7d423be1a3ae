#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Small text helpers shared by the files of this folder. Positions and lengths are counted in
// characters (UTF-8 code points), as the 8-bit files the program reads count them.
namespace fyllark::templates::text {

// Byte offset of character `index`, or text.size() when the text is shorter.
std::size_t ByteOffsetOfCharacter(std::string_view text, std::size_t index);
std::size_t CountCharacters(std::string_view text);
// The first `count` characters.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// Spaces and tabs removed at both ends.
std::string_view TrimBlanks(std::string_view text);

// Split at every occurrence of a separator; n separators give n + 1 pieces.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace fyllark::templates::text
