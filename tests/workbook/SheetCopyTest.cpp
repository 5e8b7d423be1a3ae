/*
 * Copies and renames sheets, saves the workbook and reads the saved package to see that the copies
 * stand on their own. The fixture opens a fresh feature package for a test; its helpers save the
 * book and follow sheet names and relationships to the parts behind them. The checks cover what
 * has to be told apart between sheets (defined names, table ids, comment shapes, rule ids) and
 * what has to follow a rename (formulas, names, document titles). Expected values depend on the
 * order of the calls, because a copy shifts the indexes of the sheets after it and takes the next
 * free number in its name.
 */
#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/PartName.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

class SheetCopy : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use m_book without
    // checking it for null.
    void SetUp() override
    {
        auto opened = Workbook::Open(m_dir.WriteFile("features.xlsx", MakeZip(testing::FeaturePackage())));
        ASSERT_TRUE(opened) << opened.GetError().message;
        m_book = std::make_unique<Workbook>(std::move(opened).Value());
    }

    // EXPECT is used because ASSERT returns without a value and so fits only void functions. A
    // failed save is therefore reported, and the reading is still tried.
    Parts Save()
    {
        const auto path = m_dir.Path() / "out.xlsx";
        const Status status = m_book->SaveAs(path);
        EXPECT_TRUE(status) << status.GetError().message;
        return ReadParts(path);
    }

    // The target of a relationship of a part, resolved; "" when there is none of that type.
    static std::string Target(const Parts& parts, const std::string& part, std::string_view typeName)
    {
        const auto rels = parts.find(RelsPartName(part));
        if (rels == parts.end()) {
            return {};
        }
        auto doc = ParseXmlPart(rels->second);
        for (pugi::xml_node rel = doc->document_element().child("Relationship"); rel;
             rel = rel.next_sibling("Relationship")) {
            // The type is compared by its last segment, so different prefixes for the same kind
            // match. Without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the
            // whole text. The first match is the one returned.
            const std::string_view type = rel.attribute("Type").value();
            if (type.substr(type.rfind('/') + 1) == typeName) {
                // An external target is an address outside the package and is returned as written;
                // others are relative to the part that owns the relationship and must be resolved
                // against it.
                return std::string_view(rel.attribute("TargetMode").value()) == "External"
                           ? std::string(rel.attribute("Target").value())
                           : ResolveTarget(part, rel.attribute("Target").value());
            }
        }
        return {};
    }

    // Goes from the sheet's name to its r:id, from there to the relationship with that Id, and
    // resolves its target against the workbook part. Going through the package this way spares the
    // tests from assuming which file name a copy was given. The name must match exactly, case
    // included.
    static std::string SheetPart(const Parts& parts, const std::string& name)
    {
        auto workbook = ParseXmlPart(parts.at("xl/workbook.xml"));
        auto rels = ParseXmlPart(parts.at("xl/_rels/workbook.xml.rels"));
        const auto sheet =
            workbook->document_element().child("sheets").find_child_by_attribute("sheet", "name", name.c_str());
        const auto rel =
            rels->document_element().find_child_by_attribute("Relationship", "Id", sheet.attribute("r:id").value());
        return ResolveTarget("xl/workbook.xml", rel.attribute("Target").value());
    }

    // One line for each defined name, as "name@sheet=reference", with "-" for a name that belongs
    // to the whole workbook: "Total@-=Data!$B$3". Sorting makes the order in the file irrelevant,
    // but the expected lists must then be in byte order, where "T" comes before "_".
    static std::vector<std::string> Names(const Parts& parts)
    {
        auto workbook = ParseXmlPart(parts.at("xl/workbook.xml"));
        std::vector<std::string> names;
        for (pugi::xml_node name = workbook->document_element().child("definedNames").child("definedName"); name;
             name = name.next_sibling("definedName")) {
            names.push_back(std::string(name.attribute("name").value()) + "@" +
                            name.attribute("localSheetId").as_string("-") + "=" + name.text().get());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the workbook and therefore destroyed after it, so the folder outlives the
    // book opened from it.
    TempDir m_dir;
    std::unique_ptr<Workbook> m_book;
};

TEST_F(SheetCopy, InsertedBetweenSheetsRenumbersLocalNamesAndCopiesItsOwn)
{
    // The arguments are the source and the sheet to insert after, so the copy lands at index 1 and
    // Other moves to 2. Other's print area must move from local id 1 to 2 with it, and the copy
    // gets print titles of its own. Total belongs to the workbook, so it is not duplicated and
    // still points at Data.
    auto copy = m_book->CopySheet(0, 0);
    ASSERT_TRUE(copy) << copy.GetError().message;
    EXPECT_EQ(copy.Value(), 1);
    EXPECT_EQ(m_book->SheetName(1), "Data (2)");
    EXPECT_EQ(m_book->SheetName(2), "Other");
    EXPECT_EQ(m_book->ActiveSheet(), 1);
    const Parts parts = Save();
    const std::vector<std::string> expected = {
        "Total@-=Data!$B$3",
        "_xlnm.Print_Area@2=Other!$A$1:$B$2",
        "_xlnm.Print_Titles@0=Data!$1:$1",
        "_xlnm.Print_Titles@1='Data (2)'!$1:$1",
    };
    EXPECT_EQ(Names(parts), expected);
}

TEST_F(SheetCopy, LocalNamesStayRightWhetherCopiesGoLastOrBetween)
{
    // The second copy pushes Other to 2 and Data (2) to 3, so the local ids already given out must
    // be renumbered. The third copies that moved sheet and gets print titles for index 4, which
    // shows that its names were looked up by its new position.
    ASSERT_EQ(m_book->CopySheet(0, 1).Value(), 2);  // Data, Other, Data (2)
    ASSERT_EQ(m_book->CopySheet(0, 0).Value(), 1);  // Data, Data (3), Other, Data (2)
    ASSERT_EQ(m_book->CopySheet(3, 3).Value(), 4);  // ..., Data (2), Data (4)
    const std::vector<std::string> expected = {
        "Total@-=Data!$B$3",
        "_xlnm.Print_Area@2=Other!$A$1:$B$2",
        "_xlnm.Print_Titles@0=Data!$1:$1",
        "_xlnm.Print_Titles@1='Data (3)'!$1:$1",
        "_xlnm.Print_Titles@3='Data (2)'!$1:$1",
        "_xlnm.Print_Titles@4='Data (4)'!$1:$1",
    };
    EXPECT_EQ(Names(Save()), expected);
}

TEST_F(SheetCopy, RenamingUpdatesTheNamesThatReferToTheSheet)
{
    const int copy = m_book->CopySheet(0, 1).Value();
    ASSERT_TRUE(m_book->RenameSheet(copy, "Blad 2"));
    // An apostrophe in a sheet name is doubled inside the quotes, so Kim's is written 'Kim''s'.
    // The copy was renamed first, and its print titles must stay on Blad 2 when the source gets
    // another name.
    ASSERT_TRUE(m_book->RenameSheet(0, "Kim's"));
    const std::vector<std::string> expected = {
        "Total@-='Kim''s'!$B$3",
        "_xlnm.Print_Area@1=Other!$A$1:$B$2",
        "_xlnm.Print_Titles@0='Kim''s'!$1:$1",
        "_xlnm.Print_Titles@2='Blad 2'!$1:$1",
    };
    EXPECT_EQ(Names(Save()), expected);
}

TEST(SheetCopyFormulas, ACopyNamesItselfWhereItsSourceDid)
{
    TempDir dir;
    Parts parts = testing::FeaturePackage();
    // The formulas name their own sheet both plain and in quotes, another sheet, and, as a trap,
    // the text "Other!" inside a string, which is no reference and must be left alone.
    parts["xl/worksheets/sheet2.xml"] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
        "<c r=\"A1\"><f>Other!B1+Data!B3</f><v>0</v></c><c r=\"B1\"><f>\"Other!\"&amp;'Other'!C1</f><v>0</v></c>"
        "</row></sheetData></worksheet>";
    auto opened = Workbook::Open(dir.WriteFile("f.xlsx", MakeZip(parts)));
    ASSERT_TRUE(opened);
    const int copy = opened->CopySheet(1, 1).Value();
    // Saved both before and after the rename, so that a mistake made while copying can be told
    // from one made while renaming.
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "copied.xlsx"));
    ASSERT_TRUE(opened->RenameSheet(copy, "Blad 3"));
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "renamed.xlsx"));
    // Reads the formulas of the first row only, which is where the package above has them. Parsing
    // turns &amp;amp; back into &amp;, so the expected texts are unescaped.
    const auto formulas = [&](const char* file, const char* part) {
        auto sheet = ParseXmlPart(ReadParts(dir.Path() / file).at(part));
        std::vector<std::string> texts;
        for (pugi::xml_node cell = sheet->document_element().child("sheetData").child("row").child("c"); cell;
             cell = cell.next_sibling("c")) {
            texts.emplace_back(cell.child("f").text().get());
        }
        return texts;
    };
    EXPECT_EQ(formulas("copied.xlsx", "xl/worksheets/sheet2.xml"),
              (std::vector<std::string>{"Other!B1+Data!B3", "\"Other!\"&'Other'!C1"}));
    EXPECT_EQ(formulas("copied.xlsx", "xl/worksheets/sheet3.xml"),
              (std::vector<std::string>{"'Other (2)'!B1+Data!B3", "\"Other!\"&'Other (2)'!C1"}));
    EXPECT_EQ(formulas("renamed.xlsx", "xl/worksheets/sheet3.xml"),
              (std::vector<std::string>{"'Blad 3'!B1+Data!B3", "\"Other!\"&'Blad 3'!C1"}));
}

