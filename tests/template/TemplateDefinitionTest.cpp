/*
 * Checks how a template's definition file is found by name and how its [Common] section fills the
 * header fields and the matching input slots. Loading takes the template name and a list of file
 * names, picks the first that belongs, and reads it; a second entry point reads a given path
 * directly. Definition, slots and the invalid flag are passed in and changed in place, so tests
 * put old values there first to see what is replaced, cleared or left alone. The current date
 * comes from a function in the context, which keeps the expected texts fixed.
 */
#include "template/TemplateDefinition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace fyllark::templates {
namespace {

using platform::Message;
using platform::MessageButtons;
using platform::MessageIcon;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteIniFile;

// The background expected on a slot once it has been disabled.
constexpr std::uint32_t kThemeBack = 0x00C8D0D4;
// A header text of "." is shown in its slot as this date.
const char* const kToday = "2026-12-18";

Message Info(std::string text, std::string title)
{
    return Message{std::move(text), MessageIcon::Information, MessageButtons::Ok, std::move(title)};
}

// Case is ignored and the endings .xlsm, .xlsx and .xls are removed before comparing, so
// "a.XLS.xlsx" loses both endings and matches "A.ini". An ending outside that set stays:
// "Report.xlsb" does not match.
TEST(DefinitionFileName, MatchesAfterNormalisation)
{
    struct Case {
        const char* templateName;
        const char* iniName;
        bool belongs;
    };
    const Case cases[] = {
        {"REPORT.XLSM", "report.ini", true},   {"Report.xlsx", "Report.ini", true},
        {"report.xls", "REPORT.INI", true},    {"Kabel Åby.xlsx", "KABEL ÅBY.ini", true},  // Swedish letters fold
        {"a.XLS.xlsx", "A.ini", true},  // every occurrence goes, in order
        {"Report.xlsx", "Report2.ini", false}, {"Report.xlsx", "Report.ini.bak", false},
        {"Report.xlsb", "Report.ini", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BelongsToTemplate(c.templateName, c.iniName), c.belongs) << c.templateName << " / " << c.iniName;
    }
    const std::vector<std::string> fileIni{"other.ini", "REPORT.INI", "report.ini"};
    // Entries 1 and 2 both match once case is ignored; the result is the index of the earlier one.
    EXPECT_EQ(FindDefinitionFile("report.xlsm", fileIni), 1u);  // the first match wins
    EXPECT_EQ(FindDefinitionFile("none.xlsx", fileIni), std::nullopt);
}

// Offers two ways in: Load goes through the search by name, LoadCommon writes a file and reads its
// [Common] section without any search.
class DefinitionLoadTest : public ::testing::Test {
protected:
    // The text in slot 5 acts as a marker: it shows whether a load touched the slots.
    DefinitionLoadTest() { slots[5].text = "typed before"; }

    // The list is given by the test and not read from the directory, so a name can be listed
    // without the file being there.
    LoadDefinitionResult Load(const std::string& templateName, const std::vector<std::string>& fileIni)
    {
        return LoadTemplateDefinition(TemplateSelection{templateName, dir.Path().string(), fileIni}, definition, slots,
                                      templateInvalid, context);
    }
    CommonSectionResult LoadCommon(const std::vector<std::string>& lines)
    {
        const std::string path = WriteIniFile(dir, "Mall.ini", lines);
        return LoadCommonSection(path, definition, slots, templateInvalid, context);
    }
    std::string PathOf(const char* name) const { return (dir.Path() / name).string(); }

