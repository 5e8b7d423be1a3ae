/*
 * Turns registry scripts into operations and registry trees, and trees back into scripts.
 * ParseRegScript decodes the bytes, splits and joins lines, and feeds them to Parser, which
 * remembers the format and the current key from line to line and adds operations to the result.
 * ApplyRegScript replays those operations in script order on a MemoryRegistry, while
 * WriteRegScript walks such a registry and prints it. Both directions share RegistryValueFromData
 * and RegistryValueData, which convert one value between raw data and typed form and must stay
 * each other's inverse. ImportRegFile only reads the file and leaves the import to the Registry.
 */
#include "platform/RegFile.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/TextHex.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
constexpr std::string_view kBomUtf16Be = "\xFE\xFF";
constexpr std::string_view kLineEnd = "\r\n";
// The registry editor breaks hex data before a line grows past this.
constexpr std::size_t kHexLineWidth = 80;

// How an error and a failed import are told.
constexpr std::string_view kLineText = "rad ";
constexpr std::string_view kCannotReadText = "kan inte läsa ";
constexpr std::string_view kNothingImportedText = ". Inget importerades.";
constexpr std::string_view kOnlyText = ". Endast ";
constexpr std::string_view kImportedText = " importerades";
constexpr std::string_view kLeftOneText = " lämnades som den var";
constexpr std::string_view kLeftSeveralText = " lämnades som de var";

// These are the numbers that stand in hex(n): and in RegistryValue::rawType. The script has them
// in hex, so 11 is read and written as hex(b):.
constexpr std::uint32_t kRawString = 1;
constexpr std::uint32_t kRawExpandString = 2;
constexpr std::uint32_t kRawBinary = 3;
constexpr std::uint32_t kRawDword = 4;
constexpr std::uint32_t kRawMultiString = 7;
constexpr std::uint32_t kRawQword = 11;

// CR is not a blank, so a stray one survives trimming and meets the checks for line breaks in
// names.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Up to maxDigits hex digits, all of the text; nullopt otherwise.
std::optional<std::uint64_t> ParseHexNumber(std::string_view s, std::size_t maxDigits)
{
    // The digit limit is also what keeps n from overflowing: the callers pass 2 or 8, and 16
    // digits would fit. Empty text is no number, so "dword:" alone is an error.
    if (s.empty() || s.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (const char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0) {
            return std::nullopt;
        }
        n = (n << 4) | static_cast<std::uint64_t>(d);
    }
    return n;
}

// When error is set, text is empty and must not be parsed.
struct DecodedText {
    std::string text;
    std::optional<RegFileError> error;
};

// Finds the encoding from the first bytes and gives UTF-8. A mark at the start decides first;
// without one, a zero second byte means UTF-16LE, and whatever is left goes to DecodeTextFile.
DecodedText DecodeScript(std::string_view bytes)
{
    if (bytes.size() > kMaxRegScriptBytes) {
        return {{}, RegFileError{0, "filen är större än " + std::to_string(kMaxRegScriptMegabytes) + " MB"}};
    }
    const auto utf16 = [](std::string_view body) -> DecodedText {
        // UTF-16 units are two bytes, so an odd length means a cut-off file. It is refused rather
        // than read without its last byte.
        if (body.size() % 2 != 0) {
            return {{}, RegFileError{0, "UTF-16-texten slutar mitt i ett tecken"}};
        }
        return {Utf16LeBytesToUtf8(body), std::nullopt};
    };
    // substr cuts its count to what is there, so an empty or one-byte input simply matches no
    // mark.
    if (bytes.substr(0, 2) == kBomUtf16Le) {
        return utf16(bytes.substr(2));
    }
    if (bytes.substr(0, 2) == kBomUtf16Be) {
        return {{}, RegFileError{0, "UTF-16-text i big-endian-ordning stöds inte"}};
    }
    // UTF-16LE without a byte-order mark: the header is ASCII, so every second byte is zero.
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
        return utf16(bytes);
    }
    if (bytes.substr(0, kBomUtf8.size()) == kBomUtf8) {
        bytes.remove_prefix(kBomUtf8.size());
    }
    return {DecodeTextFile(bytes), std::nullopt};
}

