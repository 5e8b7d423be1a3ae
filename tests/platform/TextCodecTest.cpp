#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include "platform/TextCase.h"

namespace fyllark::platform {
namespace {

TEST(TextCodec, SwedishLettersRoundTripThroughWindows1252)
{
    const std::string cp1252 = "\xC5\xC4\xD6 \xE5\xE4\xF6 \xE9\xFC \x80";
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    EXPECT_EQ(utf8, "ÅÄÖ åäö éü €");
    EXPECT_EQ(Utf8ToCp1252(utf8), cp1252);
}

TEST(TextCodec, UndefinedBytesSurviveBothWays)
{
    // These five bytes have no character in Windows-1252. Each becomes the code point of the same
    // number, 0x81 giving U+0081, which is what lets it be turned back.
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    const std::string utf8 = Cp1252ToUtf8(undefined);
    EXPECT_EQ(utf8, "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(Utf8ToCp1252(utf8), undefined);
}

TEST(TextCodec, AllBytesRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextCodec, DecodeTextFileChoosesTheEncoding)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // Where the bytes are not valid UTF-8 they are read one by one: ED A0 80 becomes í, a no-break
    // space and €.
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"V\xC3\xA4rme", "Värme"},              // valid UTF-8 stays
        {"\xEF\xBB\xBFV\xC3\xA4rme", "Värme"},  // BOM dropped
        {"V\xE4rme", "Värme"},                  // not UTF-8: Windows-1252
        {"\xC3\xA4 and \xE4", "Ã¤ and ä"},      // one bad byte makes the whole file 1252
        {"\xED\xA0\x80", "í\u00A0€"},           // an encoded surrogate is not UTF-8
        {"\xC0\xAF", "À¯"},                     // nor is an overlong form
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeTextFile(c.bytes), c.expected) << c.bytes;
    }
}

// Long ASCII runs are skipped several bytes at a time: a malformed sequence is found wherever it stands
// in such a run, and a well-formed one is passed over, at every offset and at the end.
TEST(TextCodec, MalformedUtf8IsFoundAnywhereInALongText)
{
    const std::string ascii(40, 'a');
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        std::string text = ascii;
        EXPECT_TRUE(IsValidUtf8(text.insert(at, "\xC3\xA5")));  // å
        text = ascii;
        EXPECT_FALSE(IsValidUtf8(text.insert(at, "\xFF")));
        text = ascii;
        EXPECT_FALSE(IsValidUtf8(text.insert(at, "\xC3")));  // a sequence cut short
        text = ascii;
        EXPECT_FALSE(IsValidUtf8(text.insert(at, "\x80")));  // a continuation byte alone
    }
}

TEST(TextCase, SwedishLettersCompareWithoutCase)
{
    EXPECT_EQ(ToUpper("värmecentral åöé"), "VÄRMECENTRAL ÅÖÉ");
    EXPECT_EQ(ToLower("ÄLVSBY"), "älvsby");
    EXPECT_TRUE(EqualsIgnoreCase("Ställverk", "STÄLLVERK"));
    EXPECT_FALSE(EqualsIgnoreCase("Ställverk", "Stallverk"));
    // Compared as bytes, 'a' (0x61) would come after 'A' (0x41) and turn this result around.
    EXPECT_LT(CompareIgnoreCase("abc", "ABD"), 0);
    EXPECT_GT(CompareIgnoreCase("abcd", "ABC"), 0);
    // Characters of three and four bytes that share their first bytes.
    EXPECT_FALSE(EqualsIgnoreCase("Pris €", "Pris ₂"));
    EXPECT_FALSE(EqualsIgnoreCase("Pris €", "Pris ‚"));
    EXPECT_FALSE(EqualsIgnoreCase("😀", "😁"));
    EXPECT_TRUE(EqualsIgnoreCase("pris € 😀", "PRIS € 😀"));
    // In UTF-8 these are E2 82 AC and E2 82 AD, so the last byte alone decides the order.
    EXPECT_LT(CompareIgnoreCase("€", "₭"), 0);
    EXPECT_TRUE(EndsWithIgnoreCase("Ritning ÅÄÖ.XLSX", "åäö.xlsx"));
    EXPECT_FALSE(EndsWithIgnoreCase("FBLTAY.xlsx.orig", ".xlsx"));
    // The suffix is longer than the text, which must be handled before counting back from the end.
    EXPECT_FALSE(EndsWithIgnoreCase("xls", ".xls"));
    EXPECT_EQ(TrimSpaces("  x y  "), "x y");
    EXPECT_EQ(TrimSpaces("\tx "), "\tx");
}

}  // namespace
}  // namespace fyllark::platform