    TempDir dir;
    ScriptedDialogs dialogs;
    // Initialised from dialogs, so it has to be declared after it.
    DefinitionContext context{dialogs, [] { return std::string(kToday); }, kThemeBack};
    TemplateDefinition definition;
    HeaderSlots slots;
    bool templateInvalid = false;
};

// A name of only spaces counts as no selection. The call then returns before it touches the path,
// even though the list is not empty.
TEST_F(DefinitionLoadTest, NoTemplateSelectedChangesNothing)
{
    definition.iniPath = "kept.ini";
    const auto result = Load("   ", {"kept.ini"});
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(definition.iniPath, "kept.ini");
    EXPECT_EQ(slots[5].text, "typed before");
    EXPECT_TRUE(dialogs.messages.empty());
}

// The old path is emptied so that it cannot be taken for this template's file. The flag must come
// through unchanged, which is why both starting values are tried. The message names the template
// by its full path.
TEST_F(DefinitionLoadTest, MissingDefinitionFileEmptiesThePathAndKeepsTheFlag)
{
    for (const bool invalidBefore : {false, true}) {
        dialogs.messages.clear();
        definition.iniPath = "old.ini";
        templateInvalid = invalidBefore;
        const auto result = Load("REPORT.XLSX", {"Other.ini"});
        EXPECT_TRUE(result.ran);
        EXPECT_FALSE(result.found);
        EXPECT_EQ(definition.iniPath, "");
        EXPECT_EQ(templateInvalid, invalidBefore);
        EXPECT_EQ(dialogs.messages,
                  std::vector<Message>{Info("Excel-rapportmallen saknar nödvändig tillhörande INI-fil\r" +
                                                (dir.Path() / "REPORT.XLSX").string(),
                                            "Fel")});
    }
}

TEST_F(DefinitionLoadTest, FindsAndReadsTheRealisticDefinition)
{
    const std::string bytes = testing::ReadFileBytes(testing::SharedFixture("FBLTAY.ini"));
    // Copied byte for byte, since the loader looks in the temporary directory and the file's own
    // encoding is part of what is tested.
    dir.WriteFile("FBLTAY.ini", bytes);
    templateInvalid = true;
    const auto result = Load("fbltay.XLSM", {"Aaa.ini", "FBLTAY.ini"});

    EXPECT_TRUE(result.found);
    EXPECT_TRUE(result.common.commonFound);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(templateInvalid);
    // The path is built from the name as spelled in the list, not from the template name
    // "fbltay.XLSM".
    EXPECT_EQ(definition.iniPath, PathOf("FBLTAY.ini"));
    // Each field holds caption, text, row and column, so the first one sits in C3. The field keeps
    // the "." of Datum as written; only slot 5 shows the date.
    const std::vector<HeaderField> expected{
        {"Projekt", "Ställverk Norra", 3, 3, ""},
        {"Anläggning", "Kraftstation Älvsby", 4, 3, ""},
        {"Ritningsnummer", "E-1012-301", 5, 3, ""},
        {"Konstruktör", "ÅÖB", 6, 3, ""},
        {"Granskad", "", 7, 3, ""},
        {"Datum", ".", 8, 3, ""},
        {"Rev", "A", 9, 3, ""},
    };
    EXPECT_EQ(definition.headerFields, expected);
    EXPECT_EQ(slots[3].caption, "Konstruktör");
    EXPECT_EQ(slots[5].text, kToday);
    EXPECT_TRUE(IsSlotInUse(slots[6]));
    EXPECT_FALSE(IsSlotInUse(slots[7]));
    EXPECT_TRUE(result.common.columns.present);
    // Each caption gets a space added at the end, and the skip mark "!" gets a caption like the
    // others.
    EXPECT_EQ(result.common.columns.captions,
              (std::vector<std::string>{"A ", "B ", "C ", "D ", "E ", "F ", "! ", "G "}));
}

// Slot 0 and one header field are filled first, so the test shows that a failed read clears what
// an earlier template left behind.
TEST_F(DefinitionLoadTest, MissingCommonSectionDisablesEverySlot)
{
    PutSlotInUse(slots[0], "Old", "text", context.today);
    definition.headerFields.push_back(HeaderField{"Old", "", 1, 1, ""});
    const auto result = LoadCommon({"[Sheet]", "Columns=A,B,C"});
    EXPECT_FALSE(result.commonFound);
    EXPECT_FALSE(result.columns.present);  // reading stops before the captions
    EXPECT_TRUE(templateInvalid);
    EXPECT_TRUE(definition.headerFields.empty());
    EXPECT_FALSE(IsSlotInUse(slots[0]));
    EXPECT_EQ(slots[0].background, kThemeBack);
    EXPECT_EQ(dialogs.messages,
              std::vector<Message>{Info("Ini-filen " + PathOf("Mall.ini") + "\rsaknar sektionen [Common].",
                                        "Kan ej använda Excel-filen")});
}

// A bad entry still takes up its index, so field and slot numbers follow the lines of the section:
// eight lines give eight fields, with empty ones at 1, 4, 5 and 7. Bad entries do not make the
// template invalid, and the preset flag is cleared.
TEST_F(DefinitionLoadTest, BadEntriesLeaveTheirSlotsEmptyAndReadingGoesOn)
{
    templateInvalid = true;
    const auto result = LoadCommon({
        "[Common]",
        "Titel=H3",
        "Fel=ABC5|x",
        "Datum = H5|.",
        "Rev=K5|A|B|C",
        "Tom=",
        "Utan likhetstecken",
        "Avd=H7|q=Z9",
        "Kolumn=!1|skip",
    });
    EXPECT_TRUE(result.commonFound);
    EXPECT_FALSE(templateInvalid);
    // Unlike the other messages these have a Stop icon and an empty title, so the Info helper does
    // not fit.
    const auto bad = [](const std::string& entry) {
        return Message{"Rad i INI-fil felaktig. \r'" + entry + "'\rFelaktig cell-angivelse.", MessageIcon::Stop,
                       MessageButtons::Ok, ""};
    };
    EXPECT_EQ(dialogs.messages,
              (std::vector<Message>{bad("Fel=ABC5|x"), bad("Tom="), bad("Utan likhetstecken"), bad("Kolumn=!1|skip")}));
    ASSERT_EQ(definition.headerFields.size(), 8u);
    EXPECT_EQ(definition.headerFields[1], HeaderField{});
    // The spaces around "=" are dropped, and H5 becomes row 5, column 8.
    EXPECT_EQ(definition.headerFields[2], (HeaderField{"Datum", ".", 5, 8, ""}));
    EXPECT_EQ(definition.headerFields[3], (HeaderField{"Rev", "A", 5, 11, ""}));  // only the second piece
    EXPECT_EQ(definition.headerFields[6], (HeaderField{"Avd", "q", 7, 8, ""}));   // up to the second "="
    EXPECT_FALSE(IsSlotInUse(slots[1]));
    EXPECT_EQ(slots[2].text, kToday);
    EXPECT_EQ(slots[3].text, "A");
    EXPECT_EQ(slots[0].text, "");  // no "|": empty text box
    EXPECT_TRUE(IsSlotInUse(slots[0]));
    EXPECT_EQ(slots[5].text, "");  // the text typed before is gone
    EXPECT_FALSE(result.columns.present);
}

// The captions come from [Sheet], but reading gets that far only if [Common] has entries, hence
// the Titel line in each case. The list " !" becomes " ! ", as its own leading space is kept and
// one is added after it.
TEST_F(DefinitionLoadTest, ColumnCaptions)
{
    struct Case {
        const char* columns;
        bool present;
        std::vector<std::string> captions;
    };
    const std::vector<Case> cases{
        {"Columns=A, !,C", true, {"A ", " ! ", "C "}},  // items keep their spaces
        {"COLUMNS=A", true, {}},                        // one item: captions emptied, nothing set
        {"Columns=", false, {}},
        {"Other=1", false, {}},
    };
    for (const Case& c : cases) {
        const auto result = LoadCommon({"[Common]", "Titel=H3", "[Sheet]", c.columns});
        EXPECT_EQ(result.columns.present, c.present) << c.columns;
        EXPECT_EQ(result.columns.captions, c.captions) << c.columns;
    }
}

// There are 30 slots. Entry 29, "F29=A30|t29", is the last to get one and lands in row 30, column
// 1. Entries 30 and 31 still add empty fields, so the list keeps one field per line.
TEST_F(DefinitionLoadTest, MoreEntriesThanSlotsDoNotFail)
{
    std::vector<std::string> lines{"[Common]"};
    for (int i = 0; i < 32; ++i) {
        lines.push_back("F" + std::to_string(i) + "=A" + std::to_string(i + 1) + "|t" + std::to_string(i));
    }
    const auto result = LoadCommon(lines);
    EXPECT_TRUE(result.commonFound);
    ASSERT_EQ(definition.headerFields.size(), 32u);
    EXPECT_EQ(definition.headerFields[29], (HeaderField{"F29", "t29", 30, 1, ""}));
    EXPECT_EQ(slots[29].text, "t29");
    // The fields beyond the last slot have no cell, so generation writes nothing for them.
    EXPECT_EQ(definition.headerFields[30], HeaderField{});
    EXPECT_EQ(definition.headerFields[31], HeaderField{});
    // One message covers all the surplus lines, however many there are.
    EXPECT_EQ(dialogs.messages,
              std::vector<Message>{Info("Ini-filen " + PathOf("Mall.ini") +
                                            "\rhar fler än 30 rader i sektionen [Common]. Raderna efter den 30:e "
                                            "används inte.",
                                        "Fel")});
}

}  // namespace
}  // namespace fyllark::templates