// A physical line with its number.
struct Line {
    // A view into the text given to SplitLines, which must outlive the lines; ParseRegScript holds
    // the decoded text until it returns.
    std::string_view text;
    int number = 0;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        // Only the CR right before the line end goes. One anywhere else stays in the line, which
        // is why keys and value names are tested for it later.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A text that ends with a line end has nothing after it, and that is no line: "a\n" gives
        // one line, not two. Empty lines in between are kept, though they could be skipped here
        // without harm to the numbers.
        if (!(last && line.empty())) {
            lines.push_back({line, number});
        }
        if (last) {
            break;
        }
        start = end + 1;
        ++number;
    }
    return lines;
}

// Takes one joined line at a time and stops being useful at the first false: the error is then in
// the result, and the caller must not feed it more lines. Finish has to be called after the last
// line, as only it notices a script without a header.
class Parser {
public:
    explicit Parser(RegParseResult& result) : m_result(result) {}

    bool ParseLine(std::string_view text, int number)
    {
        // Set before anything can fail, as Fail and each operation take their line number from
        // here. For a joined line it is the number of its first physical line.
        m_line = number;
        text = TrimBlanks(text);
        if (text.empty()) {
            return true;
        }
        if (!m_sawHeader) {
            // The header must match exactly, letter case included, once the blanks around it are
            // gone. The format it sets decides in MakeValue how text data is read, so it has to be
            // known before any value.
            if (text == kRegedit4Header) {
                m_result.script.format = RegFileFormat::Regedit4;
            } else if (text == kRegedit5Header) {
                m_result.script.format = RegFileFormat::Version5;
            } else {
                return Fail("inte ett registerskript: första raden ska vara \"" + std::string(kRegedit4Header) +
                            "\" eller \"" + std::string(kRegedit5Header) + "\"");
            }
            m_sawHeader = true;
            return true;
        }
        // ParseRegScript drops comment lines itself. One gets here when a line holding only "\" is
        // joined with a next line that starts with ";".
        if (text.front() == ';') {
            return true;
        }
        if (text.front() == '[') {
            return ParseKeyLine(text);
        }
        if (text.front() == '"' || text.front() == '@') {
            return ParseValueLine(text);
        }
        return Fail("varken en nyckel, ett värde eller en kommentar");
    }

    bool Finish()
    {
        if (!m_sawHeader) {
            m_line = 0;
            return Fail("filen är tom: ett registerskript börjar med \"" + std::string(kRegedit5Header) +
                        "\" eller \"" + std::string(kRegedit4Header) + "\"");
        }
        return true;
    }

private:
    // Returns false so that a caller can record the error and give up in one statement.
    bool Fail(std::string message)
    {
        m_result.error = RegFileError{m_line, std::move(message)};
        return false;
    }

