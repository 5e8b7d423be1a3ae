#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

#include "platform/TextCodec.h"

namespace fyllark::platform {

// UTF-8 text as the wide (UTF-16) text the Windows API takes.
inline std::wstring WideFromUtf8(std::string_view text)
{
    const std::u16string utf16 = Utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

}  // namespace fyllark::platform

#endif
