#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "generate/ExcelError.h"
#include "generate/GenerationState.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramWindow.h"
#include "platform/UserDialogs.h"

namespace fyllark::generate {

// The decimal digits of a number with "0" in front up to `width` characters; never cut.
std::string SheetNumberText(int number, int width);

// A page file of single-sheet mode: base name, "-", sheet number text, extension with its dot.
std::string PageFileName(std::string_view pageBaseName, std::string_view numberText, std::string_view extension);

// Where a document is written before it is put in place: beside it, hidden, under a name no other
// run has ("." + its stem + ".fyllark-delvis." + a token of its own), with its extension last so that
// it is written in the same kind. PartialPrefix is the name up to the token.
std::string PartialPrefix(const std::filesystem::path& final);
bool IsPartialOf(const std::filesystem::path& path, const std::filesystem::path& final);

// Removes what earlier runs that were stopped half-way (killed, or the machine went down) left under
// final's partial names and that is older than runStart, never another live run's file; then makes
// a partial file of a new name for final.
ExcelResult<platform::ClaimedFile> ClaimPartialFile(const std::filesystem::path& final,
                                                    std::chrono::system_clock::time_point runStart);

// Puts the pending file in its place (replacing what was there) and records it as written.
ExcelStatus CommitPending(GenerationState& state);
// Removes a pending file that will not be completed.
void DiscardPending(GenerationState& state);

// Saves the workbook under the partial name of `final`, after checking that `final` may be
// replaced (never the template: refused as a file that cannot be overwritten), and makes it the
// pending file. A step the trap skips leaves nothing pending.
bool SaveAsPending(GenerationState& state, const std::filesystem::path& final,
                   const std::function<bool(ExcelStatus)>& trap);

// The message for a run whose last page, numbered lastNumberText, would pass kMaxSheetNumber.
platform::Message TooManyPagesMessage(std::string_view startNumberText, std::string_view lastNumberText);

struct PageContext {
    GenerationState& state;
    const PageLayout& layout;
    bool singleSheet = false;
    platform::UserDialogs& dialogs;
    platform::ProgramWindow& window;
    std::function<void()> restorePointer;
};

// Begins the next page: a copy of the page-template sheet after the last sheet, or in single-sheet
// mode the finished page saved as a file of its own and the template sheet emptied for the next.
// Then the location, sheet number and next-sheet cells. Spreadsheet and file errors are shown
// here and the page is left as far as it got; the driver goes on. False when the run must end:
// the sheet number would pass kMaxSheetNumber, or the page sheet or one of its cells was refused,
// which would put the page's rows on another sheet.
bool StartNewPage(PageContext& context, std::string_view location, std::string_view extension);

}  // namespace fyllark::generate
