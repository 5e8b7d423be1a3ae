// Templates from real spreadsheet programs carry things the engine's own tests rarely write: extra cell
// attributes, leftover parts, repeated rows, unknown attributes. Each must copy, fill, save and reopen.
#include <functional>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

const std::string kHead(testing::kXmlHead);
const std::string kSheetOpen = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// One sheet "Blad1" (xl/worksheets/sheet1.xml) whose content is sheetBody, with shared strings "Rubrik", "Gammal".
Parts OneSheetPackage(const std::string& sheetBody)
{
    return testing::OneSheetPackage(kHead + kSheetOpen + sheetBody + "</worksheet>", {"Rubrik", "Gammal"});
}

// The saved part of the sheet with this name.
std::string SheetPart(const Parts& saved, const Workbook& book, const std::string& name)
{
    for (const SheetInfo& sheet : book.Info().sheets) {
        if (sheet.name == name) {
            const auto found = saved.find(sheet.partName.substr(1));
            return found == saved.end() ? std::string() : found->second;
        }
    }
    return {};
}

int Occurrences(std::string_view text, std::string_view what)
{
    int count = 0;
    for (auto pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) {
        ++count;
    }
    return count;
}

struct QuirkCase {
    const char* name;
    std::function<Parts()> package;
    // What the saved package must show beyond the written cells coming back.
    std::function<void(const Parts& saved, const Workbook& reopened)> check;
};

class TemplateQuirks : public ::testing::TestWithParam<QuirkCase> {};

// The generation's use of a template: copy the page sheet, write into the copy and the source, save, reopen.
TEST_P(TemplateQuirks, CopyFillSaveAndReopenKeepingTheWrittenCells)
{
    TempDir dir;
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(GetParam().package())));
    ASSERT_TRUE(opened) << opened.GetError().message;
    Workbook& book = opened.Value();
    auto copy = book.CopySheet(0, 0);
    ASSERT_TRUE(copy) << copy.GetError().message;
    ASSERT_TRUE(book.RenameSheet(copy.Value(), "1"));
    ASSERT_TRUE(book.SetCellText(copy.Value(), 2, 3, "kopians"));
    ASSERT_TRUE(book.SetCellText(0, 2, 3, "mallens"));
    // The long sheet's closing line: a style of its own for the last written row.
    ASSERT_TRUE(book.SetBottomBorder(copy.Value(), CellRange{2, 1, 2, 3}, BorderWeight::Medium));
    const auto out = dir.Path() / "ut.xlsx";
    const Status saved = book.SaveAs(out);
    ASSERT_TRUE(saved) << saved.GetError().message;

    auto reopened = Workbook::Open(out);
    ASSERT_TRUE(reopened) << reopened.GetError().message;
    ASSERT_EQ(reopened->SheetCount(), 2);
    EXPECT_EQ(reopened->CellText(1, 2, 3).Value(), "kopians");
    EXPECT_EQ(reopened->CellText(0, 2, 3).Value(), "mallens");
    const Parts parts = ReadParts(out);
    for (const char* name : {"Blad1", "1"}) {
        const std::string part = SheetPart(parts, reopened.Value(), name);
        ASSERT_FALSE(part.empty()) << name;
        ParseXmlPart(part);
        EXPECT_EQ(Occurrences(part, "<row r=\"2\""), 1) << name << ": " << part;
        EXPECT_EQ(Occurrences(part, "r=\"C2\""), 1) << name << ": " << part;
    }
    GetParam().check(parts, reopened.Value());
}

// A styles relationship to a part the package lacks, under a target that decodes to a name no zip
// entry of the saved package could carry: the styles made for the written cells need a name of
// their own, and the relationship must follow it.
Parts StylesTargetPackage(const std::string& target, const std::string& id = "rId3")
{
    Parts parts = OneSheetPackage("<sheetData><row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row></sheetData>");
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.insert(rels.find("</Relationships>"), "<Relationship Id=\"" + id +
                                                   "\" Type=\"http://schemas.openxmlformats.org/"
                                                   "officeDocument/2006/relationships/styles\" Target=\"" +
                                                   target + "\"/>");
    return parts;
}

void CheckStylesHaveANameOfTheirOwn(const Parts& saved, const Workbook& /*reopened*/)
{
    const auto rels = ParseXmlPart(saved.at("xl/_rels/workbook.xml.rels"));
    const pugi::xml_node styles = rels->document_element().find_child_by_attribute(
        "Relationship", "Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles");
    ASSERT_TRUE(styles);
    const std::string target = styles.attribute("Target").value();
    EXPECT_EQ(target.find('%'), std::string::npos) << target;
    EXPECT_NE(saved.find("xl/" + target), saved.end()) << target;
}