    bool ParseKeyLine(std::string_view text)
    {
        // This also refuses a lone "[", whose last character is the bracket itself. After it the
        // text has at least two characters, so size() - 2 below cannot wrap around.
        if (text.back() != ']') {
            return Fail("en nyckelrad ska sluta med \"]\"");
        }
        std::string_view inner = text.substr(1, text.size() - 2);
        // A lone CR in a script whose lines end with LF: no key could be written back under it.
        if (inner.find_first_of("\r\n") != std::string_view::npos) {
            return Fail("ett nyckelnamn kan inte innehålla en radbrytning");
        }
        const bool deletion = !inner.empty() && inner.front() == '-';
        if (deletion) {
            inner.remove_prefix(1);
        }
        // Without a backslash slash is npos: the whole text is then the root's name and path stays
        // empty, which means the root key itself.
        const std::size_t slash = inner.find('\\');
        const std::string_view rootName = inner.substr(0, slash);
        const auto root = ParseRegistryRoot(rootName);
        if (!root) {
            return Fail("okänd rotnyckel \"" + std::string(rootName) + "\"");
        }
        std::string path;
        if (slash != std::string_view::npos) {
            // The path is put together again from its parts, so that the same key is always
            // spelled with single backslashes between the levels.
            const std::vector<std::string_view> parts = SplitKeyPath(inner.substr(slash + 1));
            if (parts.size() > kMaxRegKeyDepth) {
                return Fail("en nyckel i fler nivåer än " + std::to_string(kMaxRegKeyDepth));
            }
            for (const std::string_view part : parts) {
                if (!path.empty()) {
                    path += '\\';
                }
                path += part;
            }
        }
        // An empty path is an error only for a deletion. "[root]" is allowed, and the values below
        // it go to the root key.
        if (deletion && path.empty()) {
            return Fail("en rotnyckel kan inte tas bort");
        }
        RegOperation op;
        op.kind = deletion ? RegOperationKind::DeleteKey : RegOperationKind::CreateKey;
        op.root = *root;
        // Copied, not moved: path is still needed for m_key below.
        op.keyPath = path;
        op.line = m_line;
        m_result.script.operations.push_back(std::move(op));
        // The key is remembered even when it was deleted, so that a value line under it is refused
        // instead of landing in the key before it.
        m_key = KeyState{*root, std::move(path), deletion};
        return true;
    }

