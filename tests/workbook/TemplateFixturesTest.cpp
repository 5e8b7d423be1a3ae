/*
 * Runs template workbooks through open, copy and save, and compares the written package with the
 * source package part by part. One parameterised test saves a template unchanged and expects equal
 * content; the other appends ten filled copies of its page sheet and checks that each carries the
 * page's layout, names and drawing. Each parameter gives the file, the sheet to copy and the
 * defined name that must follow the copies. XML is compared through Canonical and other parts byte
 * by byte, and a separate test checks the content type of a macro-enabled file.
 */
#include <set>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/PartName.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::SharedFixture;
using fyllark::testing::TempDir;
using testing::Canonical;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Decides how a part is compared: these extensions hold XML, which may be written differently yet
// mean the same, while anything else must match to the byte.
bool IsXml(const std::string& name)
{
    return name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml");
}

// The one change every save makes on purpose: the reader is asked to recalculate.
std::string WithoutFullCalc(const std::string& workbookXml, bool originalHasCalcPr)
{
    auto doc = ParseXmlPart(workbookXml);
    pugi::xml_node calc = doc->document_element().child("calcPr");
    calc.remove_attribute("fullCalcOnLoad");
    // An element left without attributes exists only because the save added it, so it is dropped
    // when the source had none. If other attributes remain it stays, and the comparison fails as
    // it should. A null calc passes harmlessly through these pugixml calls.
    if (!originalHasCalcPr && !calc.first_attribute()) {
        doc->document_element().remove_child(calc);
    }
    std::ostringstream out;
    doc->save(out, "", pugi::format_raw);
    return out.str();
}

struct Template {
    const char* file;
    const char* pageSheet;
    // Some templates define a print area and others print titles, so the name to look for is part
    // of the parameter.
    const char* localName;  // the page sheet's own defined name
};

class TemplateFixtures : public ::testing::TestWithParam<Template> {};

TEST_P(TemplateFixtures, RoundTripKeepsEveryPart)
{
    TempDir dir;
    const auto source = SharedFixture(GetParam().file);
    auto opened = Workbook::Open(source, OpenOptions{true});
    ASSERT_TRUE(opened) << opened.GetError().message;
    const auto target = dir.Path() / ("copy" + source.extension().string());
    ASSERT_TRUE(opened->SaveAs(target));

    const Parts before = ReadParts(source);
    const Parts after = ReadParts(target);
    std::set<std::string> beforeNames;
    std::set<std::string> afterNames;
    for (const auto& [name, data] : before) {
        beforeNames.insert(name);
    }
    for (const auto& [name, data] : after) {
        afterNames.insert(name);
    }
    // Fatal, because the loop below looks up each source part with at(), which throws when the
    // part is missing from the written package.
    ASSERT_EQ(beforeNames, afterNames);
    for (const auto& [name, data] : before) {
        SCOPED_TRACE(name);
        const std::string& written = after.at(name);
        if (name == "xl/workbook.xml") {
            EXPECT_EQ(Canonical(data), Canonical(WithoutFullCalc(written, data.find("<calcPr") != std::string::npos)));
        } else if (IsXml(name)) {
            EXPECT_EQ(Canonical(data), Canonical(written));
        } else {
            EXPECT_EQ(data, written);
        }
    }
}

// Resolves a sheet name to its part through the written workbook and its relationships.
std::string SheetPart(const Parts& parts, const std::string& sheetName)
{
    auto workbook = ParseXmlPart(parts.at("xl/workbook.xml"));
    auto rels = ParseXmlPart(parts.at("xl/_rels/workbook.xml.rels"));
    const auto sheet =
        workbook->document_element().child("sheets").find_child_by_attribute("sheet", "name", sheetName.c_str());
    const auto rel =
        rels->document_element().find_child_by_attribute("Relationship", "Id", sheet.attribute("r:id").value());
    return ResolveTarget("xl/workbook.xml", rel.attribute("Target").value());
}

// A missing element becomes "(absent)", so missing on both sides counts as equal while missing on
// one side differs even from an empty element.
std::string ChildCanonical(const pugi::xml_node& node)
{
    if (!node) {
        return "(absent)";
    }
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return Canonical(out.str());
}

