#pragma once

#include <string>
#include <string_view>

namespace fyllark::platform {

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