    // A quoted text starting at text[pos] == '"'; pos ends after the closing quote.
    bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out)
    {
        // The text is added to out, so out must be empty on entry, and after a failure it may hold
        // a part. For "a\"b" with its quotes (6 characters) the run a, the escaped quote and the
        // run b are added, and pos ends at 6.
        ++pos;
        while (pos < text.size()) {
            // Plain runs are copied at once: a saved layout can be a long string.
            std::size_t special = pos;
            while (special < text.size() && text[special] != '"' && text[special] != '\\') {
                ++special;
            }
            if (special == text.size()) {
                break;
            }
            out.append(text.substr(pos, special - pos));
            pos = special;
            if (text[pos] == '"') {
                ++pos;
                return true;
            }
            // A backslash as the last character has nothing to escape, and the closing quote is
            // missing as well; the error below covers both.
            if (pos + 1 >= text.size()) {
                break;
            }
            const char next = text[pos + 1];
            // Just these two escapes exist, the same two that Escape writes. A path with single
            // backslashes, such as "C:\temp", fails here rather than losing characters.
            if (next != '\\' && next != '"') {
                return Fail(std::string("okänd escapesekvens \"\\") + next +
                            "\" i en sträng (skriv \"\\\\\" för \"\\\")");
            }
            out.push_back(next);
            pos += 2;
        }
        return Fail("en sträng utan avslutande citattecken");
    }

    bool ParseValueLine(std::string_view text)
    {
        if (!m_key) {
            return Fail("ett värde före den första nyckeln");
        }
        if (m_key->deleted) {
            return Fail("ett värde under en borttagen nyckel");
        }
        RegOperation op;
        // Each operation carries its full key, so ApplyRegScript needs no key line before it to
        // know where a value belongs.
        op.root = m_key->root;
        op.keyPath = m_key->path;
        op.line = m_line;
        std::size_t pos = 0;
        // "@" leaves the name empty, which is how the default value of a key is kept; AppendValue
        // writes an empty name as "@" again.
        if (text.front() == '@') {
            pos = 1;
        } else if (!ParseQuoted(text, pos, op.value.name)) {
            return false;
        } else if (op.value.name.find_first_of("\r\n") != std::string::npos) {
            return Fail("ett värdenamn kan inte innehålla en radbrytning");
        }
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '=') {
            return Fail("\"=\" väntades efter värdenamnet");
        }
        const std::string_view data = TrimBlanks(text.substr(pos + 1));
        // Only a bare dash deletes. With quotes around it, it is a string that holds a dash.
        if (data == "-") {
            op.kind = RegOperationKind::DeleteValue;
        } else {
            op.kind = RegOperationKind::SetValue;
            if (!ParseData(data, op.value)) {
                return false;
            }
        }
        m_result.script.operations.push_back(std::move(op));
        return true;
    }

    bool ParseData(std::string_view data, RegistryValue& value)
    {
        if (!data.empty() && data.front() == '"') {
            std::size_t pos = 0;
            if (!ParseQuoted(data, pos, value.text)) {
                return false;
            }
            // data was trimmed by the caller, so the closing quote must be its last character.
            // Even a comment after the string is an error.
            if (pos != data.size()) {
                return Fail("oväntad text efter det avslutande citattecknet");
            }
            value.type = RegistryType::String;
            value.rawType = kRawString;
            return true;
        }
        if (StartsWithIgnoreCase(data, "dword:")) {
            // At most 8 digits keep the number within 32 bits. Fewer are filled up from the left:
            // "dword:1f" is 31.
            const auto n = ParseHexNumber(TrimBlanks(data.substr(6)), 8);
            if (!n) {
                return Fail("ett dword-värde ska ha 1 till 8 hexsiffror");
            }
            value.type = RegistryType::Dword;
            value.rawType = kRawDword;
            value.number = *n;
            return true;
        }
        std::uint32_t rawType = kRawBinary;
        std::string_view rest;
        if (StartsWithIgnoreCase(data, "hex:")) {
            rest = data.substr(4);
        } else if (StartsWithIgnoreCase(data, "hex(")) {
            // In "hex(b):00" close is 5, the digits between the brackets give type 11 and the
            // bytes start at 7. The test of close + 1 against the size comes before data[close +
            // 1] is read.
            const std::size_t close = data.find(')');
            if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':') {
                return Fail("\"hex(type):\" väntades");
            }
            const auto n = ParseHexNumber(data.substr(4, close - 4), 8);
            if (!n) {
                return Fail("typen i hex(type): ska ha 1 till 8 hexsiffror");
            }
            rawType = static_cast<std::uint32_t>(*n);
            rest = data.substr(close + 2);
        } else {
            return Fail(
                "okända värdedata: en sträng inom citattecken, \"-\", \"dword:\", \"hex:\" eller \"hex(type):\" "
                "väntades");
        }
        std::string bytes;
        if (!ParseHexBytes(rest, bytes)) {
            return false;
        }
        return MakeValue(rawType, bytes, value);
    }

    bool ParseHexBytes(std::string_view text, std::string& bytes)
    {
        text = TrimBlanks(text);
        // "hex:" with nothing after it is a value of zero bytes, not an error. AppendHex writes
        // empty data in the same way.
        if (text.empty()) {
            return true;
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            const std::string_view token = TrimBlanks(
                text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            // "01,ff" gives two bytes. "01," leaves an empty token with no comma after it, and
            // "01,,ff" one with a comma after it, which tells the two messages apart.
            if (token.empty()) {
                return Fail(comma == std::string_view::npos ? "hexdata slutar med ett kommatecken"
                                                            : "två kommatecken i rad i hexdata");
            }
            // One digit is enough for a byte, so "1,2" is read as 01 and 02.
            const auto n = ParseHexNumber(token, 2);
            if (!n) {
                return Fail("\"" + std::string(token) + "\" är ingen byte i hex");
            }
            bytes.push_back(static_cast<char>(*n));
            if (comma == std::string_view::npos) {
                return true;
            }
            start = comma + 1;
        }
    }

    // Text data of hex(1), hex(2) and hex(7) is UTF-16LE in version 5.00 scripts, as in the
    // registry itself, but 8-bit in REGEDIT4 ones.
    bool MakeValue(std::uint32_t rawType, const std::string& bytes, RegistryValue& value)
    {
        const bool text = rawType == kRawString || rawType == kRawExpandString || rawType == kRawMultiString;
        if (text && m_result.script.format == RegFileFormat::Regedit4) {
            // The 8-bit text is widened first, so that RegistryValueFromData sees UTF-16LE in both
            // formats: 41,00 becomes 41 00 00 00, the text "A". The name is handed over because
            // the whole value is replaced by the result.
            value = RegistryValueFromData(std::move(value.name), rawType, Utf8ToUtf16LeBytes(Cp1252ToUtf8(bytes)));
            return true;
        }
        // Only text needs whole UTF-16 units; binary data and unknown types may have any length.
        if (text && bytes.size() % 2 != 0) {
            return Fail("textdata med ett udda antal byte (UTF-16 väntades)");
        }
        value = RegistryValueFromData(std::move(value.name), rawType, bytes);
        return true;
    }

    struct KeyState {
        RegistryRoot root;
        std::string path;
        bool deleted;
    };

    // Owned by the caller and filled while parsing; it must outlive the parser.
    RegParseResult& m_result;
    int m_line = 0;
    bool m_sawHeader = false;
    // Empty until the first key line, and a value line before that is an error.
    std::optional<KeyState> m_key;
};

