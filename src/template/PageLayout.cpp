/*
 * Reads the page geometry of a template definition from its "[Sheet]" section in two independent
 * passes. ReadRowsPerPage serves the preview and yields a row count; ReadSheetSection serves
 * generation, fills the definition and counts the accepted items to decide whether the template is
 * usable. Both take their entries from ReadIniSection through definition.iniPath, which must be
 * set beforehand, and both write definition.dynamicLength, so the later call decides its value.
 * Problems in the file are shown to the user as they are met, and reading goes on with the next
 * entry.
 */
#include "template/PageLayout.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCase.h"
#include "template/CellAddress.h"
#include "template/DefinitionKeys.h"
#include "template/IniFile.h"
#include "template/TemplateMessages.h"
#include "template/TextUnits.h"
#include "template/WholeNumber.h"

namespace fyllark::templates {

namespace {

namespace msg = messages;
using platform::MessageIcon;

void Show(platform::UserDialogs& dialogs, std::string text, std::string_view title)
{
    dialogs.ShowMessage(
        platform::Message{std::move(text), MessageIcon::Information, platform::MessageButtons::Ok, std::string(title)});
}

// A key's message: its text, a line break and the whole entry in quotation marks.
void ShowEntryMessage(platform::UserDialogs& dialogs, std::string_view text, std::string_view entry,
                      std::string_view title = msg::kTitleError)
{
    Show(dialogs, std::string(text) + "\r\"" + std::string(entry) + "\"", title);
}

void ShowMissingSheetSection(platform::UserDialogs& dialogs, const std::string& iniPath)
{
    Show(dialogs, std::string(msg::kIniFilePrefix) + iniPath + "\r" + std::string(msg::kMissingSheetSection),
         msg::kTitleCannotUseWorkbook);
}

void ShowPageRowsProblem(platform::UserDialogs& dialogs, const std::string& iniPath, std::string text)
{
    Show(dialogs, std::string(msg::kIniFilePrefix) + iniPath + "\r" + std::move(text), msg::kTitleError);
}

// Rows no page can be filled from: the text that says why, or empty.
std::string PageRowsProblem(int start, int end, bool dynamic)
{
    // The start row is tested first and for dynamic pages too; the end row matters for fixed pages
    // only. Start 5 with end 4 is a problem, while start 5 with end 5 is a page of one row.
    if (start < 1) {
        return std::string(msg::kStartRowBelowOne) + std::to_string(start) + std::string(msg::kStartRowBelowOneSuffix);
    }
    if (!dynamic && end < start) {
        return std::string(msg::kEndRowAboveStartRow) + std::to_string(end) +
               std::string(msg::kEndRowAboveStartRowMiddle) + std::to_string(start) +
               std::string(msg::kEndRowAboveStartRowSuffix);
    }
    return {};
}

// Blanks are trimmed here because a value cut at a second "=" can still end in one: "5 =6" leaves
// "5 ". The result is empty when the text is no whole number of 16 bits.
std::optional<std::int16_t> WholeNumberOf(std::string_view value)
{
    return ParseWholeNumber(text::TrimBlanks(value));
}

// The column list of "COLUMNS": each item is a column name, read as the column of a cell in row 1.
std::vector<std::int16_t> ReadColumnList(std::string_view value, std::string_view entry, platform::UserDialogs& dialogs)
{
    std::vector<std::int16_t> columns;
    for (const std::string_view item : text::Split(text::TrimBlanks(value), ',')) {
        // Adding "1" turns a column name into a cell that ParseCellAddress can split: "B" becomes
        // "B1" and gives 2, "AC" gives 1 * 26 + 3 = 29, and "!" gives 33 - 64 = -31, which is
        // SkipColumn. An empty item becomes "1", has no column part and is rejected.
        const CellAddress cell = ParseCellAddress(std::string(text::TrimBlanks(item)) + "1");
        if (cell.row < 1 || (cell.column < 1 && cell.column != SkipColumn)) {
            ShowEntryMessage(dialogs, msg::kBadColumns, entry);
            // The first bad item ends the list, so one message is shown per entry and the columns
            // before it are kept.
            break;
        }
        columns.push_back(cell.column);
    }
    return columns;
}

}  // namespace

std::int32_t ReadRowsPerPage(TemplateDefinition& definition, platform::UserDialogs& dialogs)
{
    const std::vector<std::string> entries = ReadIniSection(keys::kSheetSection, definition.iniPath);
    if (entries.empty()) {
        ShowMissingSheetSection(dialogs, definition.iniPath);
        return 0;
    }
    // Zero doubles as "not read yet" for both rows. They are 32 bits wide because the dynamic end
    // row of 65000 does not fit in 16.
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool infinite = false;
    for (const std::string& entry : entries) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) {
            // A line without "=" is passed over silently here; ReadSheetSection reports it.
            continue;
        }
        const std::string key = platform::ToUpper(std::string_view(entry).substr(0, eq));
        std::string_view value = std::string_view(entry).substr(eq + 1);
        value = value.substr(0, value.find('='));  // the text up to a second "="
        if (key == keys::kStartRow) {
            if (const auto number = WholeNumberOf(value)) {
                start = *number;
            } else {
                ShowEntryMessage(dialogs, msg::kBadStartRow, entry);
            }
        } else if (key == keys::kEndRow) {
            if (const auto number = WholeNumberOf(value)) {
                // ENDROW=40 followed by ENDROW=50 leaves 40. An INFINITE=1 read earlier has
                // already made end 65000, so a later ENDROW does not undo it; one read later
                // overwrites the end row.
                if (end == 0) {
                    end = *number;  // the first valid end row counts here
                }
            } else {
                ShowEntryMessage(dialogs, msg::kBadEndRow, entry);
            }
        } else if (key == keys::kInfinite) {
            if (const auto number = WholeNumberOf(value)) {
                if (*number == 1) {
                    end = kPreviewDynamicEndRow;
                }
                // Any number marks the length as dynamic, 0 included; the value 1 is needed only
                // to replace the end row.
                definition.dynamicLength = true;
                infinite = true;
            } else {
                ShowEntryMessage(dialogs, msg::kBadInfinite, entry);
            }
        }
    }
    if (start < 1 || end < 1) {
        return -1;
    }
    // Said when the template is chosen, not only when a document is generated.
    if (!infinite && end < start) {
        // start is at least 1 at this point and the page is fixed, so the text returned is the one
        // about the end row and is not empty.
        ShowPageRowsProblem(dialogs, definition.iniPath, PageRowsProblem(start, end, false));
    }
    // Both rows belong to the page: rows 11 to 40 give 30. With INFINITE=1 and start row 11 the
    // result is 65000 - 11 + 1 = 64990.
    return end - start + 1;
}

