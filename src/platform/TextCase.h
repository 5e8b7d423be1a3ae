#pragma once

#include <string>
#include <string_view>

namespace fyllark::platform {

// Upper-casing and case-insensitive comparison of UTF-8 text. Handles ASCII, the Latin-1 letters
// (å ä ö é ü ...) and the other letters Windows-1252 can hold (š ž œ ÿ), which is what Swedish
// texts and Windows names need. Other characters are left as they are.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, on the upper-cased texts.
int CompareIgnoreCase(std::string_view a, std::string_view b);
// Whether text ends in `end`, without regard to case (a file name and its extension, say).
bool EndsWithIgnoreCase(std::string_view text, std::string_view end);

// Leading and trailing blanks (space only) removed, as the profile reader and the loader trim.
std::string_view TrimSpaces(std::string_view text);

}  // namespace fyllark::platform