// --- Writing ---

// A line break cannot stand in a name or a quoted string: it would end the line.
std::string WithoutLineBreaks(std::string_view text)
{
    // CR and LF each become a space, so "a\r\nb" gets two. Only names lose their line breaks this
    // way: AppendValue writes string data that has any as hex.
    std::string out = MakeValidUtf8(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// The inverse of ParseQuoted, without the quotes around the text: a"b becomes a\"b, and each
// backslash is doubled.
std::string Escape(std::string_view text)
{
    const std::string clean = WithoutLineBreaks(text);
    std::string out;
    out.reserve(clean.size() + 2);
    // Plain runs are copied at once: a saved layout can be a long string.
    for (std::size_t start = 0;;) {
        const std::size_t special = clean.find_first_of("\\\"", start);
        out.append(clean, start, special == std::string::npos ? std::string::npos : special - start);
        if (special == std::string::npos) {
            return out;
        }
        out += '\\';
        out += clean[special];
        start = special + 1;
    }
}

// lineStart is where the current line begins in out, so the value's name counts towards the width
// of the first line. The data is broken only between bytes, after a comma, where ParseRegScript
// can join the lines again.
void AppendHex(std::string& out, std::size_t lineStart, std::string_view prefix, const std::string& bytes)
{
    out += prefix;
    std::size_t lineLength = out.size() - lineStart;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        const std::size_t itemLength = last ? 2 : 3;
        // The 1 leaves room for the "\". A continued line starts at 2 and takes 25 bytes of three
        // characters: at 77 the sum 77 + 3 + 1 is 81, over 80. The first byte is never moved down,
        // however long the name is.
        if (lineLength + itemLength + 1 > kHexLineWidth && i > 0) {
            out += '\\';
            out += kLineEnd;
            // These blanks are for the eye only; ParseRegScript trims them when it joins the
            // lines.
            out += "  ";
            lineLength = 2;
        }
        // char may be signed; without the cast a byte of 0x80 or more could give a negative index.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kHexDigitsLower[b >> 4]);
        out.push_back(kHexDigitsLower[b & 0x0F]);
        if (!last) {
            out.push_back(',');
        }
        lineLength += itemLength;
    }
}

std::string HexTypePrefix(std::uint32_t rawType)
{
    std::string digits;
    // The loop runs at least once, so type 0 gives "hex(0):" and not empty brackets, which
    // ParseHexNumber would refuse.
    do {
        digits.insert(digits.begin(), kHexDigitsLower[rawType & 0x0F]);
        rawType >>= 4;
    } while (rawType != 0);
    return "hex(" + digits + "):";
}

void AppendValue(std::string& out, const RegistryValue& value)
{
    const std::size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        out += '"';
        out += Escape(value.name);
        out += '"';
    }
    out += '=';
    const std::string data = RegistryValueData(value);
    switch (value.type) {
    case RegistryType::String:
        // Three searches for one character each: find_first_of tests every character against the set.
        if (value.text.find('\r') == std::string::npos && value.text.find('\n') == std::string::npos &&
            value.text.find('\0') == std::string::npos) {
            out += '"';
            out += Escape(value.text);
            out += '"';
        } else {
            // Line breaks and NULs cannot stand in a quoted string.
            AppendHex(out, lineStart, HexTypePrefix(kRawString), data);
        }
        break;
    case RegistryType::Dword:
        out += "dword:";
        // Always 8 digits, the highest first: 31 is written as 0000001f.
        for (int shift = 28; shift >= 0; shift -= 4) {
            out.push_back(kHexDigitsLower[static_cast<std::size_t>((value.number >> shift) & 0x0F)]);
        }
        break;
    case RegistryType::Binary: AppendHex(out, lineStart, "hex:", data); break;
    case RegistryType::ExpandString: AppendHex(out, lineStart, HexTypePrefix(kRawExpandString), data); break;
    case RegistryType::Qword: AppendHex(out, lineStart, HexTypePrefix(kRawQword), data); break;
    case RegistryType::MultiString: AppendHex(out, lineStart, HexTypePrefix(kRawMultiString), data); break;
    // The raw type keeps odd data whole: a dword of the wrong size has become Other with type 4,
    // is written as hex(4): and is read back as the same.
    case RegistryType::Other: AppendHex(out, lineStart, HexTypePrefix(value.rawType), data); break;
    }
    out += kLineEnd;
}