SheetSectionResult ReadSheetSection(TemplateDefinition& definition, bool& templateInvalid,
                                    platform::UserDialogs& dialogs, platform::Launcher& launcher)
{
    SheetSectionResult result;
    const std::vector<std::string> entries = ReadIniSection(keys::kSheetSection, definition.iniPath);
    // An unreadable file gives no entries either, so it ends here as well, before the definition
    // is touched.
    if (entries.empty()) {
        ShowMissingSheetSection(dialogs, definition.iniPath);
        result.status = SheetSectionStatus::SectionMissing;
        return result;
    }

    // Everything is read afresh: an item the file lacks must not survive from another template.
    definition.sheetNoCell = {};
    definition.nextSheetCell = {};
    definition.locationCell = {};
    definition.startRow = 0;
    definition.endRow = 0;
    definition.columnMap.clear();

    int itemCount = 0;
    std::string notice;
    definition.commonTab = ReadIniKey(keys::kTabsSection, keys::kCommonTab, definition.iniPath);
    if (!definition.commonTab.empty()) {
        ++itemCount;
    } else {
        // The notices for both tabs are gathered so that the user gets one message, with the line
        // break between them.
        notice = std::string(msg::kNoCommonTab) + "\r";
    }
    definition.templateTab = ReadIniKey(keys::kTabsSection, keys::kTemplateTab, definition.iniPath);
    if (!definition.templateTab.empty()) {
        ++itemCount;
    } else {
        notice += msg::kNoTemplateTab;
    }
    if (!notice.empty()) {
        Show(dialogs, notice, msg::kTitleError);
    }

    // Cleared before the loop because the entries can only set it; a value left by ReadRowsPerPage
    // or another template would otherwise remain.
    definition.dynamicLength = false;
    for (const std::string& entry : entries) {
        if (text::TrimBlanks(entry).empty()) {
            continue;
        }
        const auto pieces = text::Split(entry, '=');
        // Stricter than the preview: "STARTROW=5=6" has three pieces and is refused here, while
        // ReadRowsPerPage reads it as 5.
        if (pieces.size() != 2) {
            ShowEntryMessage(dialogs, msg::kBadSheetLine, entry, msg::kTitleIniError);
            continue;
        }
        const std::string key = platform::ToUpper(pieces[0]);
        const std::string_view value = pieces[1];

        // IsCell is needed on top of the parsing, since ParseCellAddress also returns columns
        // below 1, such as -31 for "!5". "B12" is stored as row 12, column 2 and adds one item; a
        // refused cell leaves the target alone and adds none.
        const auto readCell = [&](CellAddress& target, std::string_view message) {
            const CellAddress cell = ParseCellAddress(text::TrimBlanks(value));
            if (cell.IsCell()) {
                target = cell;
                ++itemCount;
            } else {
                ShowEntryMessage(dialogs, message, entry);
            }
        };
        // Takes any 16-bit number, even 0 or a negative one; the range is judged after the loop,
        // when both rows and the dynamic flag are known.
        const auto readRow = [&](std::int16_t& target, std::string_view message) {
            if (const auto number = WholeNumberOf(value)) {
                target = *number;
                ++itemCount;
            } else {
                ShowEntryMessage(dialogs, message, entry);
            }
        };

        if (key == keys::kSheetNo) {
            readCell(definition.sheetNoCell, msg::kBadSheetNo);
        } else if (key == keys::kNextSheet) {
            readCell(definition.nextSheetCell, msg::kBadNextSheet);
        } else if (key == keys::kLocation) {
            readCell(definition.locationCell, msg::kBadLocation);
        } else if (key == keys::kStartRow) {
            readRow(definition.startRow, msg::kBadStartRow);
        } else if (key == keys::kEndRow) {
            readRow(definition.endRow, msg::kBadEndRow);
        } else if (key == keys::kInfinite) {
            if (const auto number = WholeNumberOf(value)) {
                if (*number == 1) {
                    // The entries act in file order: an ENDROW that follows replaces 9999, unlike
                    // in the preview. INFINITE adds nothing to itemCount.
                    definition.endRow = kGenerationDynamicEndRow;
                }
                definition.dynamicLength = true;
            } else {
                ShowEntryMessage(dialogs, msg::kBadInfinite, entry);
            }
        } else if (key == keys::kColumns) {
            definition.columnMap = ReadColumnList(value, entry, dialogs);
            ++itemCount;
        }
    }

    result.itemCount = itemCount;
    // The eight are the two tab names, the three cells, the start row, the end row and the column
    // list. With NEXTSHEET refused and the rest given once, the count is 7 and the template is
    // unusable.
    if (itemCount >= kRequiredSheetItems) {
        // Tested only once the items suffice, so that a missing row is reported as a missing item
        // and not as a row of 0.
        if (std::string problem = PageRowsProblem(definition.startRow, definition.endRow, definition.dynamicLength);
            !problem.empty()) {
            ShowPageRowsProblem(dialogs, definition.iniPath, std::move(problem));
            templateInvalid = true;
            result.status = SheetSectionStatus::NoPageRows;
            return result;
        }
        templateInvalid = false;
        result.status = SheetSectionStatus::Ready;
        return result;
    }
    Show(dialogs, std::string(msg::kEditIniFilePrefix) + definition.iniPath + std::string(msg::kEditIniFileSuffix),
         msg::kTitleError);
    templateInvalid = true;
    launcher.OpenInTextEditor(definition.iniPath);
    result.status = SheetSectionStatus::TooFewItems;
    return result;
}

}  // namespace fyllark::templates
