/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 does the strict
 * checking and reports failure as length 0; NextCodePoint turns such a failure into a Windows-1252
 * character, which lets the conversions always finish. The string and byte-pair variants share two
 * templates and differ only in how a unit is fetched or stored. Cp1252ToUtf8 calls back only into
 * AppendUtf8, so the mutual use with the text codec does not recurse.
 */
#include "platform/Unicode.h"

#include <cstdint>

#include "platform/TextCodec.h"

namespace fyllark::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next character of UTF-8 text; a stray byte counts as its Windows-1252 character.
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(text, i, cp);
    if (len > 0) {
        i += len;
        return cp;
    }
    // Only one byte is given up, and decoding resumes at the next: a cut-off E2 82 yields U+00E2,
    // then U+201A.
    const std::string asUtf8 = Cp1252ToUtf8(text.substr(i, 1));
    ++i;
    std::size_t k = 0;
    return DecodeUtf8(asUtf8, k, cp) > 0 ? cp : kReplacement;
}

// unitAt may be asked twice for the same index, first as a look-ahead and then as the current
// unit, so it must have no side effects.
template <typename Unit>
std::string DecodeUtf16(std::size_t count, Unit unitAt)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the unit after it is examined on its own in the next
        // round.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

template <typename Emit>
void EncodeUtf16(std::string_view text, Emit emit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp >= 0x10000) {
            // Taking off 0x10000 leaves at most 20 bits, ten for each half: U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            const char32_t v = cp - 0x10000;
            emit(static_cast<char16_t>(0xD800 + (v >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(cp));
        }
    }
}

}  // namespace

// The code point is not checked. A surrogate would come out as three bytes that DecodeUtf8
// refuses, which is why DecodeUtf16 replaces it beforehand.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// i must lie inside text, as the first byte is read without a check. After a return of 0, cp may
// hold a partial value, so look at the length first.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // min is the smallest code point that needs this length, so overlong forms fall below it: C0
    // 80 decodes to 0, under 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return DecodeUtf16(text.size(), [&](std::size_t i) { return static_cast<char32_t>(text[i]); });
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    EncodeUtf16(text, [&](char16_t unit) { out.push_back(unit); });
    return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    return DecodeUtf16(bytes.size() / 2, [&](std::size_t i) {
        // Without the unsigned casts, a byte from 0x80 up could be sign-extended and spoil the
        // combined unit.
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char32_t>(lo | (hi << 8));
    });
}

std::string Utf8ToUtf16LeBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    EncodeUtf16(text, [&](char16_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    });
    return out;
}

std::string MakeValidUtf8(std::string_view text)
{
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        AppendUtf8(out, NextCodePoint(text, i));
    }
    return out;
}

}  // namespace fyllark::platform