// path is the key's full name; it is extended for each subkey and given back as it was. A key line
// is written only where it is needed to read the tree back: for a key's values, and for a key
// without subkeys, whose existence nothing else shows. The keys above a line are made when it is
// read, so a deep key costs one line, not one per ancestor (each longer than the last).
void AppendKey(std::string& out, std::string& path, const RegistryKey& key, bool isRoot)
{
    // A root without values gets no line of its own, as it exists anyway; its subkeys are still
    // visited.
    if (!key.Values().empty() || (!isRoot && key.SubkeysInOrder().empty())) {
        out += '[';
        out += path;
        out += ']';
        out += kLineEnd;
        for (const RegistryValue& value : key.Values()) {
            AppendValue(out, value);
        }
        out += kLineEnd;
    }
    for (const auto& [name, sub] : key.SubkeysInOrder()) {
        const std::size_t length = path.size();
        path += '\\';
        path += WithoutLineBreaks(sub->name);
        AppendKey(out, path, *sub, false);
        path.resize(length);
    }
}

}  // namespace

// Never fails: data that does not suit its type ends up as Other, with its bytes and raw type
// unchanged, so that it can be written back.
RegistryValue RegistryValueFromData(std::string name, std::uint32_t rawType, std::string_view data)
{
    RegistryValue value;
    value.name = std::move(name);
    value.rawType = rawType;
    switch (rawType) {
    case kRawString:
    case kRawExpandString:
        value.type = rawType == kRawString ? RegistryType::String : RegistryType::ExpandString;
        value.text = Utf16LeBytesToUtf8(data);
        // The data holds the terminating NUL; anything after it is kept.
        if (!value.text.empty() && value.text.back() == '\0') {
            value.text.pop_back();
        }
        return value;
    case kRawMultiString: {
        value.type = RegistryType::MultiString;
        std::string current;
        bool pending = false;
        // In UTF-8 a zero byte stands for NUL and is never part of another character, so going
        // byte by byte splits in the right places.
        for (const char c : Utf16LeBytesToUtf8(data)) {
            if (c == '\0') {
                value.strings.push_back(std::move(current));
                // A moved-from string has no certain content; clear makes it empty for the next
                // one.
                current.clear();
                pending = false;
            } else {
                current.push_back(c);
                pending = true;
            }
        }
        // Pending means that the last string had no NUL, and it is kept. Otherwise a, NUL, b, NUL,
        // NUL gives "a", "b" and an empty string, and that last one is the end mark. Empty strings
        // further in stay.
        if (pending) {
            value.strings.push_back(std::move(current));
        } else if (!value.strings.empty() && value.strings.back().empty()) {
            value.strings.pop_back();  // the empty string that ends the list
        }
        return value;
    }
    case kRawDword:
    case kRawQword: {
        const std::size_t width = rawType == kRawDword ? 4 : 8;
        if (data.size() != width) {
            break;  // a number of the wrong size is kept as it stands
        }
        // The lowest byte comes first in the data, so it is read from the end: 1f 00 00 00 gives
        // 31.
        for (std::size_t i = width; i-- > 0;) {
            value.number = (value.number << 8) | static_cast<unsigned char>(data[i]);
        }
        value.type = rawType == kRawDword ? RegistryType::Dword : RegistryType::Qword;
        return value;
    }
    case kRawBinary:
        value.type = RegistryType::Binary;
        value.bytes.assign(data.begin(), data.end());
        return value;
    default: break;
    }
    value.type = RegistryType::Other;
    value.bytes.assign(data.begin(), data.end());
    return value;
}