TEST_F(SheetCopy, OwnPartsAreDuplicatedAndMediaShared)
{
    ASSERT_TRUE(m_book->CopySheet(0, 1));
    ASSERT_TRUE(m_book->CopySheet(0, 2));
    const Parts parts = Save();
    const std::string source = SheetPart(parts, "Data");
    std::set<std::string> seen;
    // Both counters follow the order in which the sheets came to be, source first, so the list of
    // names below must keep that order.
    int block = 1;
    long tableId = 1;
    for (const std::string name : {"Data", "Data (2)", "Data (3)"}) {
        SCOPED_TRACE(name);
        const std::string part = SheetPart(parts, name);
        for (const char* type : {"drawing", "vmlDrawing", "comments", "table", "printerSettings"}) {
            const std::string target = Target(parts, part, type);
            ASSERT_TRUE(parts.count(target)) << type << " " << target;
            // A part seen before means that two sheets point at the same one, and a change to one
            // sheet would then show in the other.
            EXPECT_TRUE(seen.insert(target).second) << type << " shared: " << target;
        }
        EXPECT_EQ(parts.at(Target(parts, part, "printerSettings")),
                  parts.at("xl/printerSettings/printerSettings1.bin"));
        EXPECT_EQ(Target(parts, part, "hyperlink"), "https://example.com/a?b=1&c=2");
        // The drawing is the copy's own, but the picture it shows is not duplicated: the
        // relationship followed from each drawing must end at the same media part.
        EXPECT_EQ(Target(parts, Target(parts, part, "drawing"), "image"), "xl/media/image1.png");

        // Comments keep their text; their VML claims shape ids of its own.
        EXPECT_NE(parts.at(Target(parts, part, "comments")).find("Kolla kabeln"), std::string::npos);
        const std::string& vml = parts.at(Target(parts, part, "vmlDrawing"));
        // Shape ids are handed out in blocks of 1024, and a drawing states its block in the data
        // attribute. The three sheets claim blocks 1, 2 and 3, so their first shapes are numbered
        // 1025, 2049 and 3073 and cannot collide.
        EXPECT_NE(vml.find("data=\"" + std::to_string(block) + "\""), std::string::npos) << vml;
        EXPECT_NE(vml.find("_x0000_s" + std::to_string(block * 1024 + 1)), std::string::npos);
        ++block;

        // Tables have workbook-wide ids and names.
        auto table = ParseXmlPart(parts.at(Target(parts, part, "table")));
        EXPECT_EQ(table->document_element().attribute("id").as_int(), tableId);
        // The source keeps id 1 and the name Kablar; the copies become Kablar_2 and Kablar_3, with
        // the id as the suffix. Both name and displayName have to change.
        const std::string expectedName = tableId == 1 ? "Kablar" : "Kablar_" + std::to_string(tableId);
        EXPECT_STREQ(table->document_element().attribute("name").value(), expectedName.c_str());
        EXPECT_STREQ(table->document_element().attribute("displayName").value(), expectedName.c_str());
        ++tableId;
    }
    // Each new part is declared: by override where the source had one, else by its extension's default.
    auto types = ParseXmlPart(parts.at("[Content_Types].xml"));
    for (const std::string& part : seen) {
        const bool overridden = static_cast<bool>(
            types->document_element().find_child_by_attribute("Override", "PartName", ("/" + part).c_str()));
        const std::string extension = part.substr(part.rfind('.') + 1);
        const bool defaulted = static_cast<bool>(
            types->document_element().find_child_by_attribute("Default", "Extension", extension.c_str()));
        EXPECT_TRUE(overridden || defaulted) << part;
    }
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [](const auto& p) { return p.first.starts_with("xl/media/"); }),
              1);
}

