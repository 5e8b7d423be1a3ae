/*
 * Begins the pages of a report and gets their workbooks onto disk under their final names.
 * StartNewPage either copies the template sheet within one workbook or, with one file per page,
 * finishes the previous file and reuses the sheet for the next. Files are written under a claimed
 * partial name by SaveAsPending and renamed by CommitPending, both working on the pending file in
 * GenerationState. The last page's file stays pending until CommitPending is called once more.
 * Errors go through a trap whose answer decides whether the steps continue.
 */
#include "generate/PageFilling.h"

#include <optional>
#include <system_error>
#include <utility>

#include "generate/ErrorTrap.h"
#include "generate/FileChecks.h"
#include "generate/GenerationMessages.h"
#include "platform/Paths.h"

namespace fyllark::generate {

namespace fs = std::filesystem;
namespace msg = messages;

// Pads to the width but never cuts: 7 at width 3 gives 007, and 1000 at width 3 stays 1000.
std::string SheetNumberText(int number, int width)
{
    std::string digits = std::to_string(number);
    // Compared as int, so that a width of zero or less adds nothing instead of wrapping round in
    // the subtraction.
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

// The extension must bring its own dot: rapport, 007 and .xlsx give rapport-007.xlsx.
std::string PageFileName(std::string_view pageBaseName, std::string_view numberText, std::string_view extension)
{
    std::string name(pageBaseName);
    name += '-';
    name += numberText;
    name += extension;
    return name;
}

// For rapport-007.xlsx this is .rapport-007.fyllark-delvis. with its final dot, after which the
// claim token and the extension follow.
std::string PartialPrefix(const fs::path& final)
{
    return "." + platform::PathToUtf8(final.stem()) + ".fyllark-delvis.";
}

bool IsPartialOf(const fs::path& path, const fs::path& final)
{
    const std::string name = platform::PathToUtf8(path.filename());
    const std::string prefix = PartialPrefix(final);
    const std::string extension = platform::PathToUtf8(final.extension());
    // The exact length leaves room for one token and nothing else, and keeps prefix and extension
    // from matching overlapping characters. Folders are compared as written, without asking the
    // disk.
    return path.parent_path() == final.parent_path() &&
           name.size() == prefix.size() + platform::kClaimTokenLength + extension.size() && name.starts_with(prefix) &&
           name.ends_with(extension);
}

platform::Message TooManyPagesMessage(std::string_view startNumberText, std::string_view lastNumberText)
{
    return {std::string(msg::kTooManyPagesPrefix) + std::string(startNumberText) +
                std::string(msg::kTooManyPagesMiddle) + std::string(lastNumberText) +
                std::string(msg::kTooManyPagesSuffix),
            platform::MessageIcon::Exclamation, platform::MessageButtons::Ok, std::string(msg::kTitleError)};
}

namespace {

// Serves both the claiming of a partial name and the final rename. Comparing with std::errc
// conditions lets system-specific codes match as well.
ExcelError RenameError(const std::error_code& ec, const fs::path& final)
{
    const std::string description =
        "Filen " + platform::PathToUtf8(final) + " kunde inte sparas: " + ec.message() + ".";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::device_or_resource_busy || ec == std::errc::read_only_file_system) {
        return {kErrPermissionDenied, description};
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return {kErrPathNotFound, description};
    }
    return {kErrPathFileAccess, description};
}

}  // namespace

ExcelResult<platform::ClaimedFile> ClaimPartialFile(const fs::path& final,
                                                    std::chrono::system_clock::time_point runStart)
{
    const fs::path folder = final.parent_path();
    const std::string prefix = PartialPrefix(final);
    const std::string extension = platform::PathToUtf8(final.extension());
    // Leftovers are cleared before a new name is claimed, and runStart limits this to files older
    // than the run.
    platform::RemoveAbandonedClaims(folder, prefix, extension, runStart);
    // Earlier versions wrote every run of an output to one partial name, beside temporary files of it.
    const std::string shared = "." + platform::PathToUtf8(final.stem()) + ".fyllark-delvis" + extension;
    platform::RemoveOldFiles(
        folder,
        [&shared](std::string_view name) {
            return name == shared || (name.starts_with(shared) && name.substr(shared.size()).starts_with(".tmp-"));
        },
        runStart);
    std::error_code ec;
    // Created in the folder of the final file, so that the later rename stays within one folder
    // and need not copy data.
    std::optional<platform::ClaimedFile> claim = platform::ClaimedFile::Create(folder, prefix, extension, nullptr, &ec);
    if (!claim) {
        return RenameError(ec, final);
    }
    return std::move(*claim);
}

// With nothing pending this succeeds and does nothing. On failure the pending file is kept, so the
// caller can try again or discard it.
ExcelStatus CommitPending(GenerationState& state)
{
    if (!state.pending.IsSet()) {
        return {};
    }
    // Checked again: the file may have been opened elsewhere while the run went on.
    if (ExcelStatus check = CheckSaveTarget(state.pending.final); !check) {
        return check;
    }
    std::error_code ec;
    fs::rename(state.pending.Partial(), state.pending.final, ec);
    if (ec) {
        return RenameError(ec, state.pending.final);
    }
    // Recorded before the reset, which clears the path. The partial name no longer exists by then,
    // so dropping the claim leaves the finished document alone.
    state.written.push_back(state.pending.final);
    state.pending = {};
    return {};
}

void DiscardPending(GenerationState& state)
{
    // The claim removes its file as it goes.
    state.pending = {};
}

// The return value is the trap's answer, not proof of a save; whether a file is pending shows in
// state.pending.
bool SaveAsPending(GenerationState& state, const fs::path& final, const std::function<bool(ExcelStatus)>& trap)
{
    std::error_code ec;
    // Asks the disk whether both paths are the same file, so another spelling or a link to the
    // template is caught. For a target that does not exist the answer is false and the save goes
    // on.
    if (!state.templatePath.empty() && fs::equivalent(final, state.templatePath, ec)) {
        return trap(ExcelError{kErrPermissionDenied, "Mallen " + platform::PathToUtf8(final) + " skrivs aldrig över."});
    }
    if (!trap(CheckSaveTarget(final))) {
        return false;
    }
    ExcelResult<platform::ClaimedFile> claim = ClaimPartialFile(final, state.startedAt);
    if (!claim) {
        return trap(claim.ToStatus());
    }
    const ExcelStatus saved = state.xlBook.SaveAs(claim->Path());
    if (saved) {
        // The previous pending file is dropped only once the workbook is saved under its new name.
        // If the save fails it stays, and the new claim removes its own partial file on return.
        DiscardPending(state);
        state.pending.final = final;
        state.pending.claim.emplace(std::move(claim).Value());
    }
    return trap(saved);
}

// False means the run must end: the numbers have run out, or a required step was refused. After
// other trapped errors it returns true with the page unfinished, and pageRow is then not reset.
bool StartNewPage(PageContext& context, std::string_view location, std::string_view extension)
{
    GenerationState& s = context.state;
    const PageLayout& layout = context.layout;
    if (s.sheetNumber >= kMaxSheetNumber) {
        ErrorTrap(context.dialogs, context.restorePointer)
            .Stop(TooManyPagesMessage(s.startNumberText, SheetNumberText(s.sheetNumber + 1, s.sheetNumberWidth)),
                  {kErrInvalidArgument, "sheet number past 32767"});
        return false;
    }
    // Counted before the first step, so a page that fails further down has still used up its
    // number.
    s.sheetNumber = static_cast<std::int16_t>(s.sheetNumber + 1);
    ++s.pagesStarted;
    const std::string number = SheetNumberText(s.sheetNumber, s.sheetNumberWidth);
    // Computed as int: page 32767 is allowed and its next number reads 32768, which 16 bits could
    // not hold.
    const std::string next = SheetNumberText(s.sheetNumber + 1, s.sheetNumberWidth);
    const std::string pageFile = context.singleSheet ? PageFileName(s.pageBaseName, number, extension) : std::string();
    ErrorTrap trap(context.dialogs, context.restorePointer, context.window, pageFile);
    const auto step = [&trap](const ExcelStatus& status) { return trap(status); };
    const std::shared_ptr<ExcelApp>& xl = s.xlApp;

    // A step refused here would leave the page's rows on the sheet before it: the run ends.
    bool refused = false;
    // Notes the refusal before the trap handles the status, because the trap's answer alone does
    // not tell a refusal from other errors.
    const auto required = [&trap, &refused](const ExcelStatus& status) {
        refused = status.Number() == kErrOperationRefused;
        return trap.Required(status);
    };
    if (!trap(xl->Sheets(s.templateSheetIndex).Select())) {
        return true;
    }
    if (!context.singleSheet) {
        const ExcelResult<int> count = xl->Sheets().Count();
        if (!required(count.ToStatus())) {
            return !refused;
        }
        if (!required(xl->Sheets(s.templateSheetIndex).Copy(After{xl->Sheets(count.Value())}))) {
            return !refused;
        }
        // The count is read again because the copy is now last: with three sheets it is placed
        // after sheet 3 and found at index 4. Adding at the end also keeps templateSheetIndex
        // valid.
        const ExcelResult<int> last = xl->Sheets().Count();
        if (!required(last.ToStatus())) {
            return !refused;
        }
        const int lastIndex = last.Value();
        if (!trap(xl->Sheets(lastIndex).Select()) || !required(xl->Sheets(lastIndex).SetName(number))) {
            return !refused;
        }
        s.xlSheet = s.xlBook.Worksheets(lastIndex);
    } else {
        // The previous page must be saved and put in place before SaveAs moves the workbook to a
        // new file and the rows are cleared; otherwise its rows would be missing from its
        // document.
        if (s.pageFileOpen && s.pending.IsSet()) {
            if (!trap(s.xlBook.Save()) || !trap(CommitPending(s))) {
                return true;
            }
        }
        if (!SaveAsPending(s, platform::PathFromUtf8(pageFile), step)) {
            return true;
        }
        s.xlSheet = s.xlBook.Worksheets(s.templateSheetIndex);
        if (!required(s.xlSheet.SetName(number))) {
            return !refused;
        }
        // The reused sheet still holds the previous page's rows. With startRow 10, endRow 40 and
        // the map 2, -31, 5, rows 10 to 40 of columns 2 and 5 are emptied.
        for (const int column : layout.columnMap) {
            if (column == kSkipColumn) {
                continue;
            }
            if (!trap(s.xlSheet.Range(s.xlSheet.Cells(layout.startRow, column), s.xlSheet.Cells(layout.endRow, column))
                          .Select()) ||
                !required(xl->Selection().ClearContents())) {
                return !refused;
            }
        }
        // The empty test must come first, as front() on an empty vector is undefined.
        if (!layout.columnMap.empty() && layout.columnMap.front() != kSkipColumn &&
            !trap(s.xlSheet.Cells(layout.startRow, layout.columnMap.front()).Select())) {
            return true;
        }
        // Tells the next call that there is a page to save and commit first.
        s.pageFileOpen = true;
    }
    // The page's own cells are filled after the clearing, so one that lies within a cleared column
    // keeps its value.
    if (layout.locationCell.IsDefined() &&
        !required(s.xlSheet.Cells(layout.locationCell.row, layout.locationCell.column).SetValue(location))) {
        return !refused;
    }
    if (layout.sheetNoCell.IsDefined() &&
        !required(s.xlSheet.Cells(layout.sheetNoCell.row, layout.sheetNoCell.column).SetValue(number))) {
        return !refused;
    }
    if (layout.nextSheetCell.IsDefined() &&
        !required(s.xlSheet.Cells(layout.nextSheetCell.row, layout.nextSheetCell.column).SetValue(next))) {
        return !refused;
    }
    s.pageRow = 0;
    return true;
}

}  // namespace fyllark::generate
