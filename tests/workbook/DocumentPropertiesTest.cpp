/*
 * Checks what saving a workbook does to its core properties part, docProps/core.xml. SaveWith
 * drives the property tests: WithCore puts a given XML text into a package, which is written to a
 * temporary directory, opened, edited on request and saved with a fixed user and time. The part is
 * then read back from the saved file, so the assertions see what was written and not the
 * workbook's memory. The last test stands apart and feeds LoginName from a fake environment.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/FakeEnvironment.h"
#include "support/TempDir.h"
#include "workbook/CoreProperties.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::FakeEnvironment;
using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::ParseXmlPart;
using testing::Parts;
using testing::ReadParts;
using namespace std::chrono_literals;

// A fixed time on the system clock, thus UTC, so the expected text is exact: 19h + 23min + 5s on
// 18 December 2026 must come out as 2026-12-18T19:23:05Z.
const auto kSaveTime = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 19h + 23min + 5s;

// The author, the last user and both times differ from what the tests save with, so a value that
// was kept can be told from one that was rewritten.
const std::string kTemplateCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Mallförfattare</dc:creator>"
    "<cp:lastModifiedBy>Mallförfattare</cp:lastModifiedBy>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2019-03-01T08:00:00Z</dcterms:created>"
    "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2019-03-02T09:30:00Z</dcterms:modified>"
    "<dc:title>Kabellista</dc:title></cp:coreProperties>";

// The feature package with these core properties, declared as the package declares them.
Parts WithCore(const std::string& core)
{
    Parts parts = testing::FeaturePackage();
    parts["docProps/core.xml"] = core;
    std::string& types = parts["[Content_Types].xml"];
    // A part may have only one Override, so the declaration is added only when the package lacks
    // it. It goes in before the closing tag, which keeps the XML well formed.
    if (types.find("/docProps/core.xml") == std::string::npos) {
        types.insert(types.rfind("</Types>"),
                     "<Override PartName=\"/docProps/core.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    }
    return parts;
}

// Owns the parsed tree: nodes taken from doc are valid only while this object lives.
struct SavedCore {
    std::string bytes;
    std::unique_ptr<pugi::xml_document> doc;
    // pugixml does not resolve namespaces, so name must carry the prefix the file uses. A missing
    // element reads as an empty text, not as an error.
    std::string Text(const char* name) const { return doc->document_element().child(name).text().get(); }
};

// Uses EXPECT and not ASSERT because ASSERT can only leave a function that returns void.
SavedCore SaveWith(const TempDir& dir, const std::string& core, bool change, const SaveOptions& options)
{
    auto opened = Workbook::Open(dir.WriteFile("mall.xlsx", MakeZip(WithCore(core))));
    EXPECT_TRUE(opened) << opened.GetError().message;
    // This edit of C3 is all that separates a changed workbook from one that is merely opened and
    // saved.
    if (change) {
        EXPECT_TRUE(opened->SetCellText(0, 3, 3, "ändrad"));
    }
    const auto out = dir.Path() / "ut.xlsx";
    const Status saved = opened->SaveAs(out, options);
    EXPECT_TRUE(saved) << saved.GetError().message;
    SavedCore result;
    // at() throws if the saved package has lost the part, so the test fails here and not on an
    // empty document.
    result.bytes = ReadParts(out).at("docProps/core.xml");
    result.doc = ParseXmlPart(result.bytes);
    return result;
}

TEST(DocumentProperties, AChangedWorkbookRecordsWhenAndByWhomItWasSaved)
{
    TempDir dir;
    const SavedCore saved = SaveWith(dir, kTemplateCore, true, SaveOptions{"anna.berg", kSaveTime});
    EXPECT_EQ(saved.Text("dcterms:modified"), "2026-12-18T19:23:05Z");
    EXPECT_STREQ(saved.doc->document_element().child("dcterms:modified").attribute("xsi:type").value(),
                 "dcterms:W3CDTF");
    EXPECT_EQ(saved.Text("cp:lastModifiedBy"), "anna.berg");
    // The rest is the template's.
    EXPECT_EQ(saved.Text("dc:creator"), "Mallförfattare");
    EXPECT_EQ(saved.Text("dcterms:created"), "2019-03-01T08:00:00Z");
    EXPECT_EQ(saved.Text("dc:title"), "Kabellista");
}

TEST(DocumentProperties, MissingElementsAndNamespacesAreAdded)
{
    TempDir dir;
    // Only the core namespace, as the default one, and none of the two elements.
    const SavedCore saved =
        SaveWith(dir,
                 "<?xml version=\"1.0\"?><coreProperties xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                 "metadata/core-properties\"><revision>3</revision></coreProperties>",
                 true, SaveOptions{"anna.berg", kSaveTime});
    const pugi::xml_node root = saved.doc->document_element();
    // The root's default namespace already covers this element, so it is added without a prefix.
    // The dcterms and xsi prefixes were not declared at all and have to appear on the root below.
    EXPECT_EQ(saved.Text("lastModifiedBy"), "anna.berg");
    EXPECT_EQ(saved.Text("revision"), "3");
    const pugi::xml_node modified = root.child("dcterms:modified");
    EXPECT_STREQ(modified.text().get(), "2026-12-18T19:23:05Z");
    EXPECT_STREQ(modified.attribute("xsi:type").value(), "dcterms:W3CDTF");
    EXPECT_STREQ(root.attribute("xmlns:dcterms").value(), "http://purl.org/dc/terms/");
    EXPECT_STREQ(root.attribute("xmlns:xsi").value(), "http://www.w3.org/2001/XMLSchema-instance");
}

TEST(DocumentProperties, AnUnchangedWorkbookOrAnUnknownUserKeepsWhatTheFileSays)
{
    TempDir dir;
    // The whole part is compared in canonical form, so neither the time nor the user may leave a
    // trace, although both are passed in the options.
    EXPECT_EQ(testing::Canonical(SaveWith(dir, kTemplateCore, false, SaveOptions{"anna.berg", kSaveTime}).bytes),
              testing::Canonical(kTemplateCore));
    // An empty user leaves the old name in place but does not stop the time from being updated.
    const SavedCore nameless = SaveWith(dir, kTemplateCore, true, SaveOptions{"", kSaveTime});
    EXPECT_EQ(nameless.Text("cp:lastModifiedBy"), "Mallförfattare");
    EXPECT_EQ(nameless.Text("dcterms:modified"), "2026-12-18T19:23:05Z");
}

TEST(DocumentProperties, TheUserIsTheLoginName)
{
    struct Case {
        std::map<std::string, std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        {{{"USER", "anna"}, {"USERNAME", "ANNA-PC"}}, "anna"},
        {{{"USERNAME", "Anna Berg"}}, "Anna Berg"},
        {{{"USER", ""}, {"USERNAME", "anna"}}, "anna"},
        {{}, ""},
    };
    // USER wins over USERNAME, an empty USER counts as not set, and with neither variable the
    // result is empty, which a save takes as an unknown user.
    for (const Case& c : cases) {
        FakeEnvironment env;
        env.values = c.values;
        EXPECT_EQ(LoginName(env), c.expected);
    }
}

}  // namespace
}  // namespace fyllark::workbook
