// The results the engine stores beside formulas on save: a table of formulas with what is stored for
// each, read back from the saved sheet part.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/FormulaEvaluation.h"
#include "workbook/OoxmlText.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

// Swaps the first occurrence only and works on its own copy of the text. When the wanted piece is
// missing, the test is marked failed and the text comes back unchanged, because
// std::string::replace called with npos would throw.
std::string Replace(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, so they do not compile
    // in a function that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The rows go in as raw XML, so the caller must already have escaped any formula text in them. An
// empty string gives a valid sheet with no cells.
std::string SheetPart(const std::string& rows)
{
    return std::string(testing::kXmlHead) +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

// Many formulas in the table hold '&', '<' or quotes, which would break or change the XML if
// pasted in raw. For example, 1<"a" needs its '<' turned into an entity before it can stand inside
// an f element.
std::string Escaped(std::string_view text)
{
    std::string out;
    AppendXmlEscaped(out, text);
    return out;
}

// Three sheets: "Huvuduppgifter" and "Huvud uppgifter" hold the values, "Sida" the formulas.
Parts FormulaPackage(const std::string& valueRows, const std::string& formulaRows)
{
    // The value rows fill the sheet the base package already has. That sheet is called Blad1 until
    // the replacement in the workbook part below renames it.
    Parts parts = testing::OneSheetPackage(SheetPart(valueRows));
    const std::string worksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    const std::string worksheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    // A new sheet needs three entries that agree: a content type for its part, a sheet element
    // with an r:id, and a relationship with that id which points at the part. This one and the
    // next two replacements add them for sheet2.xml and sheet3.xml.
    parts["[Content_Types].xml"] = Replace(
        parts["[Content_Types].xml"], "</Types>",
        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + worksheetType +
            "\"/><Override PartName=\"/xl/worksheets/sheet3.xml\" ContentType=\"" + worksheetType + "\"/></Types>");
    // The order of these elements sets the sheet indexes the tests pass to the workbook: 0 is
    // Huvuduppgifter, 1 is Huvud uppgifter and 2 is Sida. The name with a space is there so that
    // formulas must quote it.
    parts["xl/workbook.xml"] = Replace(parts["xl/workbook.xml"], "<sheet name=\"Blad1\" sheetId=\"1\" r:id=\"rId1\"/>",
                                       "<sheet name=\"Huvuduppgifter\" sheetId=\"1\" r:id=\"rId1\"/>"
                                       "<sheet name=\"Huvud uppgifter\" sheetId=\"2\" r:id=\"rId5\"/>"
                                       "<sheet name=\"Sida\" sheetId=\"3\" r:id=\"rId6\"/>");
    parts["xl/_rels/workbook.xml.rels"] =
        Replace(parts["xl/_rels/workbook.xml.rels"], "</Relationships>",
                "<Relationship Id=\"rId5\" Type=\"" + worksheetRel +
                    "\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId6\" Type=\"" + worksheetRel +
                    "\" Target=\"worksheets/sheet3.xml\"/></Relationships>");
    // Left empty here. A test that needs cells on this sheet writes them through the workbook or
    // replaces the part before zipping.
    parts["xl/worksheets/sheet2.xml"] = SheetPart("");
    parts["xl/worksheets/sheet3.xml"] = SheetPart(formulaRows);
    return parts;
}

// What a saved cell holds: its t ("" when absent), and its value element's text, or "(none)" without one.
struct Stored {
    std::string type;
    std::string value;
};

// Reads a saved sheet part into a map keyed by cell reference, such as "B12". Results are compared
// as the stored strings, not as parsed numbers, so a difference in the last digit shows up.
std::map<std::string, Stored> StoredCells(const std::string& sheetXml)
{
    std::map<std::string, Stored> cells;
    // The nodes below are only handles into this document, so it has to live until the loops are
    // done. The map holds copies of the strings and outlives it.
    auto doc = ParseXmlPart(sheetXml);
    for (pugi::xml_node row : doc->document_element().child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            const pugi::xml_node value = cell.child("v");
            // A second v element would mean that the new result was added beside the stale one
            // instead of replacing it. On a cell without any v the null node has no sibling, and
            // the check passes.
            EXPECT_FALSE(value.next_sibling("v")) << cell.attribute("r").value() << ": two results";
            // An empty v element gives "", which differs from "(none)". The table needs that
            // difference: ""&Huvuduppgifter!B11 stores an empty text, while NOW() stores nothing.
            cells[cell.attribute("r").value()] =
                Stored{cell.attribute("t").value(), value ? value.text().get() : std::string("(none)")};
        }
    }
    return cells;
}

// One row of the table. The position matters: case i becomes cell A(i+1) on Sida, so the first
// case is A1.
struct Case {
    // Written as in the f element, without a leading '=' and not yet XML-escaped; the test escapes
    // it when it builds the row.
    const char* formula;
    const char* type;   // t of the stored result: "str", "b", "e", or "" for a number
    // The exact text of the v element. A number keeps the digits it needs, so 0.1+0.2 is
    // 0.30000000000000004, but joined to a text it is rounded to 15 significant digits and becomes
    // 0.3.
    const char* value;  // "(none)": no result is stored
};

// Values: B7 "Kim Ek", B8 "0012" and C3 "x" written as texts, B9 1.5, B10 3, B11 empty, B12 a formula on
// B9, B13 and B14 a circle, B15 #N/A, B16 TRUE, C1 1, C2 2; 'Huvud uppgifter'!B7 "Åsa Öberg" written.
const std::vector<Case> kCases = {
    // The title blocks of the templates.
    {"Huvuduppgifter!B7", "str", "Kim Ek"},
    {"\"\"&Huvuduppgifter!B7", "str", "Kim Ek"},
    {"\"Upprättad av: \"&Huvuduppgifter!B7", "str", "Upprättad av: Kim Ek"},
    {"\"Kim \"\"Ek\"\" \"&Huvuduppgifter!B10", "str", "Kim \"Ek\" 3"},
    {"'Huvud uppgifter'!B7", "str", "Åsa Öberg"},
    {"\"Granskad: \"&'Huvud uppgifter'!$B$7", "str", "Granskad: Åsa Öberg"},
    {"HUVUDUPPGIFTER!b7", "str", "Kim Ek"},
    {"'Huvuduppgifter'!B7&\" / \"&'Huvud uppgifter'!B7", "str", "Kim Ek / Åsa Öberg"},
    // Written texts stay texts; numbers join as General shows them; empty is "" or 0.
    {"Huvuduppgifter!B8", "str", "0012"},
    {"\"Nr \"&Huvuduppgifter!B8", "str", "Nr 0012"},
    {"\"x\"&Huvuduppgifter!B9", "str", "x1.5"},
    {"Huvuduppgifter!B10&\" st\"", "str", "3 st"},
    {"Huvuduppgifter!B11", "", "0"},
    {"\"\"&Huvuduppgifter!B11", "str", ""},
    {"Huvuduppgifter!B11+1", "", "1"},
    {"CONCATENATE(\"a\",Huvuduppgifter!B9,\"b\",Huvuduppgifter!B11)", "str", "a1.5b"},
    {"\"\"&(0.1+0.2)", "str", "0.3"},
    {"0.1+0.2", "", "0.30000000000000004"},
    {"\"\"&1125899906842624", "str", "1.12589990684262E+15"},
    {"\"\"&1/3", "str", "0.333333333333333"},
    {"\"\"&0.0001", "str", "0.0001"},
    {"\"\"&0.00001", "str", "1E-05"},
    {"\"\"&-2.50", "str", "-2.5"},
    // Arithmetic and comparisons.
    {"-Huvuduppgifter!B9*(2+1)", "", "-4.5"},
    {"Huvuduppgifter!B8+1", "", "13"},
    {"50%", "", "0.5"},
    {"Huvuduppgifter!B12", "", "3"},
    {"Huvuduppgifter!B16+1", "", "2"},
    {"Huvuduppgifter!B7=\"KIM EK\"", "b", "1"},
    {"Huvuduppgifter!B9<>1.5", "b", "0"},
    {"1<\"a\"", "b", "1"},
    {"\"b\">\"A\"", "b", "1"},
    {"Huvuduppgifter!B11=\"\"", "b", "1"},
    {"\"5 €\"=\"5 €\"", "b", "1"},
    {"\"5 €\"=\"5 e\"", "(none)", "(none)"},
    {"IF(Huvuduppgifter!B9>1,\"stor\",\"liten\")", "str", "stor"},
    {"IF(Huvuduppgifter!B11=\"\",\"tom\",Huvuduppgifter!B11)", "str", "tom"},
    {"IF(0,1)", "b", "0"},
    {"IF(1,,2)", "", "0"},
    {"IF(1,\"ja\",1/0)", "str", "ja"},
    // Text functions.
    {"TRIM(\"  a   b  \")", "str", "a b"},
    {"UPPER(\"åsa öberg\")", "str", "ÅSA ÖBERG"},
    {"LOWER('Huvud uppgifter'!B7)", "str", "åsa öberg"},
    {"LEFT(\"Ställverk\",4)", "str", "Stäl"},
    {"LEFT(\"Ställverk\")", "str", "S"},
    {"RIGHT(\"Ställverk\",3)", "str", "erk"},
    {"MID(\"Ställverk\",3,4)", "str", "ällv"},
    {"MID(\"abc\",5,2)", "str", ""},
    {"LEN(\"Ställverk\")", "", "9"},
    {"LEN(Huvuduppgifter!B9)", "", "3"},
    {"TEXT(1.005,\"0.00\")", "str", "1.01"},
    {"TEXT(2.5,\"0\")", "str", "3"},
    {"TEXT(-2.5,\"0\")", "str", "-3"},
    {"TEXT(7,\"000\")", "str", "007"},
    {"TEXT(0.125,\".00\")", "str", ".13"},
    {"TEXT(999.5,\"0\")", "str", "1000"},
    {"TEXT(Huvuduppgifter!B9,\"@\")", "str", "1.5"},
    {"TEXT(Huvuduppgifter!B8,\"0.0\")", "str", "12.0"},
    {"TEXT(\"abc\",\"0\")", "str", "abc"},
    {"SUM(Huvuduppgifter!C1:C3)", "", "3"},
    {"SUM(Huvuduppgifter!C1:C2,10,Huvuduppgifter!B11)", "", "13"},
    {"\"Summa \"&SUM(1,2)", "str", "Summa 3"},
    // Errors, as the spreadsheet gives them.
    {"Huvuduppgifter!B7+1", "e", "#VALUE!"},
    {"1/0", "e", "#DIV/0!"},
    {"Saknas!A1", "e", "#REF!"},
    {"\"a\"&'Saknas blad'!A1", "e", "#REF!"},
    {"#REF!+1", "e", "#REF!"},
    {"Huvuduppgifter!B15&\"x\"", "e", "#N/A"},
    {"SUM(Huvuduppgifter!B14:B15)", "(none)", "(none)"},
    {"SUM(Huvuduppgifter!B15:B16)", "e", "#N/A"},
    {"LEFT(\"abc\",-1)", "e", "#VALUE!"},
    {"MID(\"abc\",0,1)", "e", "#VALUE!"},
    // Outside what is computed exactly: no result.
    {"Huvuduppgifter!B13", "(none)", "(none)"},
    {"VLOOKUP(1,Huvuduppgifter!B1:C3,2)", "(none)", "(none)"},
    {"NOW()", "(none)", "(none)"},
    {"Huvudnamn", "(none)", "(none)"},
    {"Tabell1[Kolumn]", "(none)", "(none)"},
    {"[1]Blad1!A1", "(none)", "(none)"},
    {"Huvuduppgifter!C1:C2", "(none)", "(none)"},
    {"2^3", "(none)", "(none)"},
    {"\"x\"&TRUE", "(none)", "(none)"},
    {"\"12/3\"+1", "(none)", "(none)"},
    {"0.3-0.2-0.1", "(none)", "(none)"},
    {"UPPER(\"straße\")", "(none)", "(none)"},
    {"Huvuduppgifter!B7 Huvuduppgifter!B8", "(none)", "(none)"},
    {"\"a\"&", "(none)", "(none)"},
};

// Puts every case into one workbook, writes the text inputs through the API, saves once, and
// compares each formula cell of the saved part with its row in the table.
TEST(FormulaEvaluation, EachFormulaStoresTheResultASpreadsheetShows)
{
    // Only part of the inputs. B7, B8 and C3 are missing because SetCellText writes them below,
    // and B11 is left out so that it reads as empty. B12 to B14 carry a stale 0 that the save must
    // replace or drop.
    const std::string values = "<row r=\"1\"><c r=\"C1\"><v>1</v></c></row>"
                               "<row r=\"2\"><c r=\"C2\"><v>2</v></c></row>"
                               "<row r=\"9\"><c r=\"B9\"><v>1.5</v></c></row>"
                               "<row r=\"10\"><c r=\"B10\" t=\"n\"><v>3</v></c></row>"
                               "<row r=\"12\"><c r=\"B12\"><f>B9*2</f><v>0</v></c></row>"
                               "<row r=\"13\"><c r=\"B13\"><f>B14</f><v>0</v></c></row>"
                               "<row r=\"14\"><c r=\"B14\"><f>B13+1</f><v>0</v></c></row>"
                               "<row r=\"15\"><c r=\"B15\" t=\"e\"><v>#N/A</v></c></row>"
                               "<row r=\"16\"><c r=\"B16\" t=\"b\"><v>1</v></c></row>";
    std::string formulas;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        // Sheet rows count from 1 while the table counts from 0; the same shift is used when the
        // results are looked up.
        const std::string row = std::to_string(i + 1);
        // A stale cached result, as templates carry them, must not survive.
        formulas += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"n\"><f aca=\"false\">" +
                    Escaped(kCases[i].formula) + "</f><v>999</v></c></row>";
    }
    TempDir dir;
    auto book = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(FormulaPackage(values, formulas))));
    ASSERT_TRUE(book) << book.GetError().message;
    // The arguments are sheet index from 0, then row and column from 1, so (0, 7, 2) is B7 on
    // Huvuduppgifter.
    ASSERT_TRUE(book->SetCellText(0, 7, 2, "Kim Ek"));
    // Stored as text, so the zeros stay: "Nr "&B8 gives "Nr 0012". Arithmetic still converts it,
    // and B8+1 gives 13.
    ASSERT_TRUE(book->SetCellText(0, 8, 2, "0012"));
    // A text inside a summed range is skipped rather than an error: SUM(C1:C3) is 1+2 = 3 although
    // C3 holds "x".
    ASSERT_TRUE(book->SetCellText(0, 3, 3, "x"));
    ASSERT_TRUE(book->SetCellText(1, 7, 2, "Åsa Öberg"));
    ASSERT_TRUE(book->SaveAs(dir.Path() / "ut.xlsx"));
    const Parts saved = ReadParts(dir.Path() / "ut.xlsx");

    const auto cells = StoredCells(saved.at("xl/worksheets/sheet3.xml"));
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const Case& expected = kCases[i];
        // at() throws if a formula cell was lost in the save, which fails the test instead of
        // comparing against an empty entry.
        const Stored& stored = cells.at("A" + std::to_string(i + 1));
        EXPECT_EQ(stored.value, expected.value) << expected.formula;
        // A cell left without a result must also lose its t attribute. The rows were built with
        // t="n", so this shows that the old type is cleared along with the old value.
        EXPECT_EQ(stored.type, std::string(expected.value) == "(none)" ? "" : expected.type) << expected.formula;
    }
    // The value sheet's own formulas get theirs too, the circle none.
    const auto own = StoredCells(saved.at("xl/worksheets/sheet1.xml"));
    // B12 is B9*2 = 1.5*2 = 3, in place of the cached 0.
    EXPECT_EQ(own.at("B12").value, "3");
    // B13 reads B14 and B14 reads B13+1, so neither has a value. The cached 0 must go as well,
    // since it would look like a computed result.
    EXPECT_EQ(own.at("B13").value, "(none)");
    EXPECT_EQ(own.at("B14").value, "(none)");
    // Asks the spreadsheet program to recalculate when it opens the file, which is how cells saved
    // without a result get one.
    EXPECT_NE(saved.at("xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

TEST(FormulaEvaluation, SharedFormulasAreComputedForEachCellTheyCover)
{
    // D1:D3 share Huvuduppgifter!C1*2 (relative: C1, C2, C3), E1:E2 share $C$1+C1; F1 is an array formula,
    // left without a result.
    const std::string values = "<row r=\"1\"><c r=\"C1\"><v>1</v></c></row><row r=\"2\"><c r=\"C2\"><v>2</v></c></row>"
                               "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    // The old results come in several shapes: a plain v, one with an xml:space attribute and one
    // that is empty. Each has to be replaced by a single new v or removed. E3 names a shared
    // index, 7, that no cell defines.
    const std::string formulas =
        "<row r=\"1\"><c r=\"D1\"><f t=\"shared\" ref=\"D1:D3\" si=\"0\">Huvuduppgifter!C1*2</f><v>9</v></c>"
        "<c r=\"E1\"><f t=\"shared\" ref=\"E1:E2\" si=\"1\">Huvuduppgifter!$C$1+Huvuduppgifter!C1</f><v>9</v></c>"
        "<c r=\"F1\"><f t=\"array\" ref=\"F1\">Huvuduppgifter!C1*2</f><v>9</v></c></row>"
        "<row r=\"2\"><c r=\"D2\"><f t=\"shared\" si=\"0\"/><v xml:space=\"preserve\"> 9</v></c><c r=\"E2\"><f "
        "t=\"shared\" "
        "si=\"1\"/><v/></c>"
        "</row><row r=\"3\"><c r=\"D3\"><f t=\"shared\" si=\"0\"/><v>9</v></c>"
        "<c r=\"E3\"><f t=\"shared\" si=\"7\"/><v>9</v></c></row>";
    TempDir dir;
    auto book = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(FormulaPackage(values, formulas))));
    ASSERT_TRUE(book) << book.GetError().message;
    // The only edit is to a sheet that none of these formulas reads, so Sida gets its results
    // although neither it nor its inputs were changed.
    ASSERT_TRUE(book->SetCellText(1, 1, 1, "ändrad"));
    ASSERT_TRUE(book->SaveAs(dir.Path() / "ut.xlsx"));
    const Parts saved = ReadParts(dir.Path() / "ut.xlsx");
    const auto cells = StoredCells(saved.at("xl/worksheets/sheet3.xml"));
    // A shared formula moves its relative references by the distance from the master cell. D2 lies
    // one row below D1, so C1 becomes C2 and the result is 2*2 = 4; D3 reaches the text in C3 and
    // gives #VALUE!. In E2 the $C$1 stays and only C1 moves: 1+2 = 3.
    const std::vector<std::tuple<const char*, const char*, const char*>> expected = {
        {"D1", "", "2"}, {"D2", "", "4"},      {"D3", "e", "#VALUE!"}, {"E1", "", "2"},
        {"E2", "", "3"}, {"F1", "", "(none)"}, {"E3", "", "(none)"},  // E3: no master for its si
    };
    for (const auto& [ref, type, value] : expected) {
        EXPECT_EQ(cells.at(ref).type, type) << ref;
        EXPECT_EQ(cells.at(ref).value, value) << ref;
    }
    // The formulas themselves are written as they were.
    const std::string& sheet = saved.at("xl/worksheets/sheet3.xml");
    EXPECT_NE(sheet.find("<f t=\"shared\" ref=\"D1:D3\" si=\"0\">Huvuduppgifter!C1*2</f><v>2</v>"), std::string::npos);
    // D2 keeps its empty f element, so the formula is not written out in full for it, and the
    // xml:space attribute of the old v is gone.
    EXPECT_NE(sheet.find("<f t=\"shared\" si=\"0\"/><v>4</v>"), std::string::npos);
    // The closing c tag directly after the formula shows that the stale 9 was removed, not just
    // left unread.
    EXPECT_NE(sheet.find("<f t=\"array\" ref=\"F1\">Huvuduppgifter!C1*2</f></c>"), std::string::npos);
}