std::string RegistryValueData(const RegistryValue& value)
{
    // One NUL in UTF-16, two zero bytes.
    const std::string nul(2, '\0');
    const auto littleEndian = [](std::uint64_t n, std::size_t width) {
        std::string bytes;
        for (std::size_t i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        }
        return bytes;
    };
    switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString: return Utf8ToUtf16LeBytes(value.text) + nul;
    case RegistryType::MultiString: {
        std::string bytes;
        // "a" and "b" become a, NUL, b, NUL and a closing NUL. An empty list gives just the
        // closing NUL, which RegistryValueFromData reads as an empty list again.
        for (const std::string& s : value.strings) {
            bytes += Utf8ToUtf16LeBytes(s) + nul;
        }
        return bytes + nul;
    }
    case RegistryType::Dword: return littleEndian(value.number, 4);
    case RegistryType::Qword: return littleEndian(value.number, 8);
    case RegistryType::Binary:
    case RegistryType::Other: break;
    }
    return std::string(value.bytes.begin(), value.bytes.end());
}

std::string DescribeRegFileError(const RegFileError& error)
{
    if (error.line <= 0) {
        return error.message;
    }
    return std::string(kLineText) + std::to_string(error.line) + ": " + error.message;
}

std::string DescribeImportFailure(std::string_view reason, const std::vector<RegistryRoot>& imported,
                                  const std::vector<RegistryRoot>& left)
{
    const auto names = [](const std::vector<RegistryRoot>& roots) {
        std::string text;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            // The last name is joined with " och " and those before it with commas: three roots
            // read "A, B och C".
            text += i == 0 ? "" : (i + 1 == roots.size() ? " och " : ", ");
            text += RegistryRootName(roots[i]);
        }
        return text;
    };
    std::string text(reason);
    // left is not looked at here: when nothing was imported, there is no need to list what was
    // left.
    if (imported.empty()) {
        return text + std::string(kNothingImportedText);
    }
    text += std::string(kOnlyText) + names(imported) + std::string(kImportedText);
    if (!left.empty()) {
        text += "; " + names(left) + std::string(left.size() == 1 ? kLeftOneText : kLeftSeveralText);
    }
    return text + ".";
}

// On failure the result has an error and no operations. Parsing stops at the first error, so only
// that one is told.
RegParseResult ParseRegScript(std::string_view bytes)
{
    RegParseResult result;
    DecodedText decoded = DecodeScript(bytes);
    if (decoded.error) {
        result.error = std::move(decoded.error);
        return result;
    }
    const std::vector<Line> lines = SplitLines(decoded.text);
    Parser parser(result);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& first = lines[i];
        const std::string_view trimmed = TrimBlanks(first.text);
        // Comments are dropped before lines are joined, so a comment that ends in "\" does not
        // swallow the line after it. It also lets comments stand above the header.
        if (!trimmed.empty() && trimmed.front() == ';') {
            continue;
        }
        // A line ending in "\" goes on in the next one, whose leading blanks do not count.
        std::string logical(trimmed);
        // Goes on as long as the joined text ends in a backslash, over any number of lines. On the
        // last line of the script the backslash is just dropped.
        while (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            if (i + 1 == lines.size()) {
                break;
            }
            // Moving i here makes the outer loop go on after the joined lines. Whatever comes next
            // is joined, even a comment or an empty line.
            logical += TrimBlanks(lines[++i].text);
        }
        if (!parser.ParseLine(logical, first.number)) {
            // The operations before the error are thrown away, so a bad script cannot be applied
            // by half.
            result.script.operations.clear();
            return result;
        }
    }
    if (!parser.Finish()) {
        result.script.operations.clear();
    }
    return result;
}

