/*
 * Converts cell text between UTF-8 and the _xHHHH_ notation that spreadsheet strings use for
 * characters XML cannot hold, and escapes text for XML markup. The two layers are separate:
 * EncodeXstring deals with the characters, AppendXmlEscaped with the markup, so text needing both
 * is encoded first and escaped afterwards. DecodeXstring undoes the first layer only. The
 * remaining functions answer questions about a text without changing it.
 */
#include "workbook/OoxmlText.h"

#include "platform/TextHex.h"
#include "platform/Unicode.h"

namespace fyllark::workbook {

namespace {

// "_xHHHH_" at pos.
bool IsEscapeAt(std::string_view text, std::size_t pos)
{
    const auto isHex = [&](std::size_t i) { return platform::HexDigitValue(text[i]) >= 0; };
    // The length test comes first, so the later tests cannot read past the end.
    return pos + 7 <= text.size() && text[pos] == '_' && text[pos + 1] == 'x' && isHex(pos + 2) && isHex(pos + 3) &&
           isHex(pos + 4) && isHex(pos + 5) && text[pos + 6] == '_';
}

void AppendEscape(std::string& out, char32_t code)
{
    out += "_x";
    // Writes four digits from the highest down, so the code must fit in 16 bits: 0x1F becomes
    // _x001F_.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += platform::kHexDigitsUpper[(code >> shift) & 0xF];
    }
    out += '_';
}

}  // namespace

std::string EncodeXstring(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char ch = static_cast<unsigned char>(text[pos]);
        if (ch >= 0x20 && ch < 0x80) {
            if (ch == '_' && IsEscapeAt(text, pos)) {
                // Text that merely looks like an escape has its underscore escaped: "_x0041_" is
                // stored as "_x005F_x0041_" and decodes to itself instead of to "A".
                out += "_x005F_";
            } else {
                out += static_cast<char>(ch);
            }
            ++pos;
            continue;
        }
        if (ch < 0x20) {
            // Tab and newline are legal in XML and stay as they are; a carriage return becomes
            // _x000D_.
            if (ch == '\t' || ch == '\n') {
                out += static_cast<char>(ch);
            } else {
                AppendEscape(out, ch);
            }
            ++pos;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = platform::DecodeUtf8(text, pos, code);
        if (length == 0) {
            // A byte that starts no valid UTF-8 sequence becomes U+FFFD, and decoding resumes at
            // the next byte.
            out += "\xEF\xBF\xBD";
            ++pos;
            continue;
        }
        if (code == 0xFFFE || code == 0xFFFF) {
            AppendEscape(out, code);
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

bool NeedsXstringEncoding(std::string_view text)
{
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // The test is deliberately broad: true means encoding might change the text, while false
        // guarantees that it would not.
        if (byte < 0x20 || byte >= 0x80) {
            return true;
        }
    }
    return text.find("_x") != std::string_view::npos;
}

std::string DecodeXstring(std::string_view stored)
{
    if (stored.find("_x") == std::string_view::npos) {
        return std::string(stored);
    }
    std::string out;
    out.reserve(stored.size());
    std::size_t pos = 0;
    while (pos < stored.size()) {
        if (IsEscapeAt(stored, pos)) {
            char32_t code = 0;
            for (std::size_t i = 2; i < 6; ++i) {
                code = (code << 4) | static_cast<char32_t>(platform::HexDigitValue(stored[pos + i]));
            }
            // A surrogate half is no character of its own and has no valid UTF-8 form, so U+FFFD
            // takes its place.
            if (code >= 0xD800 && code <= 0xDFFF) {
                code = 0xFFFD;
            }
            platform::AppendUtf8(out, code);
            pos += 7;
        } else {
            out += stored[pos++];
        }
    }
    return out;
}

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute)
{
    // Marks the first character not yet copied, so unescaped runs are appended whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const char* replacement = nullptr;
        switch (ch) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '"': replacement = attribute ? "&quot;" : nullptr; break;
        // XML parsers turn a raw tab or newline in an attribute into a space, and a raw carriage
        // return anywhere into a newline; character references survive.
        case '\t': replacement = attribute ? "&#9;" : nullptr; break;
        case '\n': replacement = attribute ? "&#10;" : nullptr; break;
        case '\r': replacement = "&#13;"; break;
        default: break;
        }
        if (replacement != nullptr) {
            out.append(text.substr(start, i - start));
            out += replacement;
            start = i + 1;
        }
    }
    out.append(text.substr(start));
}

bool NeedsSpacePreserve(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    const auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    return isSpace(text.front()) || isSpace(text.back());
}

std::size_t CountCodePoints(std::string_view text)
{
    std::size_t count = 0;
    for (const char ch : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é" count
        // as one.
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace fyllark::workbook