// The two columns depend on each other's rows in opposite directions. Going down the sheet, each
// cell in A needs only the row above, while B1 has 2999 cells below it that must be known first,
// which is deep enough to exhaust the stack if each were a nested call.
TEST(FormulaEvaluation, LongChainsOfFormulasNeitherOverflowNorGoWrong)
{
    // Column A counts down the sheet (A1 = 1, A2 = A1+1, ...), column B up it (B3000 = 1, B2999 = B3000+1).
    constexpr int kRows = 3000;
    std::string formulas;
    for (int row = 1; row <= kRows; ++row) {
        const std::string r = std::to_string(row);
        // These cells have no v at all, so this test also covers adding a result where none was
        // cached.
        formulas += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><f>" +
                    (row == 1 ? std::string("1") : "A" + std::to_string(row - 1) + "+1") + "</f></c><c r=\"B" + r +
                    "\"><f>" + (row == kRows ? std::string("1") : "B" + std::to_string(row + 1) + "+1") +
                    "</f></c></row>";
    }
    TempDir dir;
    auto book = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(FormulaPackage("", formulas))));
    ASSERT_TRUE(book) << book.GetError().message;
    ASSERT_TRUE(book->SetCellText(0, 1, 1, "x"));
    ASSERT_TRUE(book->SaveAs(dir.Path() / "ut.xlsx"));
    const auto cells = StoredCells(ReadParts(dir.Path() / "ut.xlsx").at("xl/worksheets/sheet3.xml"));
    // Counts the cells of column B that did get a result, for the lower bound checked at the end.
    int upward = 0;
    for (int row = 1; row <= kRows; ++row) {
        const std::string r = std::to_string(row);
        // A1 is 1 and each row adds 1, so every cell in A must equal its own row number, with no
        // gaps allowed.
        EXPECT_EQ(cells.at("A" + r).value, r);
        // Too long a chain may leave a cell without a result, never with a wrong one.
        const std::string& up = cells.at("B" + r).value;
        if (up != "(none)") {
            // Counted from the bottom: B3000 is 3000-3000+1 = 1 and B2999 is 2.
            EXPECT_EQ(up, std::to_string(kRows - row + 1)) << "B" << r;
            ++upward;
        }
    }
    EXPECT_EQ(cells.at("B" + std::to_string(kRows)).value, "1");
    // Without this bound the loop would pass even if column B had no results at all, since it
    // accepts "(none)".
    EXPECT_GE(upward, 50);
}

