/*
 * Converts text between UTF-8 and Windows-1252 and picks the encoding of a file's bytes. Both
 * directions share one table for 0x80..0x9F, indexed when decoding and searched when encoding;
 * elsewhere byte and code point are equal. File decoding validates first and falls back to
 * Windows-1252 for the whole input, never for single bytes, whereas the encoder decides sequence
 * by sequence.
 */
#include "platform/TextCodec.h"

#include <array>
#include <cstdint>

#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; the undefined ones map to themselves.
constexpr std::array<char32_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Fast path over ASCII runs.
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Two bytes (Latin letters such as å, ä, ö, é) are checked here: C2..DF, then a continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < bytes.size() &&
            (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        // Longer sequences land here, as do two-byte leads with a missing or bad continuation; a
        // length of 0 must end the loop, since i would no longer advance.
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b < 0xA0) {
            AppendUtf8(out, kHighTable[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            // Not UTF-8 at all: keep the byte, it most likely already is Windows-1252.
            out.push_back(text[i]);
            ++i;
            continue;
        }
        i += len;
        // U+0080..U+009F must go through the table: U+0081 is found there and returns to byte
        // 0x81, while U+0080 has no entry and becomes '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = '?';
        for (std::size_t k = 0; k < kHighTable.size(); ++k) {
            if (kHighTable[k] == cp) {
                // The index is the byte's offset from 0x80: U+0160 sits at k = 10, giving 0x8A.
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

std::string DecodeTextFile(std::string_view bytes)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // substr clamps to the input's length, so input shorter than three bytes simply compares
    // unequal.
    if (bytes.substr(0, kBom.size()) == kBom) {
        const std::string_view rest = bytes.substr(kBom.size());
        if (IsValidUtf8(rest)) {
            return std::string(rest);
        }
        // The whole input is converted here, so the mark's three bytes stay in the text as "ï»¿".
        return Cp1252ToUtf8(bytes);
    }
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return Cp1252ToUtf8(bytes);
}

}  // namespace fyllark::platform