// Table ids go to 4,294,967,295, past what 32 signed bits (long on Windows) hold.
TEST_F(SheetCopy, ATableIdPastTheSigned32BitRangeIsCountedOn)
{
    TempDir dir;
    Parts package = testing::FeaturePackage();
    std::string& table = package.at("xl/tables/table1.xml");
    const std::string oldId = "id=\"1\" name=\"Kablar\"";
    // The search text includes the name so that it matches the id of the table itself and not
    // another id in the part. If the text were not there, replace would throw rather than let the
    // test run on an unchanged table.
    table.replace(table.find(oldId), oldId.size(), "id=\"4294967294\" name=\"Kablar\"");
    auto opened = Workbook::Open(dir.WriteFile("big-id.xlsx", MakeZip(package)));
    ASSERT_TRUE(opened) << opened.GetError().message;
    ASSERT_TRUE(opened->CopySheet(0, 1));
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "copied.xlsx"));
    const Parts parts = ReadParts(dir.Path() / "copied.xlsx");
    auto copy = ParseXmlPart(parts.at(Target(parts, SheetPart(parts, "Data (2)"), "table")));
    // Compared as text, since reading the value as an int could not represent it. The copy takes
    // the source's 4294967294 plus one, the last id there is room for.
    EXPECT_STREQ(copy->document_element().attribute("id").value(), "4294967295");
}

