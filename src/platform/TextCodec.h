#pragma once

#include <string>
#include <string_view>

namespace fyllark::platform {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 bytes to UTF-8. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 ... so that nothing is lost.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. Characters the code page cannot hold become '?'.
std::string Utf8ToCp1252(std::string_view text);

// How text files are read: valid UTF-8 (a leading byte-order mark dropped) is taken as it is,
// anything else is taken as Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace fyllark::platform
