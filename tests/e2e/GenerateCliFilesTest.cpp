// fyllark-cli generate and the files beside its output: runs at once, runs killed half-way, runs short
// of memory, and names planted where a partial file once was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/CliRunner.h"
#include "generate/PageFilling.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "workbook/Workbook.h"

namespace fyllark {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;
using testing::SharedFixture;
using testing::TempDir;

// The subcommand is not among these: RunCli takes it separately, and a test that fills in a
// ProcessRequest itself has to put "generate" in front.
std::vector<std::string> GenerateArguments(const std::string& report, const fs::path& output)
{
    return {"--report",   SharedFixture(report).string(),
            "--template", SharedFixture("FBLTAY.xlsx").string(),
            "--output",   output.string()};
}

// Everything in the folder but the named files.
std::vector<std::string> OthersIn(const fs::path& folder, const std::vector<std::string>& named)
{
    // A named file that is absent goes unnoticed, since only extra names are collected. The
    // directory order is unspecified, so callers compare with an empty list.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(named.begin(), named.end(), name) == named.end()) {
            others.push_back(name);
        }
    }
    return others;
}

// The name of the first page sheet, which is the run's start number.
std::string FirstPage(const fs::path& document)
{
    auto book = workbook::Workbook::Open(document);
    // Sheets 0 and 1 are the template's own. A document that doesn't open, or has no page sheet,
    // gives "(none)", which matches no start number and so fails the caller's check.
    return book && book.Value().SheetCount() > 2 ? book.Value().SheetName(2) : std::string("(none)");
}

TEST(GenerateCliFiles, RunsToTheSameOutputAtOnceEachPublishTheirOwnDocument)
{
    TempDir dir;
    const fs::path output = dir.Path() / "out.xlsx";
    // From the second pair on the output already exists, so the runs then also compete to replace
    // a finished document.
    for (int pair = 0; pair < 6; ++pair) {
        platform::ProcessResult first;
        platform::ProcessResult second;
        // The two runs differ only in start number, which is what later tells whose document
        // survived. Each thread writes its own result variable.
        std::thread other([&] {
            auto args = GenerateArguments("export_medium.txt", output);
            args.insert(args.end(), {"--start-number", "5001"});
            second = RunCli("generate", args);
        });
        auto args = GenerateArguments("export_medium.txt", output);
        args.insert(args.end(), {"--start-number", "1"});
        first = RunCli("generate", args);
        // Nothing may read the second result before this join.
        other.join();
        SCOPED_TRACE("pair " + std::to_string(pair));
        // Neither run takes the other's file from under it, so both finish...
        EXPECT_EQ(first.exitCode, 0) << first.output;
        EXPECT_EQ(second.exitCode, 0) << second.output;
        // ...and the document left is whole and one of theirs.
        const std::string page = FirstPage(output);
        EXPECT_TRUE(page == "1" || page == "5001") << page;
        EXPECT_EQ(OthersIn(dir.Path(), {"out.xlsx"}), std::vector<std::string>{});
    }
}

TEST(GenerateCliFiles, WhatKilledRunsLeaveIsRemovedByTheNextRun)
{
    TempDir dir;
    const fs::path output = dir.Path() / "out.xlsx";
    std::mt19937 random(7);
    bool leftovers = false;
    for (int kill = 0; kill < 20; ++kill) {
        platform::ProcessRequest request;
        request.program = FYLLARK_CLI;
        request.arguments = GenerateArguments("export_large.txt", output);
        request.arguments.insert(request.arguments.begin(), "generate");
        request.timeout = std::chrono::milliseconds(20 + random() % 300);
        static_cast<void>(platform::RunProcess(request));
        leftovers = leftovers || !OthersIn(dir.Path(), {"out.xlsx"}).empty();
    }
    const platform::ProcessResult run = RunCli("generate", GenerateArguments("export_large.txt", output));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(OthersIn(dir.Path(), {"out.xlsx"}), std::vector<std::string>{});
    // Not a condition of the test, which holds either way, but a sign that it tried something.
    RecordProperty("leftovers", leftovers ? "yes" : "no");
}

// These two need what has no Windows form: a shell's ulimit, and symbolic links (a privilege there).
#ifndef _WIN32
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GenerateCliFiles, ShortOfMemoryTheRunSaysSoAndNeverAborts)
{
    const fs::path shell = "/bin/sh";
    TempDir dir;
    const fs::path output = dir.Path() / "out.xlsx";
    for (const char* limit : {"250000", "350000", "450000", "550000"}) {
        SCOPED_TRACE(std::string(limit) + " KB");
        platform::ProcessRequest request;
        request.program = shell;
        // The script is fixed; the limit and the command line are its arguments.
        request.arguments = {"-c", "ulimit -v \"$1\" && shift && exec \"$@\"", "sh", limit, FYLLARK_CLI, "generate"};
        const auto args = GenerateArguments("export_large.txt", output);
        request.arguments.insert(request.arguments.end(), args.begin(), args.end());
        const platform::ProcessResult run = platform::RunProcess(request);
        ASSERT_EQ(run.outcome, platform::ProcessOutcome::Exited) << run.exitCode << run.output;
        if (run.exitCode != 0) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.output.find("Inte tillräckligt med minne"), std::string::npos) << run.output;
        }
        EXPECT_EQ(OthersIn(dir.Path(), {"out.xlsx"}), std::vector<std::string>{});
    }
}

TEST(GenerateCliFiles, ThePdfIsNeverWrittenThroughOrStoppedByWhatStandsBesideIt)
{
    if (!platform::FindProgram("soffice", platform::ProcessEnvironment())) {
        GTEST_SKIP() << "LibreOffice (soffice) is needed for this test";
    }
    TempDir dir;
    const fs::path victim = dir.WriteFile("victim.txt", "precious");
    // Where the PDF's partial file was once always made.
    const fs::path planted = dir.Path() / ".out.fyllark-delvis.pdf";
    // Writing through this link would replace the victim's text, which is compared after the run.
    fs::create_symlink(victim, planted);
    auto args = GenerateArguments("export_small.txt", dir.Path() / "out.xlsx");
    args.insert(args.end(), {"--pdf", (dir.Path() / "out.pdf").string()});
    platform::ProcessResult run = RunCli("generate", args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadAll(victim), "precious");
    // symlink_status doesn't follow links, so a link left at the PDF's name would fail here even
    // if it pointed to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path() / "out.pdf")));
    EXPECT_EQ(ReadAll(dir.Path() / "out.pdf").substr(0, 5), "%PDF-");

    // Removes the link itself and leaves its target. The folder that takes its place is not empty,
    // so a plain remove or a rename over it would fail.
    fs::remove(planted);
    fs::create_directories(planted / "inside");
    run = RunCli("generate", args);
    EXPECT_EQ(run.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_directory(planted / "inside"));
    // The planted folder counts as expected, because the run has to work around it and leave it
    // standing.
    EXPECT_EQ(OthersIn(dir.Path(), {"out.xlsx", "out.pdf", "victim.txt", planted.filename().string()}),
              std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace fyllark