TEST(FormulaEvaluation, TextResultsKeepCharactersXmlCannotCarry)
{
    // A tab, a carriage return, '<' and '&' in the joined text: stored escaped, read back unchanged.
    const std::string formulas = "<row r=\"1\"><c r=\"A1\"><f>Huvuduppgifter!A1&amp;\"&lt;&amp;\"</f></c></row>";
    TempDir dir;
    auto book = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(FormulaPackage("", formulas))));
    ASSERT_TRUE(book) << book.GetError().message;
    // An XML parser turns a raw carriage return into a line feed, so that character needs an
    // escape to survive. The literal _x0041_ looks like such an escape and would be read as "A" if
    // its underscore were not escaped in turn.
    ASSERT_TRUE(book->SetCellText(0, 1, 1, "a\tb\r\nc_x0041_"));
    ASSERT_TRUE(book->SaveAs(dir.Path() / "ut.xlsx"));
    const auto cells = StoredCells(ReadParts(dir.Path() / "ut.xlsx").at("xl/worksheets/sheet3.xml"));
    EXPECT_EQ(cells.at("A1").type, "str");
    // Both layers have to be undone: ParseXmlPart resolves the XML entities, and DecodeXstring the
    // _xHHHH_ escapes that are left in the text.
    EXPECT_EQ(DecodeXstring(cells.at("A1").value), "a\tb\r\nc_x0041_<&");
}

