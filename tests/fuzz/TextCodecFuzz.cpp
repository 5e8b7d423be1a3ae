// The text codec and the case functions on any bytes: the conversions that must give the bytes
// back do, whatever they are given comes out as well-formed UTF-8, and the case-insensitive
// comparisons agree with each other and with upper-casing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

namespace {

using namespace fyllark::platform;
using fyllark::fuzz::Check;

// The encoding of U+FEFF in UTF-8. CheckCodec expects DecodeTextFile to drop it from the front of
// a valid text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reduces a comparison to its direction, since only the sign of CompareIgnoreCase is held to a
// rule: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// True when DecodeUtf8 reads the whole text, one sequence after another, and writing each code
// point again gives the same bytes.
bool DecodesWhole(std::string_view text)
{
    std::string again;
    // The index moves only by the length DecodeUtf8 reports, so the test for zero both reports a
    // malformed sequence and keeps the loop from standing still. Empty text counts as whole.
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) {
            return false;
        }
        AppendUtf8(again, codePoint);
        i += length;
    }
    Check(again == text, "code points decoded and encoded again differ from the text");
    return true;
}

void CheckCodec(std::string_view bytes)
{
    const std::string utf8 = Cp1252ToUtf8(bytes);
    Check(IsValidUtf8(utf8), "Windows-1252 decoded to malformed UTF-8");
    // The input can hold any byte value, so even bytes that Windows-1252 leaves unassigned must
    // survive the round trip.
    Check(Utf8ToCp1252(utf8) == bytes, "Windows-1252 -> UTF-8 -> Windows-1252 changed the bytes");

    const bool valid = IsValidUtf8(bytes);
    Check(DecodesWhole(bytes) == valid, "IsValidUtf8 and DecodeUtf8 disagree");

    const std::string repaired = MakeValidUtf8(bytes);
    Check(IsValidUtf8(repaired), "MakeValidUtf8 gave malformed UTF-8");
    // Valid text must come through unchanged. For malformed text the repaired form is the
    // yardstick below: both routes through UTF-16 must end in exactly the same replacement text.
    Check(!valid || repaired == bytes, "MakeValidUtf8 changed text that was valid");
    Check(Utf16ToUtf8(Utf8ToUtf16(bytes)) == repaired, "UTF-8 -> UTF-16 -> UTF-8 lost text");
    Check(Utf16LeBytesToUtf8(Utf8ToUtf16LeBytes(bytes)) == repaired, "UTF-8 -> UTF-16LE bytes -> UTF-8 lost text");
    Check(IsValidUtf8(Utf16LeBytesToUtf8(bytes)), "UTF-16LE bytes decoded to malformed UTF-8");

    const std::string decoded = DecodeTextFile(bytes);
    if (valid) {
        // Only one mark is expected to go: EF BB BF EF BB BF 41 leaves EF BB BF 41. Text shorter
        // than the mark simply compares unequal.
        const std::string_view body =
            bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? bytes.substr(kByteOrderMark.size()) : bytes;
        Check(decoded == body, "a valid UTF-8 file was not taken as it is");
    } else {
        // One malformed sequence anywhere decides for the whole file, even when it starts with a
        // byte order mark.
        Check(decoded == utf8, "a file that is not UTF-8 was not taken as Windows-1252");
    }
}

void CheckCase(std::string_view a, std::string_view b)
{
    const std::string upper = ToUpper(a);
    const std::string lower = ToLower(a);
    Check(IsValidUtf8(a) == IsValidUtf8(upper) && IsValidUtf8(a) == IsValidUtf8(lower),
          "case conversion changed whether the text is UTF-8");
    Check(ToUpper(upper) == upper && ToLower(lower) == lower, "case conversion is not idempotent");
    Check(ToUpper(lower) == upper, "upper-casing the lower-cased text differs from upper-casing it");
    Check(EqualsIgnoreCase(a, upper) && EqualsIgnoreCase(lower, a), "a text differs from its own case forms");

    const int ab = CompareIgnoreCase(a, b);
    Check(Sign(ab) == -Sign(CompareIgnoreCase(b, a)), "CompareIgnoreCase is not antisymmetric");
    Check((ab == 0) == EqualsIgnoreCase(a, b), "CompareIgnoreCase and EqualsIgnoreCase disagree");
    Check((ab == 0) == (ToUpper(b) == upper), "CompareIgnoreCase disagrees with comparing upper-cased texts");

    const std::string_view trimmed = TrimSpaces(a);
    Check(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '), "TrimSpaces left a space");
    // Text of nothing but spaces trims to an empty view, which find reports at position 0.
    Check(a.find(trimmed) != std::string_view::npos, "TrimSpaces gave text that is not part of its input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fyllark::fuzz::AsText(data, size);
    CheckCodec(bytes);
    // The first byte says where to split the rest into the two texts compared.
    if (!bytes.empty()) {
        const std::string_view rest = bytes.substr(1);
        // The divisor is never zero and either text may be empty. A first byte of 65 with nine
        // bytes after it gives 65 % 10 = 5, so texts of five and four bytes.
        const std::size_t split = static_cast<unsigned char>(bytes.front()) % (rest.size() + 1);
        CheckCase(rest.substr(0, split), rest.substr(split));
    }
    return 0;
}