TEST_F(SheetCopy, TheCopyHasItsOwnExtensionRuleIdsAndNoCodeName)
{
    ASSERT_TRUE(m_book->CopySheet(0, 1));
    const Parts parts = Save();
    auto source = ParseXmlPart(parts.at(SheetPart(parts, "Data")));
    auto copy = ParseXmlPart(parts.at(SheetPart(parts, "Data (2)")));
    // A data bar rule is stored in two places: the ordinary rule holds an id that points to the
    // extended rule in the sheet's own extLst. This reads the id at the extended rule, and the
    // next helper reads the reference to it.
    const auto ruleId = [](const pugi::xml_document& doc) {
        return std::string(doc.document_element()
                               .child("extLst")
                               .child("ext")
                               .child("x14:conditionalFormattings")
                               .child("x14:conditionalFormatting")
                               .child("x14:cfRule")
                               .attribute("id")
                               .value());
    };
    const auto link = [](const pugi::xml_document& doc) {
        return std::string(doc.document_element()
                               .child("conditionalFormatting")
                               .find_child_by_attribute("cfRule", "type", "dataBar")
                               .child("extLst")
                               .child("ext")
                               .child("x14:id")
                               .text()
                               .get());
    };
    EXPECT_EQ(ruleId(*source), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_NE(ruleId(*copy), ruleId(*source));
    // A new id must be written at both ends. Changed at only one, the copy's rule would lose its
    // extension or point to the id used in the source.
    EXPECT_EQ(link(*copy), ruleId(*copy));
    EXPECT_EQ(link(*source), ruleId(*source));
    EXPECT_STREQ(source->document_element().child("sheetPr").attribute("codeName").value(), "Blad1");
    // The code name ties a sheet to its module in a macro project and has to be unique, so the
    // copy goes without one while the source keeps its own.
    EXPECT_FALSE(copy->document_element().child("sheetPr").attribute("codeName"));
    // Validation, hyperlinks and the rest of the frame came along.
    for (const char* element : {"dataValidations", "hyperlinks", "mergeCells", "colBreaks", "pageSetup"}) {
        EXPECT_TRUE(copy->document_element().child(element)) << element;
    }
}

TEST_F(SheetCopy, OnlyOneSheetStaysSelected)
{
    ASSERT_TRUE(m_book->CopySheet(0, 1));
    // Another sheet than the copy is chosen, so the selection has to be cleared wherever it was.
    // Two sheets marked tabSelected would open as a group, where typing in one changes both;
    // activeTab must agree with the one that is left.
    ASSERT_TRUE(m_book->SelectSheet(1));
    const Parts parts = Save();
    int selected = 0;
    for (const char* name : {"Data", "Other", "Data (2)"}) {
        auto sheet = ParseXmlPart(parts.at(SheetPart(parts, name)));
        if (sheet->document_element().child("sheetViews").child("sheetView").attribute("tabSelected").as_bool()) {
            ++selected;
            EXPECT_STREQ(name, "Other");
        }
    }
    EXPECT_EQ(selected, 1);
    auto workbook = ParseXmlPart(parts.at("xl/workbook.xml"));
    EXPECT_EQ(workbook->document_element().child("bookViews").child("workbookView").attribute("activeTab").as_int(), 1);
}

// Renaming a sheet whose name has characters written differently in the part (quotes, &, <, letters
// beyond ASCII) still finds every formula that names it, whatever case the formula wrote it in.
TEST(SheetCopyFormulas, FormulasFollowARenameFromANameWithSpecialCharacters)
{
    // The second name is split into two literals because a hex escape takes as many hex digits as
    // follow: the letter b after \xA5 would be read as part of it.
    const char* const names[] = {"Kim's",
                                 "Bl\xC3\xA5"
                                 "b\xC3\xA4r & co",
                                 "a<b>c", "(2)", "&"};
    for (const char* name : names) {
        TempDir dir;
        Parts parts = testing::FeaturePackage();
        parts["xl/worksheets/sheet2.xml"] =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
            "<c r=\"A1\"><f>other!B1+Data!B3</f><v>0</v></c><c r=\"B1\"><f>SUM('OTHER'!C1:C2)</f><v>0</v></c>"
            "</row></sheetData></worksheet>";
        auto opened = Workbook::Open(dir.WriteFile("f.xlsx", MakeZip(parts)));
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->RenameSheet(1, name)) << name;
        // The first rename writes the special name into the formulas, quoted and escaped as it
        // needs; the second has to find it there again. Final needs no quotes, so the ones the
        // formula began with are gone at the end.
        ASSERT_TRUE(opened->RenameSheet(1, "Final")) << name;
        ASSERT_TRUE(opened->SaveAs(dir.Path() / "renamed.xlsx"));
        auto sheet = ParseXmlPart(ReadParts(dir.Path() / "renamed.xlsx").at("xl/worksheets/sheet2.xml"));
        std::vector<std::string> texts;
        for (pugi::xml_node cell = sheet->document_element().child("sheetData").child("row").child("c"); cell;
             cell = cell.next_sibling("c")) {
            texts.emplace_back(cell.child("f").text().get());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"Final!B1+Data!B3", "SUM(Final!C1:C2)"})) << name;
    }
}