// Calls the number formatting directly, without a workbook, to pin down the limits that the joined
// texts in the table rely on.
TEST(FormulaEvaluation, GeneralNumberTextIsTheSpreadsheetsOwn)
{
    // Numbers are rounded to 15 significant digits before the form is chosen. 999999999999999.9
    // therefore rounds up to 1E+15, while 1e14 has exactly 15 digits and is written in full. Small
    // numbers change form between 0.0001 and 0.00001, exponents have at least two digits, and
    // negative zero loses its sign.
    const std::vector<std::pair<double, const char*>> cases = {
        {1.5, "1.5"},
        {3, "3"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1E+15"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e-5, "1E-05"},
        {-1.25e-7, "-1.25E-07"},
        {1e100, "1E+100"},
        {0.000123, "0.000123"},
        {-120, "-120"},
        {999999999999999.9, "1E+15"},
        {1.5e-300, "1.5E-300"},
        {12.5, "12.5"},
        {2.0 / 3, "0.666666666666667"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(GeneralNumberText(number), text) << number;
    }
}

// Pages held as their parts while the value their title block shows reaches it through a formula on another
// sheet: a change to the sheet at the end of the chain makes them again, as it makes the live ones.
TEST(FormulaEvaluation, HeldPagesFollowAChangeThatReachesThemThroughAnotherSheet)
{
    // Sida!A1 = 'Huvud uppgifter'!A1, which is =Huvuduppgifter!A1.
    Parts parts = FormulaPackage("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>gammal</t></is></c></row>",
                                 "<row r=\"1\"><c r=\"A1\"><f>'Huvud uppgifter'!A1</f></c></row>");
    // Takes the place of the empty second sheet and makes it the middle link, so that Sida does
    // not name the sheet that changes.
    parts["xl/worksheets/sheet2.xml"] = SheetPart("<row r=\"1\"><c r=\"A1\"><f>Huvuduppgifter!A1</f></c></row>");
    TempDir dir;
    OpenOptions options;
    // With no copies kept live, the pages made below are held as finished parts, which is the
    // state under test.
    options.liveCopies = 0;
    auto book = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(parts)), options);
    ASSERT_TRUE(book) << book.GetError().message;
    // Copies Sida, whose index stays 2, with the last sheet's index as the second argument: 2, 3
    // and then 4 as the count grows.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(book->CopySheet(2, book->SheetCount() - 1));
    }
    // Has to come after the copying: the copies were made while the cell still said "gammal", so a
    // held part that is not made again would save the old text.
    ASSERT_TRUE(book->SetCellText(0, 1, 1, "ny"));
    ASSERT_TRUE(book->SaveAs(dir.Path() / "ut.xlsx"));
    const Parts saved = ReadParts(dir.Path() / "ut.xlsx");
    int pages = 0;
    // The pages are recognised by the formula they contain, so the test does not depend on the
    // part names given to the copies. The middle sheet is not counted, because its own formula
    // names Huvuduppgifter.
    for (const auto& [name, text] : saved) {
        if (name.find("worksheets/sheet") == std::string::npos || name.find(".rels") != std::string::npos ||
            text.find("'Huvud uppgifter'!A1") == std::string::npos) {
            continue;
        }
        ++pages;
        const auto cells = StoredCells(text);
        ASSERT_TRUE(cells.count("A1")) << name;
        EXPECT_EQ(cells.at("A1").type, "str") << name;
        EXPECT_EQ(cells.at("A1").value, "ny") << name;
    }
    // Also guards the loop above, which would check nothing if no part matched.
    EXPECT_EQ(pages, 4) << "the page sheet and its three copies";
}

}  // namespace
}  // namespace fyllark::workbook
