/*
 * Starts from one small valid package, changes a single thing in it per case, and checks that
 * Workbook::Open refuses the result with the expected ErrorKind and a recognisable piece of the
 * message. The cases form a table that feeds one parameterised test, and their bytes are built
 * when that test runs. The ZipLimits tests go one level lower and call ReadZip and WriteZip
 * directly, some with limits lowered so that small archives reach them. The final test is the
 * counterpart: a sheet that claims an enormous range but holds two cells has to open, take an edit
 * and save.
 */
#include <functional>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"
#include "workbook/ZipPackage.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::Parts;

// Defined before kBillionLaughs because that constant is built from it during start-up, and
// globals in one source file are initialised in the order they are written.
const std::string kHead(testing::kXmlHead);

// The baseline for the cases. Its one cell holds an inline string, so the sheet itself refers to
// no shared string table, and a refusal can be put down to what a case changed.
Parts MinimalParts()
{
    return testing::OneSheetPackage(
        kHead + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ok</t></is></c></row></sheetData></worksheet>");
}

// Takes the parts by value, so the caller's set stays as it was. A name already present has its
// data replaced; a new name adds a part.
Parts With(Parts parts, const std::string& name, const std::string& data)
{
    parts[name] = data;
    return parts;
}

// The name has to match a key exactly. Erasing a name that is absent does nothing, and the case
// would then test an intact package.
Parts Without(Parts parts, const std::string& name)
{
    parts.erase(name);
    return parts;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// matched again. The TwoSheetsOnePart case needs this: it replaces "</sheets>" with text that
// itself ends in "</sheets>". The pattern must not be empty, since an empty one matches everywhere
// and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Puts the entry last, after a complete valid package, so that its name is what sets the archive
// apart. The name goes to MakeZip exactly as given.
std::string ZipWithEntry(const std::string& name)
{
    auto parts = MinimalParts();
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    entries.emplace_back(name, "<x/>");
    return MakeZip(entries);
}

// One row of the table. The name becomes the end of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct HostileCase {
    const char* name;
    // A function and not a string, so that large inputs such as the 12 MiB sheet exist just while
    // their own test runs.
    std::function<std::string()> bytes;
    ErrorKind kind;
    const char* message;  // a part of the description the user sees
};

class HostileTemplates : public ::testing::TestWithParam<HostileCase> {};

// Writes the bytes to a fresh directory and opens them from there. The message has to contain the
// case's own text and also the file name, so that a user can tell which file was refused.
TEST_P(HostileTemplates, AreRefusedWithAClearMessageAndNothingWritten)
{
    TempDir dir;
    const auto path = dir.WriteFile("mall.xlsx", GetParam().bytes());
    auto opened = Workbook::Open(path);
    // Fatal, because the checks below read the error, and there is none to read if the file was
    // opened.
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.GetError().kind, GetParam().kind) << opened.GetError().message;
    EXPECT_NE(opened.GetError().message.find(GetParam().message), std::string::npos) << opened.GetError().message;
    EXPECT_NE(opened.GetError().message.find("mall.xlsx"), std::string::npos) << opened.GetError().message;
    // The input is the one file expected here. A count of 2 or more would mean that opening left
    // something beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// Expanded, the cell would hold five times "lol", just 15 characters. The text is that small
// because the cases using it expect UnsafeXml for the declarations themselves, and not TooLarge
// for what they grow into.
const std::string kBillionLaughs =
    kHead + "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">]>"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
            "<c r=\"A1\" t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";

