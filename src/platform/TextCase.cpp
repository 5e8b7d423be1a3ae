#include "platform/TextCase.h"

#include <cstdint>

#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

char32_t UpperOf(char32_t cp)
{
    if (cp >= U'a' && cp <= U'z') {
        return cp - 0x20;
    }
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
        return cp - 0x20;
    }
    switch (cp) {
    case 0xFF: return 0x178;   // ÿ
    case 0x161: return 0x160;  // š
    case 0x17E: return 0x17D;  // ž
    case 0x153: return 0x152;  // œ
    default: return cp;
    }
}

char32_t LowerOf(char32_t cp)
{
    if (cp >= U'A' && cp <= U'Z') {
        return cp + 0x20;
    }
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        return cp + 0x20;
    }
    switch (cp) {
    case 0x178: return 0xFF;
    case 0x160: return 0x161;
    case 0x17D: return 0x17E;
    case 0x152: return 0x153;
    default: return cp;
    }
}

// Reads one code point; a byte that is not part of well-formed UTF-8 comes back alone, marked with a
// high bit so it never collides with a real character.
std::size_t Next(std::string_view s, std::size_t i, char32_t& cp)
{
    const std::size_t len = DecodeUtf8(s, i, cp);
    if (len > 0) {
        return len;
    }
    cp = 0x80000000u | static_cast<unsigned char>(s[i]);
    return 1;
}

template <typename Map>
std::string Convert(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = Next(text, i, cp);
        if ((cp & 0x80000000u) != 0) {
            out.append(text.substr(i, len));
        } else {
            AppendUtf8(out, map(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::string ToUpper(std::string_view text)
{
    return Convert(text, UpperOf);
}

std::string ToLower(std::string_view text)
{
    return Convert(text, LowerOf);
}

int CompareIgnoreCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Names are mostly ASCII: compare those bytes without decoding them.
        const auto ba = static_cast<unsigned char>(a[i]);
        const auto bb = static_cast<unsigned char>(b[j]);
        if (ba < 0x80 && bb < 0x80) {
            // The hot path of every registry lookup: no call per character.
            const auto ua = static_cast<unsigned char>(ba >= 'a' && ba <= 'z' ? ba - 0x20 : ba);
            const auto ub = static_cast<unsigned char>(bb >= 'a' && bb <= 'z' ? bb - 0x20 : bb);
            if (ua != ub) {
                return ua < ub ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        char32_t ca = 0;
        char32_t cb = 0;
        const std::size_t la = Next(a, i, ca);
        const std::size_t lb = Next(b, j, cb);
        if ((ca & 0x80000000u) == 0) {
            ca = UpperOf(ca);
        }
        if ((cb & 0x80000000u) == 0) {
            cb = UpperOf(cb);
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Both cases of every letter folded here take the same number of UTF-8 bytes.
    return a.size() == b.size() && CompareIgnoreCase(a, b) == 0;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

std::string_view TrimSpaces(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace fyllark::platform
