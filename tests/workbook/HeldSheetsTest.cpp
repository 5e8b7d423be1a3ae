#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "support/TempDir.h"
#include "workbook/CellAddress.h"
#include "workbook/Workbook.h"

namespace fyllark::workbook {
namespace {

using fyllark::testing::SharedFixture;
using fyllark::testing::TempDir;
using testing::MakeZip;
using testing::Parts;
using testing::ReadParts;

// Copies no longer in use are held as the parts they save as. Whatever is held, the workbook must read and
// save exactly as one that holds nothing.

// A copy's extension rules get fresh random ids, different in every run.
std::string WithoutRuleIds(const std::string& part)
{
    static const std::regex kId("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    return std::regex_replace(part, kId, "{id}");
}

const SaveOptions kFixedSave{std::string("Tester"), std::chrono::system_clock::time_point{}};

struct Run {
    const char* source;  // a shared fixture, or "" for the hand-written package with every feature
    const char* pageSheet;
    int liveCopies;
    std::int64_t heldInMemory = kHeldInMemory;  // past it held parts go to the spool
};

class HeldSheetsBase : public ::testing::Test {
protected:
    Workbook OpenSource(const std::string& source, OpenOptions options)
    {
        const auto path = source.empty() ? m_dir.WriteFile("features.xlsx", MakeZip(testing::FeaturePackage()))
                                         : SharedFixture(source);
        options.readOnly = true;
        auto opened = Workbook::Open(path, options);
        EXPECT_TRUE(opened) << opened.GetError().message;
        return std::move(opened).Value();
    }

    // What generation does to a workbook, with the touches that bring held pages back: each page is a copy
    // of the page sheet, renamed and filled; then the page before it gets its next-sheet cell, an early page
    // is read and written again, and one is selected again.
    static void Generate(Workbook& book, const std::string& pageSheet, int first, std::vector<std::string>& seen)
    {
        const auto page = book.FindSheet(pageSheet);
        ASSERT_TRUE(page);
        for (int copy = first; copy < first + 12; ++copy) {
            auto index = book.CopySheet(*page, book.SheetCount() - 1);
            ASSERT_TRUE(index) << index.GetError().message;
            ASSERT_TRUE(book.RenameSheet(index.Value(), std::to_string(copy)));
            for (int row = 8; row <= 11; ++row) {
                for (int column = 1; column <= 5; ++column) {
                    ASSERT_TRUE(book.SetCellText(index.Value(), row, column,
                                                 std::to_string(copy) + ":" + CellName(row, column)));
                }
            }
            if (copy > first) {
                ASSERT_TRUE(book.SetCellText(index.Value() - 1, 3, 7, std::to_string(copy)));
            }
            if (copy % 4 == 0) {
                const int early = *book.FindSheet(std::to_string(first));
                auto text = book.CellText(early, 9, 2);
                ASSERT_TRUE(text) << text.GetError().message;
                seen.push_back(text.Value());
                auto style = book.CellStyle(early + 1, 10, 3);
                ASSERT_TRUE(style);
                seen.push_back(std::to_string(style.Value()));
                ASSERT_TRUE(book.SetCellText(early + 1, 11, 1, "again " + std::to_string(copy)));
                ASSERT_TRUE(book.ClearContents(early + 2, CellRange{8, 1, 8, 2}));
            }
        }
        ASSERT_TRUE(book.SelectSheet(*book.FindSheet(std::to_string(first + 1))));
        ASSERT_TRUE(book.SetActiveCell(*book.FindSheet(std::to_string(first + 2)), 9, 1));
    }

    void ExpectSameSave(Workbook& plain, Workbook& holding, const std::string& name)
    {
        const auto plainPath = m_dir.Path() / ("plain-" + name + ".xlsx");
        const auto heldPath = m_dir.Path() / ("held-" + name + ".xlsx");
        ASSERT_TRUE(plain.SaveAs(plainPath, kFixedSave));
        ASSERT_TRUE(holding.SaveAs(heldPath, kFixedSave));
        const Parts expected = ReadParts(plainPath);
        const Parts written = ReadParts(heldPath);
        ASSERT_EQ(written.size(), expected.size());
        for (const auto& [part, bytes] : expected) {
            ASSERT_TRUE(written.count(part)) << part;
            EXPECT_EQ(WithoutRuleIds(written.at(part)), WithoutRuleIds(bytes)) << part;
        }
    }

    TempDir m_dir;
};

class HeldSheets : public HeldSheetsBase, public ::testing::WithParamInterface<Run> {};

Result<std::string> PageText(const Workbook& book, const std::string& page)
{
    return book.CellText(*book.FindSheet(page), 9, 2);
}

TEST_P(HeldSheets, TheWorkbookReadsAndSavesAsOneThatHoldsNothing)
{
    Workbook plain = OpenSource(GetParam().source, OpenOptions{true, -1});
    OpenOptions options{true, GetParam().liveCopies, GetParam().heldInMemory};
    int spoolWrites = 0;
    options.spoolWrites = [&]() { return ++spoolWrites > 0; };
    Workbook holding = OpenSource(GetParam().source, options);
    std::vector<std::string> plainSeen;
    std::vector<std::string> heldSeen;
    Generate(plain, GetParam().pageSheet, 1, plainSeen);
    Generate(holding, GetParam().pageSheet, 1, heldSeen);
    // The common texts changed between pages: the pages held after it show the new text, those held before
    // it are made again at the save.
    ASSERT_TRUE(holding.SetCellText(0, 3, 3, "Nytt projekt"));
    ASSERT_TRUE(plain.SetCellText(0, 3, 3, "Nytt projekt"));
    Generate(plain, GetParam().pageSheet, 101, plainSeen);
    Generate(holding, GetParam().pageSheet, 101, heldSeen);
    EXPECT_EQ(heldSeen, plainSeen);
    EXPECT_EQ(heldSeen.front(), "1:B9");
    // Saved while pages are held: their parts are written as they are held.
    ExpectSameSave(plain, holding, "held");

    // Every sheet read, held or not, which brings them all back.
    ASSERT_EQ(holding.SheetCount(), plain.SheetCount());
    for (int sheet = 0; sheet < plain.SheetCount(); ++sheet) {
        EXPECT_EQ(holding.CellText(sheet, 9, 3).Value(), plain.CellText(sheet, 9, 3).Value()) << sheet;
    }
    const WorkbookInfo plainInfo = plain.Info();
    const WorkbookInfo heldInfo = holding.Info();
    ASSERT_EQ(heldInfo.sheets.size(), plainInfo.sheets.size());
    for (std::size_t i = 0; i < plainInfo.sheets.size(); ++i) {
        EXPECT_EQ(heldInfo.sheets[i].cellCount, plainInfo.sheets[i].cellCount) << i;
        EXPECT_EQ(heldInfo.sheets[i].selected, plainInfo.sheets[i].selected) << i;
        EXPECT_EQ(heldInfo.sheets[i].mergedCells, plainInfo.sheets[i].mergedCells) << i;
        EXPECT_EQ(heldInfo.sheets[i].dimension, plainInfo.sheets[i].dimension) << i;
    }

    // Changed after the save, and more pages, so that pages saved before are held again.
    ASSERT_TRUE(holding.SetCellText(*holding.FindSheet("5"), 9, 2, "after the save"));
    ASSERT_TRUE(plain.SetCellText(*plain.FindSheet("5"), 9, 2, "after the save"));
    Generate(plain, GetParam().pageSheet, 13, plainSeen);
    Generate(holding, GetParam().pageSheet, 13, heldSeen);
    EXPECT_EQ(heldSeen, plainSeen);
    // The first sheet's texts (the common texts, which the pages' title blocks show through formulas)
    // changed while pages are held: the pages that read them are made again with the new results.
    ASSERT_TRUE(holding.SetCellText(0, 4, 3, "Ändrad rubrik"));
    ASSERT_TRUE(plain.SetCellText(0, 4, 3, "Ändrad rubrik"));
    ExpectSameSave(plain, holding, "again");

    auto reread = Workbook::Open(m_dir.Path() / "held-again.xlsx");
    ASSERT_TRUE(reread) << reread.GetError().message;
    EXPECT_EQ(reread->CellText(*reread->FindSheet("5"), 9, 2).Value(), "after the save");
    EXPECT_EQ(reread->CellText(*reread->FindSheet("7"), 10, 4).Value(), "7:D10");
    EXPECT_EQ(reread->CellText(*reread->FindSheet("20"), 10, 4).Value(), "20:D10");
    // Past a small budget the parts went to the spool, and were read back from it above.
    EXPECT_EQ(spoolWrites > 0, GetParam().heldInMemory >= 0 && GetParam().heldInMemory < kHeldInMemory);
}

INSTANTIATE_TEST_SUITE_P(Packages, HeldSheets,
                         ::testing::Values(Run{"", "Data", 0}, Run{"", "Data", 2}, Run{"FBLTAY.xlsx", "Page", 0},
                                           Run{"FBLTAY.xlsm", "Page", 1}, Run{"KABEL.xlsx", "Kabellista", 0},
                                           Run{"", "Data", 0, 0}, Run{"FBLTAY.xlsx", "Page", 0, 0},
                                           Run{"FBLTAY.xlsm", "Page", 1, 40000},
                                           Run{"KABEL.xlsx", "Kabellista", 0, -1}),
                         [](const auto& info) {
                             std::string name = *info.param.source ? info.param.source : "features";
                             for (char& ch : name) {
                                 ch = ch == '.' ? '_' : ch;
                             }
                             name += "_live" + std::to_string(info.param.liveCopies);
                             if (info.param.heldInMemory != kHeldInMemory) {
                                 name += info.param.heldInMemory < 0
                                             ? std::string("_nospool")
                                             : "_spool" + std::to_string(info.param.heldInMemory);
                             }
                             return name;
                         });

// The spool failing: a file that cannot be made or written leaves the parts in memory, and the document is
// the same; a part that cannot be read back fails the operation, and nothing is saved.
struct SpoolFault {
    const char* name;
    bool createFails;
    int writesThatSucceed;  // negative: all
    bool readsFail;         // once the pages are made
};

class SpoolFaults : public HeldSheetsBase, public ::testing::WithParamInterface<SpoolFault> {};

TEST_P(SpoolFaults, NeverCostTheDocument)
{
    const SpoolFault& fault = GetParam();
    Workbook plain = OpenSource("FBLTAY.xlsx", OpenOptions{true, -1});
    OpenOptions options{true, 0, 0};
    int creates = 0;
    int writes = 0;
    bool readsFail = false;
    options.spoolCreates = [&]() { return ++creates > 0 && !fault.createFails; };
    options.spoolWrites = [&]() { return ++writes <= fault.writesThatSucceed || fault.writesThatSucceed < 0; };
    options.spoolReads = [&]() { return !readsFail; };
    Workbook holding = OpenSource("FBLTAY.xlsx", options);
    std::vector<std::string> plainSeen;
    std::vector<std::string> heldSeen;
    // Pages enough for the spool to write to its file.
    for (const int first : {1, 101, 201}) {
        Generate(plain, "Page", first, plainSeen);
        Generate(holding, "Page", first, heldSeen);
    }
    EXPECT_EQ(heldSeen, plainSeen);
    EXPECT_EQ(creates, 1);
    // No write is tried again once one failed, nor any once the file could not be made.
    if (fault.createFails) {
        EXPECT_EQ(writes, 0);
    } else if (fault.writesThatSucceed >= 0) {
        EXPECT_EQ(writes, fault.writesThatSucceed + 1);
    }
    if (!fault.readsFail) {
        ExpectSameSave(plain, holding, fault.name);
        return;
    }
    readsFail = true;
    const Status saved = holding.SaveAs(m_dir.Path() / "unreadable.xlsx", kFixedSave);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.GetError().kind, ErrorKind::Io);
    EXPECT_NE(saved.GetError().message.find("tillfällig fil"), std::string::npos) << saved.GetError().message;
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path())) << "nothing written, not even a temporary file";
    // A held page brought back fails the same way, and stays held.
    const auto page = PageText(holding, "5");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.GetError().kind, ErrorKind::Io);
    readsFail = false;
    EXPECT_EQ(PageText(holding, "5").Value(), "5:B9");
    const auto path = m_dir.Path() / "readable.xlsx";
    ASSERT_TRUE(holding.SaveAs(path, kFixedSave));
    auto reread = Workbook::Open(path);
    ASSERT_TRUE(reread) << reread.GetError().message;
    for (const char* name : {"1", "5", "12"}) {
        EXPECT_EQ(PageText(reread.Value(), name).Value(), PageText(plain, name).Value()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Spool, SpoolFaults,
                         ::testing::Values(SpoolFault{"create", true, -1, false}, SpoolFault{"write", false, 0, false},
                                           SpoolFault{"read", false, -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fyllark::workbook