// Kind and message together pin down which check fired: an old binary workbook and a plain text
// file are both NotZip, but the first must get its own explanation. Truncated keeps the first 300
// bytes, so the file still begins like a zip but has lost the central directory at its end, which
// makes it Corrupt and not NotZip.
const HostileCase kHostileCases[] = {
    HostileCase{"TextFile", [] { return std::string("Kabel\tTyp\r\n-W1\tEKKJ\r\n"); }, ErrorKind::NotZip,
                "inget zip-arkiv"},
    HostileCase{"EmptyFile", [] { return std::string(); }, ErrorKind::NotZip, "inget zip-arkiv"},
    HostileCase{"BinaryExcel",
                [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'); },
                ErrorKind::NotZip, "binära Excel 97-2003"},
    HostileCase{"Truncated", [] { return MakeZip(MinimalParts()).substr(0, 300); }, ErrorKind::Corrupt, "skadat"},
    HostileCase{"ZipBomb",
                [] { return MakeZip(With(MinimalParts(), "xl/worksheets/sheet1.xml", std::string(12 << 20, ' '))); },
                ErrorKind::TooLarge, "100 gånger sin packade storlek"},
    HostileCase{"ZipBombOverManyParts",
                [] {
                    // Each part stays under the size from which a part's own ratio counts.
                    Parts parts = MinimalParts();
                    // Twelve parts of 2 MiB make 24 MiB of zeros, which deflate packs into some
                    // tens of kilobytes. The total is therefore far more than 100 times the file's
                    // size, although no single part is large.
                    for (int i = 1; i <= 12; ++i) {
                        parts["xl/media/fill" + std::to_string(i) + ".bin"] = std::string(std::size_t{2} << 20, '\0');
                    }
                    return MakeZip(parts);
                },
                ErrorKind::TooLarge, "100 gånger filens storlek"},
    HostileCase{"DuplicateNamesByCase", [] { return MakeZip(With(MinimalParts(), "XL/Workbook.xml", "<workbook/>")); },
                ErrorKind::UnsafeEntry, "finns två gånger"},
    HostileCase{"DuplicateNamesExactly",
                [] {
                    // libzip refuses to add a name twice, so the part is added under another name
                    // of the same length, 15 characters, and renamed in the finished bytes. The
                    // name stands in both the local header and the central directory, and both are
                    // replaced. Equal length keeps the offsets right, and the checksum covers the
                    // data and not the name.
                    return ReplaceAll(MakeZip(With(MinimalParts(), "xl/workbooX.xml", "<x/>")), "xl/workbooX.xml",
                                      "xl/workbook.xml");
                },
                ErrorKind::UnsafeEntry, "finns två gånger"},
    HostileCase{"ParentSegment", [] { return ZipWithEntry("xl/../../evil.xml"); }, ErrorKind::UnsafeEntry, "'..'"},
    HostileCase{"LeadingSlash", [] { return ZipWithEntry("/etc/evil.xml"); }, ErrorKind::UnsafeEntry, "absolut sökväg"},
    HostileCase{"Backslash", [] { return ZipWithEntry("xl\\..\\evil.xml"); }, ErrorKind::UnsafeEntry,
                "omvänt snedstreck"},
    HostileCase{"DrivePath", [] { return ZipWithEntry("C:/Windows/evil.xml"); }, ErrorKind::UnsafeEntry, "enhet"},
    HostileCase{"Doctype",
                [] {
                    // No entity is declared or used here; the DOCTYPE by itself has to be enough
                    // for a refusal.
                    return MakeZip(With(MinimalParts(), "xl/workbook.xml",
                                        kHead + "<!DOCTYPE workbook SYSTEM \"file:///etc/passwd\"><workbook/>"));
                },
                ErrorKind::UnsafeXml, "DOCTYPE"},
    HostileCase{"EntityExpansion",
                [] { return MakeZip(With(MinimalParts(), "xl/worksheets/sheet1.xml", kBillionLaughs)); },
                ErrorKind::UnsafeXml, "xl/worksheets/sheet1.xml"},
    HostileCase{"EntityInAPartNobodyReads",
                [] {
                    // No relationship leads to this part, so it must be looked at simply because
                    // it is in the archive. The lower-case "<!entity" is not the spelling XML
                    // uses, so the case also requires a search that ignores case.
                    return MakeZip(With(MinimalParts(), "customXml/item1.xml",
                                        "<?xml version=\"1.0\"?><!entity x SYSTEM \"http://x\"><a/>"));
                },
                ErrorKind::UnsafeXml, "customXml/item1.xml"},
    HostileCase{"EntityInASheetPartNoSheetNames",
                [] {
                    // Sheet parts are read one at a time, after the others; one that no sheet names is still read.
                    return MakeZip(With(MinimalParts(), "xl/worksheets/sheet9.xml", kBillionLaughs));
                },
                ErrorKind::UnsafeXml, "xl/worksheets/sheet9.xml"},
    HostileCase{"NoContentTypes", [] { return MakeZip(Without(MinimalParts(), "[Content_Types].xml")); },
                ErrorKind::MissingPart, "[Content_Types].xml"},
    HostileCase{"NoWorkbookPart", [] { return MakeZip(Without(MinimalParts(), "xl/workbook.xml")); },
                ErrorKind::MissingPart, "xl/workbook.xml"},
    HostileCase{"NoSheetPart", [] { return MakeZip(Without(MinimalParts(), "xl/worksheets/sheet1.xml")); },
                ErrorKind::MissingPart, "xl/worksheets/sheet1.xml"},
    HostileCase{"NoPackageRelationships", [] { return MakeZip(Without(MinimalParts(), "_rels/.rels")); },
                ErrorKind::MissingPart, "ingen arbetsboksdel"},
    HostileCase{"BrokenSheetXml",
                [] { return MakeZip(With(MinimalParts(), "xl/worksheets/sheet1.xml", "<worksheet><sheetData>")); },
                ErrorKind::Corrupt, "inte välformad"},
    HostileCase{"CellBeyondTheLastColumn",
                [] {
                    // XFE is the first column past the last one, XFD: 24 * 676 + 6 * 26 + 5 =
                    // 16385, against a limit of 16384.
                    return MakeZip(With(MinimalParts(), "xl/worksheets/sheet1.xml",
                                        "<worksheet><sheetData><row r=\"1\"><c r=\"XFE1\"/></row></sheetData>"
                                        "</worksheet>"));
                },
                ErrorKind::Corrupt, "XFE1"},
    HostileCase{"TwoSheetsOnePart",
                [] {
                    Parts parts = MinimalParts();
                    // The new sheet has its own name, sheetId and relationship id, which leaves
                    // the shared part as the one conflict between the two sheets.
                    parts["xl/workbook.xml"] =
                        ReplaceAll(parts["xl/workbook.xml"], "</sheets>",
                                   "<sheet name=\"Blad2\" sheetId=\"2\" r:id=\"rId2\"/></sheets>");
                    // The target is absolute here, while the first sheet's is the relative
                    // "worksheets/sheet1.xml". Both resolve to the same part, so a comparison of
                    // the raw target texts would miss the clash.
                    parts["xl/_rels/workbook.xml.rels"] = ReplaceAll(
                        parts["xl/_rels/workbook.xml.rels"], "</Relationships>",
                        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>");
                    return MakeZip(parts);
                },
                ErrorKind::Corrupt, "två blad anger delen"},
    HostileCase{"NotASpreadsheet",
                [] {
                    Parts parts = MinimalParts();
                    // The pattern occurs in the workbook's content type but not in the
                    // worksheet's, "spreadsheetml.worksheet+xml". The parts and relationships stay
                    // intact, so the declared type is what must cause the refusal.
                    parts["[Content_Types].xml"] =
                        ReplaceAll(parts["[Content_Types].xml"], "spreadsheetml.sheet.main+xml",
                                   "wordprocessingml.document.main+xml");
                    return MakeZip(parts);
                },
                ErrorKind::Unsupported, "ingen kalkylarbetsbok"}};

// The generator names each test after its case, as in Inputs/HostileTemplates.<test>/ZipBomb, so
// that a failure shows its case and not an index.
INSTANTIATE_TEST_SUITE_P(Inputs, HostileTemplates, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses three small archives and one lowered limit at a time; the other fields of ZipLimits keep
// their defaults.
TEST(ZipLimits, AreCheckedWhileInflating)
{
    const std::string archive = MakeZip(std::vector<std::pair<std::string, std::string>>{
        {"a.xml", std::string(600, 'a')}, {"b.xml", std::string(600, 'b')}, {"c.xml", "c"}});
    ZipLimits total;
    // The entries add up to 600 + 600 + 1 = 1201 bytes. None of them exceeds 1000 alone, so the
    // sum has to be what is refused.
    total.maxInflatedSize = 1000;
    auto tooMuch = ReadZip(archive, "big.xlsx", total);
    ASSERT_FALSE(tooMuch);
    EXPECT_EQ(tooMuch.GetError().kind, ErrorKind::TooLarge);
    EXPECT_NE(tooMuch.GetError().message.find("sammanlagt"), std::string::npos);

    ZipLimits entries;
    // At one entry per archive.size() bytes the archive's size allows 1 entry, and the minimum is
    // 2. Three entries are too many by either number.
    entries.minEntryLimit = 2;
    entries.archiveBytesPerEntry = archive.size();
    auto tooMany = ReadZip(archive, "many.xlsx", entries);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.GetError().kind, ErrorKind::TooLarge);
    EXPECT_NE(tooMany.GetError().message.find("3 poster"), std::string::npos);

    // The ratio counts only past its threshold, so small parts that compress very well are fine.
    const std::string wellCompressed =
        MakeZip(std::vector<std::pair<std::string, std::string>>{{"xl/sharedStrings.xml", std::string(100000, 'a')}});
    // The same bytes are accepted here with the default limits and refused below with a lower
    // threshold, so the threshold alone makes the difference.
    ASSERT_TRUE(ReadZip(wellCompressed, "ok.xlsx"));
    ZipLimits ratio;
    ratio.ratioCheckFromSize = 50000;
    auto bomb = ReadZip(wellCompressed, "bomb.xlsx", ratio);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.GetError().kind, ErrorKind::TooLarge);
    EXPECT_NE(bomb.GetError().message.find("xl/sharedStrings.xml"), std::string::npos);
}

// Text that deflate cannot shrink much, so that each entry takes about its own size in the archive.
std::string Noise(std::size_t size, unsigned seed)
{
    // A linear congruential generator: the same seed gives the same text, and unsigned overflow
    // wraps by definition. The upper bits are used because the low ones repeat after short
    // periods. With seed 1 the first step gives 1103527590, shifted 16838, modulo 90 is 8, so the
    // text starts with ')'. The characters run from '!' to 'z' and include '<' and '&', so the
    // text suits ReadZip but is not XML.
    std::string text(size, ' ');
    for (char& ch : text) {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>('!' + (seed >> 16) % 90);
    }
    return text;
}

// Sends the same names through ReadZip twice, first with large data and then with tiny data. As
// the count is equal in both, the size of the archive must decide the outcome.
TEST(ZipLimits, TheEntryLimitFollowsTheArchivesSize)
{
    // More entries than any package may have, each as large as a part of a real workbook: accepted.
    std::vector<std::pair<std::string, std::string>> real;
    // The index is also the seed, which gives each entry different text, so the comparison of the
    // last entry's data would notice a mix-up.
    for (unsigned i = 0; i < kMinEntryLimit + 500; ++i) {
        real.emplace_back("xl/worksheets/sheet" + std::to_string(i) + ".xml", Noise(kArchiveBytesPerEntry, i));
    }
    const std::string large = MakeZip(real);
    auto read = ReadZip(large, "large.xlsx");
    ASSERT_TRUE(read) << read.GetError().message;
    EXPECT_EQ(read->size(), real.size());
    EXPECT_EQ(read->back().data, real.back().second);

    // As many entries, but tiny: the archive is too small for them.
    for (auto& entry : real) {
        entry.second = "x";
    }
    auto tiny = ReadZip(MakeZip(real), "tiny.xlsx");
    ASSERT_FALSE(tiny);
    EXPECT_EQ(tiny.GetError().kind, ErrorKind::TooLarge);
    EXPECT_NE(tiny.GetError().message.find(std::to_string(real.size()) + " poster"), std::string::npos)
        << tiny.GetError().message;
}

// 65535 is the edge case: it is the largest value of the classic 16-bit entry count, and also the
// value the format uses to point to the Zip64 records.
TEST(ZipLimits, WhatIsWrittenIsReadBackWhateverTheNumberOfEntries)
{
    // Past 65,535 entries the archive needs the Zip64 end records.
    for (const std::size_t count : {std::size_t{3}, std::size_t{65535}, std::size_t{70000}}) {
        std::vector<std::string> names;
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
            texts.push_back(Noise(kArchiveBytesPerEntry, static_cast<unsigned>(i)));
        }
        std::vector<ZipOutput> outputs;
        // A second loop, run after both vectors have stopped growing. Anything in a ZipOutput that
        // refers to these strings would be left dangling if a later push_back moved them.
        for (std::size_t i = 0; i < count; ++i) {
            outputs.push_back(ZipOutput{names[i], texts[i], {}, nullptr});
        }
        auto written = WriteZip(outputs);
        ASSERT_TRUE(written) << written.GetError().message;
        auto read = ReadZip(written.Value(), "many.xlsx");
        ASSERT_TRUE(read) << count << ": " << read.GetError().message;
        ASSERT_EQ(read->size(), count);
        EXPECT_EQ(read->back().name, names.back());
        EXPECT_EQ(read->back().data, texts.back());
        // A reader other than the engine's own agrees.
        TempDir dir;
        // ReadParts goes through libzip and keys its result by name, so an equal size means that
        // this many different names came back.
        EXPECT_EQ(testing::ReadParts(dir.WriteFile("many.zip", written.Value())).size(), count);
    }
}