TEST_F(SheetCopy, SheetTitlesInTheDocumentPropertiesFollow)
{
    const int copy = m_book->CopySheet(0, 1).Value();
    ASSERT_TRUE(m_book->RenameSheet(copy, "1"));
    const Parts parts = Save();
    auto app = ParseXmlPart(parts.at("docProps/app.xml"));
    std::vector<std::string> titles;
    for (pugi::xml_node title = app->document_element().child("TitlesOfParts").child("vt:vector").first_child(); title;
         title = title.next_sibling()) {
        titles.emplace_back(title.text().get());
    }
    // The title of the copy goes after the other sheets but before the defined names, because the
    // list is grouped by kind. The vector's size and the number of sheets in the heading pairs,
    // now 3, have to match it, as readers use those counts to divide the list.
    const std::vector<std::string> expected = {"Data", "Other", "1", "Data!Print_Titles"};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(app->document_element().child("TitlesOfParts").child("vt:vector").attribute("size").as_int(), 4);
    const pugi::xml_node pairs = app->document_element().child("HeadingPairs").child("vt:vector");
    EXPECT_EQ(pairs.first_child().next_sibling().child("vt:i4").text().as_int(), 3);
}

TEST_F(SheetCopy, NamesOfCopiesCountUpAndStayShortEnough)
{
    // This name is exactly 31 characters, the longest allowed, so a copy's number cannot simply be
    // added to it.
    ASSERT_TRUE(m_book->RenameSheet(1, "Ett mycket långt bladnamn för31"));
    EXPECT_EQ(m_book->SheetName(m_book->CopySheet(0, 1).Value()), "Data (2)");
    EXPECT_EQ(m_book->SheetName(m_book->CopySheet(0, 1).Value()), "Data (3)");
    // A copy of a copy counts on from the same stem.
    EXPECT_EQ(m_book->SheetName(m_book->CopySheet(*m_book->FindSheet("Data (2)"), 1).Value()), "Data (4)");
    // Case does not matter when finding a sheet; a long name is cut to leave room for the number.
    const auto longName = m_book->FindSheet("ett MYCKET långt bladnamn för31");
    ASSERT_TRUE(longName);
    // The suffix " (2)" takes 4 characters, which leaves 27 of the original name and makes 31
    // again. Characters are counted, not bytes: the å takes two bytes in UTF-8.
    EXPECT_EQ(m_book->SheetName(m_book->CopySheet(*longName, 0).Value()), "Ett mycket långt bladnamn f (2)");
}

