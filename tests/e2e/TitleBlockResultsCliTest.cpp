// Generated documents as readers that show stored formula results without calculating see them
// (openpyxl with data_only=True, as file previewers do): every page's title block shows its texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/CliRunner.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fyllark {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;
using testing::SharedFixture;
using testing::TempDir;

constexpr int kSkipped = 77;  // what the checking script returns without openpyxl

TEST(TitleBlockResults, EveryPageShowsItsHeaderTextsWithoutCalculating)
{
    const fs::path python = "/usr/bin/python3";
    if (!fs::exists(python)) {
        GTEST_SKIP() << "python3 is needed for this test";
    }
    const fs::path script = fs::path(FYLLARK_E2E_SCRIPTS_DIR) / "title_blocks.py";
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> templates = {
        {"FBLTAY.xlsx", "FBLTAY.ini"}, {"FBLTAY.xlsm", "FBLTAY.ini"}, {"KABEL.xlsx", "KABEL.ini"}};
    // An .xls template comes in through LibreOffice; its document is an .xlsx of the engine's all the same.
    if (platform::FindProgram("soffice", platform::ProcessEnvironment())) {
        templates.emplace_back("FBLTAY.xls", "FBLTAY.ini");
    }
    for (const auto& [templateFile, definition] : templates) {
        SCOPED_TRACE(templateFile);
        // The document is of the template's kind; from .xls, an .xlsx.
        const std::string extension = fs::path(templateFile).extension().string();
        const fs::path output = dir.Path() / ("ut-" + fs::path(templateFile).stem().string() +
                                              (extension == ".xls" ? "-xls.xlsx" : extension));
        const auto generated =
            RunCli("generate", {"--report", SharedFixture("export_medium.txt").string(), "--template",
                                SharedFixture(templateFile).string(), "--output", output.string()});
        ASSERT_EQ(generated.exitCode, 0) << generated.output;
        platform::ProcessRequest check;
        check.program = python;
        check.arguments = {script.string(), output.string(), SharedFixture(definition).string()};
        const auto checked = platform::RunProcess(check);
        if (checked.exitCode == kSkipped) {
            GTEST_SKIP() << "openpyxl is needed for this test";
        }
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        EXPECT_NE(checked.output.find("checked "), std::string::npos) << checked.output;
    }
}

}  // namespace
}  // namespace fyllark