// The dimension covers 16384 * 1048576 cells, over 17 billion, while two exist. Work or memory in
// proportion to the range would make this test fail or stall. The plain suite name does not clash
// with the parameterised tests, which run under Inputs/HostileTemplates.
TEST(HostileTemplates, AMillionRowDimensionWithFewCellsOpensAndSaves)
{
    TempDir dir;
    const auto path = dir.WriteFile(
        "huge.xlsx",
        MakeZip(With(MinimalParts(), "xl/worksheets/sheet1.xml",
                     kHead + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"
                             "</c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>"
                             "</sheetData></worksheet>")));
    auto opened = Workbook::Open(path);
    ASSERT_TRUE(opened) << opened.GetError().message;
    // The sheet index counts from 0 but rows and columns from 1, so the two maxima address the
    // corner cell XFD1048576 itself.
    EXPECT_EQ(opened->CellText(0, kMaxRows, kMaxColumns).Value(), "2");
    // C500000 lies between the two rows in the file, in a row that has no element yet. It is
    // inside the stated range, so the dimension must come back unchanged.
    ASSERT_TRUE(opened->SetCellText(0, 500000, 3, "mitt i"));
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "out.xlsx"));
    const WorkbookInfo info = Workbook::Open(dir.Path() / "out.xlsx")->Info();
    // A1, C500000 and XFD1048576: the saved file holds the cells that exist, with nothing filled
    // in between them.
    EXPECT_EQ(info.sheets.at(0).cellCount, 3);
    EXPECT_EQ(info.sheets.at(0).dimension, "A1:XFD1048576");
}

}  // namespace
}  // namespace fyllark::workbook
