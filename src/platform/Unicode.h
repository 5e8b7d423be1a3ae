#pragma once

#include <string>
#include <string_view>

namespace fyllark::platform {

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);
// One well-formed UTF-8 sequence at text[i]: its length with its code point, or 0 when the bytes are
// not one (overlong forms, surrogates and anything past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint);

// UTF-16 (as the Windows API and the registry editor's files hold it) to and from UTF-8.
// Nothing here fails: an unpaired surrogate becomes U+FFFD, and a byte of the UTF-8 side that is
// not well-formed UTF-8 is taken as Windows-1252, as the rest of the program reads such bytes.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The same for little-endian byte sequences; an odd last byte is dropped.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeBytes(std::string_view text);

// The text with every byte that is not part of well-formed UTF-8 taken as Windows-1252.
std::string MakeValidUtf8(std::string_view text);

}  // namespace fyllark::platform