const QuirkCase kQuirkCases[] = {
    QuirkCase{
        "SharedStringCellsWithAPhoneticAttribute",
        [] {
            return OneSheetPackage("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\" ph=\"1\"><v>0</v></c></row>"
                                   "<row r=\"2\"><c r=\"C2\" t=\"s\" ph=\"1\"><v>1</v></c></row></sheetData>");
        },
        [](const Parts& saved, const Workbook& reopened) {
            EXPECT_EQ(reopened.CellText(0, 1, 1).Value(), "Rubrik");
            EXPECT_EQ(reopened.CellText(1, 1, 1).Value(), "Rubrik");
            for (const char* name : {"Blad1", "1"}) {
                const auto doc = ParseXmlPart(SheetPart(saved, reopened, name));
                const pugi::xml_node a1 =
                    doc->document_element().child("sheetData").child("row").find_child_by_attribute("c", "r", "A1");
                EXPECT_STREQ(a1.attribute("ph").value(), "1") << name;
            }
        }},
    QuirkCase{"ALeftoverRelationshipsPartOfTheNameACopyGets",
              [] {
                  Parts parts = OneSheetPackage("<sheetData><row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
                                                "</sheetData>");
                  parts["xl/worksheets/sheet7.xml"] =
                      kHead + kSheetOpen + "<sheetData/></worksheet>";  // named by no sheet
                  parts["xl/worksheets/_rels/sheet2.xml.rels"] =
                      kHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/drawing\" Target=\"../drawings/drawing9.xml\"/></Relationships>";
                  return parts;
              },
              [](const Parts& saved, const Workbook& reopened) {
                  const std::string copyPart = reopened.Info().sheets.at(1).partName.substr(1);
                  const std::string copyRels = copyPart.substr(0, copyPart.rfind('/') + 1) + "_rels/" +
                                               copyPart.substr(copyPart.rfind('/') + 1) + ".rels";
                  const auto rels = saved.find(copyRels);
                  EXPECT_TRUE(rels == saved.end() || rels->second.find("drawing9") == std::string::npos)
                      << copyPart << " took over the leftover relationships";
                  // The leftovers themselves are kept, as any other part nothing refers to.
                  EXPECT_NE(saved.find("xl/worksheets/_rels/sheet2.xml.rels"), saved.end());
                  ASSERT_NE(saved.find("xl/worksheets/sheet7.xml"), saved.end());
                  EXPECT_EQ(saved.at("xl/worksheets/sheet7.xml"), kHead + kSheetOpen + "<sheetData/></worksheet>");
              }},
    QuirkCase{"ARowWrittenTwice",
              [] {
                  return OneSheetPackage("<sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"C2\"><v>2</v></c>"
                                         "</row><row r=\"2\" ht=\"20\" customHeight=\"1\"><c r=\"C2\"><v>3</v></c>"
                                         "<c r=\"D2\"><v>4</v></c></row></sheetData>");
              },
              [](const Parts&, const Workbook& reopened) {
                  for (const int sheet : {0, 1}) {
                      EXPECT_EQ(reopened.CellText(sheet, 2, 1).Value(), "1");
                      EXPECT_EQ(reopened.CellText(sheet, 2, 4).Value(), "4");
                  }
              }},
    QuirkCase{"AStylesRelationshipToANameThatIsNotUtf8", [] { return StylesTargetPackage("st%FFyles.xml"); },
              CheckStylesHaveANameOfTheirOwn},
    QuirkCase{"AStylesRelationshipToANameWithAControlCharacter", [] { return StylesTargetPackage("styles%0Exml"); },
              CheckStylesHaveANameOfTheirOwn},
    // A damaged part gives the styles the shared strings' id: only the styles may follow the new name.
    QuirkCase{"AStylesRelationshipSharingItsIdWithTheSharedStrings",
              [] { return StylesTargetPackage("st%FFyles.xml", "rId2"); }, CheckStylesHaveANameOfTheirOwn},
    QuirkCase{"ASharedStringsPartNamedInAnotherCase",
              [] {
                  // Part names compare without regard to case: the relationship and the content type name
                  // the part as "sharedStrings.xml", the package holds it as "sharedStrings.xMl".
                  Parts parts = OneSheetPackage("<sheetData><row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
                                                "</sheetData>");
                  parts["xl/sharedStrings.xMl"] = parts.at("xl/sharedStrings.xml");
                  parts.erase("xl/sharedStrings.xml");
                  return parts;
              },
              [](const Parts&, const Workbook& reopened) { EXPECT_EQ(reopened.CellText(0, 2, 3).Value(), "mallens"); }},
    QuirkCase{"TheEnginesOwnAttributeNamesInTheTemplate",
              [] {
                  // No dimension element, and the names and texts a careless writer might use as placeholders.
                  return OneSheetPackage(
                      "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData><row r=\"2\">"
                      "<c r=\"C2\" t=\"s\"><v>1</v></c></row></sheetData>"
                      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                      "footer=\"0.3\" fyllark-dimension=\"1\" fyllark-selected=\"1\"/><headerFooter><oddHeader>"
                      "&amp;L fyllark-dimension=\"1\" fyllark-selected=\"1\" &lt;!--fyllark-sheet-data--&gt;"
                      "</oddHeader></headerFooter>");
              },
              [](const Parts& saved, const Workbook& reopened) {
                  for (const int sheet : {0, 1}) {
                      EXPECT_EQ(reopened.Info().sheets.at(static_cast<std::size_t>(sheet)).headerFooter.oddHeader,
                                "&L fyllark-dimension=\"1\" fyllark-selected=\"1\" <!--fyllark-sheet-data-->");
                      const auto doc = ParseXmlPart(SheetPart(saved, reopened, sheet == 0 ? "Blad1" : "1"));
                      const pugi::xml_node root = doc->document_element();
                      EXPECT_FALSE(root.child("pageMargins").attribute("ref"));
                      EXPECT_FALSE(root.child("headerFooter").attribute("ref"));
                      EXPECT_EQ(root.child("sheetViews").child("sheetView").attribute("tabSelected").as_int(), sheet);
                      EXPECT_EQ(std::distance(root.child("sheetData").begin(), root.child("sheetData").end()), 1);
                  }
              }},
};

INSTANTIATE_TEST_SUITE_P(Templates, TemplateQuirks, ::testing::ValuesIn(kQuirkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fyllark::workbook