TEST_F(SheetCopy, SheetsAreFoundByNameAfterCopiesBetweenOthersAndRenames)
{
    // Data, Other -> Data, Data (2), Other -> Data, Data (3), Data (2), Other, renamed on the way.
    ASSERT_EQ(m_book->CopySheet(0, 0).Value(), 1);
    ASSERT_TRUE(m_book->RenameSheet(2, "Åter"));
    ASSERT_EQ(m_book->CopySheet(0, 0).Value(), 1);
    ASSERT_TRUE(m_book->RenameSheet(0, "Första"));
    // Lookups cover old names that must no longer be found, new ones in another case, including
    // letters beyond ASCII such as Å and Ö, and sheets whose index moved when a copy was put
    // before them. An empty name finds nothing.
    const std::pair<const char*, std::optional<int>> lookups[] = {
        {"Första", 0},   {"FÖRSTA", 0}, {"Data", std::nullopt},  {"data (3)", 1},
        {"Data (2)", 2}, {"åTER", 3},   {"Other", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, index] : lookups) {
        EXPECT_EQ(m_book->FindSheet(name), index) << name;
    }
    // The old names are free again, the new ones taken without regard to case.
    EXPECT_TRUE(m_book->RenameSheet(3, "Other"));
    // Refused because sheet 0 is called Första, and names that differ only in case count as the
    // same.
    EXPECT_FALSE(m_book->RenameSheet(2, "första"));
    EXPECT_EQ(m_book->FindSheet("OTHER"), 3);
}

TEST_F(SheetCopy, SheetNamesThatWouldBreakTheFileAreRefused)
{
    // In turn: an empty name, one of 32 characters, the characters that are not allowed, an
    // apostrophe first or last, and the name of the other sheet in two spellings.
    for (const char* name : {"", "Ett namn med trettiotvå tecken..", "a:b", "A/B", "x\\y", "fråga?", "st*r", "[1]",
                             "'citat", "citat'", "other", "OTHER"}) {
        const Status status = m_book->RenameSheet(0, name);
        ASSERT_FALSE(status) << name;
        EXPECT_EQ(status.GetError().kind, ErrorKind::InvalidArgument) << name;
    }
    // DATA is accepted although the sheet is called Data, since a sheet does not clash with
    // itself. The last name has 31 characters and is just short enough.
    for (const char* name : {"DATA", "Blad 1", "Ställverk Älvsby", "Namn med trettioett tecken....."}) {
        EXPECT_TRUE(m_book->RenameSheet(0, name)) << name;
    }
    // With two sheets the valid indexes are 0 and 1, so both a source that does not exist and a
    // position after a missing sheet are refused.
    EXPECT_FALSE(m_book->CopySheet(5, 0));
    EXPECT_FALSE(m_book->CopySheet(0, 2));
}

}  // namespace
}  // namespace fyllark::workbook