TEST_P(TemplateFixtures, TenCopiesCarryEverythingOfThePageSheet)
{
    TempDir dir;
    const auto source = SharedFixture(GetParam().file);
    auto opened = Workbook::Open(source, OpenOptions{true});
    ASSERT_TRUE(opened) << opened.GetError().message;
    Workbook& book = opened.Value();
    const auto page = book.FindSheet(GetParam().pageSheet);
    ASSERT_TRUE(page);
    const int originalCount = book.SheetCount();
    for (int copy = 1; copy <= 10; ++copy) {
        // Each copy goes after the current last sheet, so no existing index moves and *page stays
        // valid through all ten rounds.
        auto index = book.CopySheet(*page, book.SheetCount() - 1);
        ASSERT_TRUE(index) << index.GetError().message;
        ASSERT_TRUE(book.RenameSheet(index.Value(), std::to_string(copy)));
        for (int row = 8; row <= 12; ++row) {
            for (int column = 1; column <= 8; ++column) {
                // The text names both copy and cell, so a value landing in the wrong sheet or cell
                // is recognisable: copy 5 writes "5:C9" at row 9, column 3.
                ASSERT_TRUE(
                    book.SetCellText(index.Value(), row, column, std::to_string(copy) + ":" + CellName(row, column)));
            }
        }
    }
    const auto target = dir.Path() / ("out" + source.extension().string());
    ASSERT_TRUE(book.SaveAs(target));

    const Parts original = ReadParts(source);
    const Parts written = ReadParts(target);
    const std::string templatePart = SheetPart(original, GetParam().pageSheet);
    auto templateDoc = ParseXmlPart(original.at(templatePart));
    const pugi::xml_node templ = templateDoc->document_element();
    auto workbookDoc = ParseXmlPart(written.at("xl/workbook.xml"));
    const pugi::xml_node workbook = workbookDoc->document_element();
    auto contentTypes = ParseXmlPart(written.at("[Content_Types].xml"));

    EXPECT_EQ(written.count("xl/calcChain.xml"), 0u);
    EXPECT_STREQ(workbook.child("calcPr").attribute("fullCalcOnLoad").value(), "1");
    // The last copy is the active one: with originalCount sheets before them, the ten copies take
    // the indexes originalCount to originalCount + 9.
    EXPECT_EQ(workbook.child("bookViews").child("workbookView").attribute("activeTab").as_int(), originalCount + 9);

    std::set<std::string> drawingParts;
    int selected = 0;
    for (int copy = 1; copy <= 10; ++copy) {
        const std::string name = std::to_string(copy);
        SCOPED_TRACE("copy " + name);
        const std::string part = SheetPart(written, name);
        ASSERT_TRUE(written.count(part)) << part;
        EXPECT_NE(part, templatePart);
        EXPECT_TRUE(
            contentTypes->document_element().find_child_by_attribute("Override", "PartName", ("/" + part).c_str()));
        auto sheetDoc = ParseXmlPart(written.at(part));
        const pugi::xml_node sheet = sheetDoc->document_element();
        // Counted over the ten copies and checked after the loop, since each copy comes from the
        // same page and could carry its selection mark along.
        selected += sheet.child("sheetViews").child("sheetView").attribute("tabSelected").as_bool() ? 1 : 0;

        for (const char* element :
             {"mergeCells", "cols", "headerFooter", "pageMargins", "printOptions", "sheetFormatPr", "sheetPr"}) {
            EXPECT_EQ(ChildCanonical(sheet.child(element)), ChildCanonical(templ.child(element))) << element;
        }
        EXPECT_EQ(ChildCanonical(sheet.child("pageSetup")), ChildCanonical(templ.child("pageSetup")));
        for (pugi::xml_node row = templ.child("sheetData").child("row"); row; row = row.next_sibling("row")) {
            const pugi::xml_node copied =
                sheet.child("sheetData").find_child_by_attribute("row", "r", row.attribute("r").value());
            // Heights are matched by row number, not by position. A row without its own height
            // gives an empty string on both sides.
            EXPECT_STREQ(copied.attribute("ht").value(), row.attribute("ht").value()) << row.attribute("r").value();
        }

        // The print area (or titles) of the page sheet, local to this copy, naming this copy.
        const int position = originalCount + copy - 1;
        bool found = false;
        for (pugi::xml_node defined = workbook.child("definedNames").child("definedName"); defined;
             defined = defined.next_sibling("definedName")) {
            // The default of -1 keeps a global name, which has no localSheetId, from passing as
            // local to sheet 0.
            if (std::string_view(defined.attribute("name").value()) == GetParam().localName &&
                defined.attribute("localSheetId").as_int(-1) == position) {
                found = true;
                // The prefix is the name plus two quotes and an exclamation mark, hence size + 3:
                // for copy 10 the first 5 characters must be '10'!. A name made of digits has to
                // be quoted in a reference.
                EXPECT_EQ(std::string(defined.text().get()).substr(0, name.size() + 3), "'" + name + "'!");
            }
        }
        EXPECT_TRUE(found) << "no " << GetParam().localName << " local to sheet " << position;

        // Its own drawing, showing the template's one logo.
        const pugi::xml_node drawing = sheet.child("drawing");
        // Templates whose page has no drawing skip this block. Otherwise the copy's r:id is
        // followed through its own relationships, and the set catches two copies ending at the
        // same drawing part.
        if (templ.child("drawing")) {
            auto rels = ParseXmlPart(written.at(RelsPartName(part)));
            const auto rel = rels->document_element().find_child_by_attribute("Relationship", "Id",
                                                                              drawing.attribute("r:id").value());
            const std::string drawingPart = ResolveTarget(part, rel.attribute("Target").value());
            ASSERT_TRUE(written.count(drawingPart)) << drawingPart;
            EXPECT_TRUE(drawingParts.insert(drawingPart).second) << "drawing shared: " << drawingPart;
            EXPECT_EQ(Canonical(written.at(drawingPart)), Canonical(original.at("xl/drawings/drawing1.xml")));
            auto drawingRels = ParseXmlPart(written.at(RelsPartName(drawingPart)));
            EXPECT_EQ(ResolveTarget(drawingPart,
                                    drawingRels->document_element().child("Relationship").attribute("Target").value()),
                      "xl/media/image1.png");
        }
    }
    EXPECT_EQ(selected, 1);
    for (const auto& [name, data] : written) {
        EXPECT_FALSE(name.starts_with("xl/media/") && name != "xl/media/image1.png") << "media copied: " << name;
    }

    // And the engine reads its own output back with the cells in place.
    auto reread = Workbook::Open(target);
    ASSERT_TRUE(reread) << reread.GetError().message;
    ASSERT_EQ(reread->SheetCount(), originalCount + 10);
    // Index originalCount + 4 is the fifth copy. The same cell on the page sheet must still be
    // empty, which shows that the copies do not share cells with their source.
    EXPECT_EQ(reread->CellText(originalCount + 4, 9, 3).Value(), "5:C9");
    EXPECT_EQ(reread->CellText(*page, 9, 3).Value(), "");
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateFixtures,
                         ::testing::Values(Template{"FBLTAY.xlsx", "Page", "_xlnm.Print_Area"},
                                           Template{"FBLTAY.xlsm", "Page", "_xlnm.Print_Area"},
                                           Template{"KABEL.xlsx", "Kabellista", "_xlnm.Print_Titles"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 ch = ch == '.' ? '_' : ch;
                             }
                             return name;
                         });

TEST(TemplateFixtures, MacroEnabledTemplateKeepsItsKind)
{
    TempDir dir;
    auto opened = Workbook::Open(SharedFixture("FBLTAY.xlsm"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Kind(), WorkbookKind::Xlsm);
    ASSERT_TRUE(opened->SaveAs(dir.Path() / "out.xlsm"));
    auto types = ParseXmlPart(ReadParts(dir.Path() / "out.xlsm").at("[Content_Types].xml"));
    // The content type of the main part is what marks a package as macro-enabled, so it must
    // survive the save along with the .xlsm extension.
    EXPECT_STREQ(types->document_element()
                     .find_child_by_attribute("Override", "PartName", "/xl/workbook.xml")
                     .attribute("ContentType")
                     .value(),
                 "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
}

}  // namespace
}  // namespace fyllark::workbook