void ApplyRegScript(const RegScript& script, MemoryRegistry& registry)
{
    // The values of a key follow its key line: find the key once for all of them.
    RegistryKey* current = nullptr;
    const RegOperation* currentOp = nullptr;
    const auto keyOf = [&](const RegOperation& op) -> RegistryKey& {
        // Compares with the operation that last looked up a key. Keeping a pointer to it works
        // because the script does not change during the loop.
        if (current == nullptr || currentOp->root != op.root || currentOp->keyPath != op.keyPath) {
            current = &registry.KeyOrCreate(op.root, op.keyPath);
            currentOp = &op;
        }
        return *current;
    };
    for (const RegOperation& op : script.operations) {
        switch (op.kind) {
        case RegOperationKind::CreateKey: keyOf(op); break;
        case RegOperationKind::DeleteKey:
            registry.DeleteKey(op.root, op.keyPath);
            // The deleted key may be the remembered one or stand above it, and the pointer would
            // then dangle. The next operation looks its key up anew.
            current = nullptr;
            break;
        case RegOperationKind::SetValue: keyOf(op).SetValue(op.value); break;
        // Goes through keyOf as well, so the key is created when it is not there, even if only to
        // remove a value from it.
        case RegOperationKind::DeleteValue: keyOf(op).RemoveValue(op.value.name); break;
        }
    }
}

std::string WriteRegScript(const MemoryRegistry& registry, const std::vector<RegistryRoot>& roots)
{
    std::vector<RegistryRoot> order = roots;
    // No roots given means all five, in this order; otherwise the caller's order is kept.
    if (order.empty()) {
        order = {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine, RegistryRoot::Users,
                 RegistryRoot::CurrentConfig};
    }
    // Always the version 5.00 header: the hex text that AppendValue writes is UTF-16LE, which
    // MakeValue would take for 8-bit text under the other one.
    std::string out(kRegedit5Header);
    out += kLineEnd;
    out += kLineEnd;
    for (const RegistryRoot root : order) {
        std::string path(RegistryRootName(root));
        AppendKey(out, path, registry.Root(root), true);
    }
    return out;
}

std::optional<std::string> ReadRegFileBytes(const std::filesystem::path& path, std::string* error)
{
    const auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    std::error_code ec;
    // Tested before opening, as some systems open a folder as a file and fail only when it is
    // read.
    if (std::filesystem::is_directory(path, ec)) {
        return fail("det är en mapp");
    }
    // Read to the end of what was opened: the file may be replaced meanwhile, but never changed
    // in place, so this is always one whole version of it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(std::filesystem::exists(path, ec) ? "den kan inte öppnas" : "filen finns inte");
    }
    std::string bytes;
    char chunk[65536];
    // The last read usually comes up short and fails, yet gcount tells how much it got. A file of
    // 70,000 bytes gives 65,536, then 4,464, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked after each chunk, so a huge file is given up at most one chunk past the limit
        // instead of being read whole.
        if (bytes.size() > kMaxRegScriptBytes) {
            return fail("större än " + std::to_string(kMaxRegScriptMegabytes) + " MB");
        }
    }
    // Reaching the end sets eof and fail but not bad, so this is true only for a real read error.
    if (in.bad()) {
        return fail("läsfel");
    }
    return bytes;
}

// Words only the errors of reading the file; once the bytes are there, ImportRegScript decides the
// outcome and gets the same error pointer, which may be null.
bool ImportRegFile(Registry& registry, const std::filesystem::path& path, std::string* error)
{
    std::string why;
    const std::optional<std::string> bytes = ReadRegFileBytes(path, &why);
    if (!bytes) {
        if (error != nullptr) {
            *error = DescribeImportFailure(std::string(kCannotReadText) + PathToUtf8(path) + ": " + why);
        }
        return false;
    }
    return registry.ImportRegScript(*bytes, error);
}

}  // namespace fyllark::platform
