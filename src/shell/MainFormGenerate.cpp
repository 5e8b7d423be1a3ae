// Generation: the driver that turns the preview and the header texts into a document, and the
// editing tools that open the template, the report and the definition for correction by hand.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "generate/EditingTools.h"
#include "generate/ErrorTrap.h"
#include "generate/ExcelRules.h"
#include "generate/FileChecks.h"
#include "generate/GenerationMessages.h"
#include "generate/LibreOfficeConverter.h"
#include "generate/PageFilling.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "preview/Pagination.h"
#include "shell/CommandIds.h"
#include "shell/DialogFolders.h"
#include "shell/LaunchMessages.h"
#include "shell/MainForm.h"
#include "shell/SettingKeys.h"
#include "template/PageLayout.h"
#include "template/TemplateDefinition.h"

namespace fyllark::shell {

namespace {

namespace fs = std::filesystem;
namespace msg = generate::messages;
using generate::ExcelResult;
using generate::ExcelStatus;
using platform::Message;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr std::string_view kDefaultStartNumber = "1";
constexpr std::string_view kShowWarningDefault = "1";
constexpr std::string_view kSettingOn = "1";

bool FileExists(const std::string& utf8)
{
    std::error_code ec;
    return !utf8.empty() && fs::is_regular_file(platform::PathFromUtf8(utf8), ec);
}

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text of digits plus a small number, as decimal digits: the width of the text is kept (its
// leading zeros stand), a carry past the first digit makes it longer. No number is too long.
std::string AddToDigits(std::string digits, int add)
{
    for (std::size_t i = digits.size(); add > 0; --i) {
        if (i == 0) {
            digits.insert(0, std::to_string(add));
            break;
        }
        const int sum = (digits[i - 1] - '0') + add;
        digits[i - 1] = static_cast<char>('0' + sum % 10);
        add = sum / 10;
    }
    return digits;
}

// The value of a text of digits, or nullopt past the highest sheet number.
std::optional<int> SheetNumberValue(std::string_view digits)
{
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string_view significant = digits.substr(first);
    if (significant.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : significant) {
        value = value * 10 + (c - '0');
    }
    return value <= generate::kMaxSheetNumber ? std::optional<int>(value) : std::nullopt;
}

// The folder of a path with its separator at the end ("" for a bare name), as "ResultPath" keeps it.
std::string DirectoryWithSeparator(const std::string& path)
{
    const fs::path parent = platform::PathFromUtf8(path).parent_path();
    if (parent.empty()) {
        return {};
    }
    std::string directory = platform::PathToUtf8(parent);
    const char separator = static_cast<char>(fs::path::preferred_separator);
    if (directory.back() != separator && directory.back() != '/') {
        directory += separator;
    }
    return directory;
}

// The single-sheet base name: the chosen path without the template's extension, or without its
// own extension when another one was typed, so that "X.xlsx" for an .xls template gives X-1.xls.
std::string PageBaseName(const std::string& chosen, const std::string& dottedExtension)
{
    if (platform::EndsWithIgnoreCase(chosen, dottedExtension)) {
        return chosen.substr(0, chosen.size() - dottedExtension.size());
    }
    const std::size_t dot = chosen.rfind('.');
    const std::string directory = DirectoryWithSeparator(chosen);
    return dot != std::string::npos && dot >= directory.size() ? chosen.substr(0, dot) : chosen;
}

generate::PageCell ToPageCell(const templates::CellAddress& cell)
{
    return {cell.row, cell.column};
}

generate::PageLayout ToPageLayout(const templates::TemplateDefinition& definition)
{
    generate::PageLayout layout;
    layout.startRow = definition.startRow;
    layout.endRow = definition.endRow;
    layout.columnMap.assign(definition.columnMap.begin(), definition.columnMap.end());
    layout.sheetNoCell = ToPageCell(definition.sheetNoCell);
    layout.nextSheetCell = ToPageCell(definition.nextSheetCell);
    layout.locationCell = ToPageCell(definition.locationCell);
    return layout;
}

// The pages a run will begin, walking the rows as the driver does; with dynamic page length, the
// sections between page breaks.
int CountPages(const preview::PreviewTable& table, int rowsPerPage, bool dynamic)
{
    int pages = 0;
    int pageRow = 0;
    for (int row = 1; row < table.RowCount(); ++row) {
        if (preview::IsLocationRow(table, row)) {
            ++pages;
            pageRow = 0;
            continue;
        }
        if (!dynamic && (pages == 0 || pageRow == rowsPerPage)) {
            ++pages;
            pageRow = 0;
        }
        ++pageRow;
    }
    return pages;
}

int CountDataRows(const preview::PreviewTable& table)
{
    int rows = 0;
    for (int row = 1; row < table.RowCount(); ++row) {
        rows += preview::IsLocationRow(table, row) ? 0 : 1;
    }
    return rows;
}

std::string WithoutTabs(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        if (c != '\t') {
            name += c;
        }
    }
    return name;
}

Message ErrorBox(std::string text, MessageIcon icon = MessageIcon::Exclamation)
{
    return {std::move(text), icon, MessageButtons::Ok, std::string(msg::kTitleError)};
}

std::string LongTextTail(int length)
{
    return std::string(msg::kLongCellHas) + std::to_string(length) + std::string(msg::kLongCellSuffix);
}

// The first text of the run that no cell can hold: the message naming where it is. Checked before
// anything is written, so that no document is left with a cell cut off or refused.
std::optional<Message> FindOverlongText(const preview::PreviewTable& table, const generate::PageLayout& layout,
                                        int lastColumn, bool dynamic, const std::vector<templates::HeaderField>& fields)
{
    for (const templates::HeaderField& field : fields) {
        const int length = generate::Utf16Length(field.value);
        if (field.row > 0 && field.column > 0 && length > generate::kMaxCellTextLength) {
            return ErrorBox(std::string(msg::kLongFieldPrefix) + field.label + std::string(msg::kLongFieldSuffix) +
                            LongTextTail(length));
        }
    }
    const int colCount = table.ColCount();
    for (int r = 1; r < table.RowCount(); ++r) {
        if (preview::IsLocationRow(table, r)) {
            const int length = generate::Utf16Length(WithoutTabs(table.Text(r, 0)));
            if (!dynamic && layout.locationCell.IsDefined() && length > generate::kMaxCellTextLength) {
                return ErrorBox(std::string(msg::kLongLocationPrefix) + std::to_string(r) + LongTextTail(length));
            }
            continue;
        }
        for (int c = 1; c <= lastColumn + 1 && c <= colCount - 1; ++c) {
            if (layout.columnMap[static_cast<std::size_t>(c - 1)] < 1) {
                continue;
            }
            // No text has more UTF-16 units than UTF-8 bytes: the units are counted only for a long one.
            const std::string_view text = table.Text(r, c);
            if (text.size() <= static_cast<std::size_t>(generate::kMaxCellTextLength)) {
                continue;
            }
            const int length = generate::Utf16Length(text);
            if (length > generate::kMaxCellTextLength) {
                return ErrorBox(std::string(msg::kLongCellReportPrefix) + std::to_string(r) +
                                std::string(msg::kLongCellReportColumn) + std::to_string(c) + LongTextTail(length));
            }
        }
    }
    return std::nullopt;
}

// A sheet of the template that has the name one of the run's pages will get, from the first page
// number to the last. In single-sheet mode the page-template sheet itself is renamed, so its own
// name does not count.
std::optional<std::string> FindTakenPageName(const std::vector<std::string>& sheetNames, int skipIndex, int firstNumber,
                                             int lastNumber, int width)
{
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string& name = sheetNames[i];
        if (static_cast<int>(i) + 1 == skipIndex || !IsDigits(name)) {
            continue;
        }
        const std::optional<int> number = SheetNumberValue(name);
        if (number && *number >= firstNumber && *number <= lastNumber &&
            generate::SheetNumberText(*number, width) == name) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

// --- Generating ---------------------------------------------------------------------------------

void MainForm::GenerateWorkbook()
{
    if (platform::TrimSpaces(cboSheetNo().text).empty()) {
        BoxState(SelectionBox::SheetNo).text = std::string(kDefaultStartNumber);
    }
    if (platform::TrimSpaces(cboRdsFile().text).empty()) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kNoTemplate)));
        return;
    }
    if (m_fgPreView.RowCount() <= 1) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kNoData)));
        return;
    }
    // The box takes digits only, but a pasted text can hold anything; it must not wrap or read as 0.
    const std::string startText = cboSheetNo().text;
    if (!IsDigits(startText)) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kStartNumberNotWholePrefix) + startText +
                                       std::string(msg::kStartNumberNotWholeSuffix)));
        return;
    }
    m_settings.WriteSetting(settings::kLastKrdkDmp, cboKrdkDump().text);
    m_settings.WriteSetting(settings::kLastRdsDir, cboRdsDir().text);
    m_settings.WriteSetting(settings::kPageNoLen, std::to_string(startText.size()));

    m_singleSheetRun = Command(commands::kSingleSheet).checked;
    if (m_singleSheetRun &&
        m_settings.ReadSetting(settings::kShowSingleSheetWarning, kShowWarningDefault) == kSettingOn &&
        !m_dialogs.ShowSingleSheetWarning()) {
        return;
    }
    m_generationStatus.clear();
    if (!RunGeneration(startText)) {
        EndGeneration();
    }
}

bool MainForm::RunGeneration(const std::string& startText)
{
    const std::string& templateName = cboRdsFile().text;
    const std::size_t dot = templateName.rfind('.');
    std::string extension = platform::ToLower(dot == std::string::npos ? templateName : templateName.substr(dot + 1));

    platform::SaveFileRequest request;
    request.title = std::string(msg::kSaveDialogTitle);
    request.filter = std::string(msg::kSaveFilterPrefix) + extension + ")|*." + extension;
    // Until a document has been saved, beside the report it is made from.
    request.initialDirectory =
        FirstExistingFolder({m_settings.ReadSetting(settings::kResultPath, {}), FolderOf(cboKrdkDump().text)});
    request.flags = msg::kSaveDialogFlags;
    const std::string chosen = m_dialogs.ShowSaveDialog(request);
    if (chosen.empty()) {
        m_txtExcelFilename.clear();
        return true;
    }
    // A name without the workbook kind would leave the earlier output name in the box and replace
    // that file unasked; the template's own kind is added instead.
    m_txtExcelFilename =
        platform::ToUpper(chosen).find(".XLS") != std::string::npos ? chosen : chosen + "." + extension;
    m_settings.WriteSetting(settings::kResultPath, DirectoryWithSeparator(m_txtExcelFilename));
    extension.insert(0, ".");

    const bool single = m_singleSheetRun;
    m_generation = generate::GenerationState{};
    generate::GenerationState& s = m_generation;
    s.startNumberText = startText;
    if (single) {
        s.pageBaseName = PageBaseName(m_txtExcelFilename, extension);
    }

    const templates::SheetSectionResult sheetSection =
        templates::ReadSheetSection(m_definition, m_templateInvalid, m_dialogs, m_launcher);
    if (sheetSection.status != templates::SheetSectionStatus::Ready) {
        return true;
    }
    const bool dynamic = m_definition.dynamicLength;
    m_pageLayout = ToPageLayout(m_definition);
    const int rowsPerPage = m_definition.endRow - m_definition.startRow + 1;
    const int expectedPages = CountPages(m_fgPreView, rowsPerPage, dynamic);
    // The last number is worked out on the digits: a start number of any length is named as given.
    const std::string lastNumberText = AddToDigits(startText, std::max(expectedPages, 1) - 1);
    const std::optional<int> startNumber = SheetNumberValue(startText);
    const std::optional<int> lastNumber = SheetNumberValue(lastNumberText);
    if (!dynamic && !lastNumber) {
        m_dialogs.ShowMessage(generate::TooManyPagesMessage(startText, lastNumberText));
        return true;
    }
    if (!dynamic && static_cast<int>(lastNumberText.size()) > generate::kMaxSheetNameLength) {
        m_dialogs.ShowMessage(
            ErrorBox(std::string(msg::kSheetNameTooLongPrefix) + startText + std::string(msg::kSheetNameTooLongMiddle) +
                     std::to_string(lastNumberText.size()) + std::string(msg::kSheetNameTooLongSuffix)));
        return true;
    }
    // The long sheet holds every data row; a binary workbook has fewer rows than the newer kind.
    const long long sheetRows = platform::EndsWithIgnoreCase(m_txtExcelFilename, ".xls") ? generate::kMaxBinarySheetRows
                                                                                         : generate::kMaxSheetRows;
    const long long dataRows = CountDataRows(m_fgPreView);
    const long long room = sheetRows - m_definition.startRow + 1;
    if (dynamic && dataRows > room) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kTooManyRowsPrefix) + std::to_string(dataRows) +
                                       std::string(msg::kTooManyRowsMiddle) + std::to_string(m_definition.startRow) +
                                       std::string(msg::kTooManyRowsRoom) + std::to_string(room) +
                                       std::string(msg::kTooManyRowsSuffix)));
        return true;
    }
    for (std::size_t i = 0; i < m_definition.headerFields.size() && i < m_slots.size(); ++i) {
        m_definition.headerFields[i].value = m_slots[i].text;
    }
    const int colCount = m_fgPreView.ColCount();
    const int lastColumn = std::min(colCount - 1, static_cast<int>(m_pageLayout.columnMap.size()) - 1);
    if (const std::optional<Message> overlong =
            FindOverlongText(m_fgPreView, m_pageLayout, lastColumn, dynamic, m_definition.headerFields)) {
        m_dialogs.ShowMessage(*overlong);
        return true;
    }

    SetBusyPointer(true);
    generate::ErrorTrap trap(m_dialogs, [this] { SetBusyPointer(false); });

    // One document is written under the output name unless each page gets a file of its own; with
    // dynamic page length no page file is made, so single-sheet mode writes the output name too.
    const bool pageFiles = single && !dynamic;
    const fs::path output = platform::PathFromUtf8(m_txtExcelFilename);
    const std::string templatePath = templates::JoinTemplatePath(cboRdsDir().text, templateName);
    s.templatePath = platform::PathFromUtf8(templatePath);
    // The earlier file stays until the new one is complete; it must be replaceable, though.
    if (!pageFiles && !trap(generate::CheckSaveTarget(output))) {
        return false;
    }
    std::error_code sameFile;
    if (!pageFiles && fs::equivalent(output, s.templatePath, sameFile)) {
        static_cast<void>(trap(generate::ExcelError{generate::kErrPermissionDenied, "the template is never written"}));
        return false;
    }

    ExcelResult<std::shared_ptr<generate::ExcelApp>> created = m_excel.CreateObject(generate::kExcelApplicationClass);
    if (!trap(created)) {
        return false;
    }
    if (!created) {
        return false;
    }
    s.xlApp = created.Value();
    const std::shared_ptr<generate::ExcelApp>& xl = s.xlApp;
    if (!trap(xl->SetVisible(true))) {
        return false;
    }
    s.sheetNumber = static_cast<std::int16_t>(startNumber.value_or(0) - 1);
    s.sheetNumberWidth = static_cast<std::int16_t>(std::min<std::size_t>(startText.size(), 255));
    s.pageRow = 0;
    s.pageFileOpen = false;

    ExcelResult<generate::ExcelWorkbook> opened = xl->Workbooks().Open(platform::PathFromUtf8(templatePath), true);
    if (!trap(opened)) {
        return false;
    }
    if (opened) {
        s.xlBook = opened.Value();
    }
    const ExcelResult<int> sheetCount = xl->Sheets().Count();
    if (!trap(sheetCount)) {
        return false;
    }
    std::vector<std::string> sheetNames;
    for (int i = 1; sheetCount && i <= sheetCount.Value(); ++i) {
        const ExcelResult<std::string> name = xl->Sheets(i).Name();
        if (!trap(name)) {
            return false;
        }
        sheetNames.push_back(name ? name.Value() : std::string());
        if (!name) {
            continue;
        }
        if (platform::EqualsIgnoreCase(name.Value(), m_definition.commonTab)) {
            s.commonSheetIndex = static_cast<std::int16_t>(i);
        }
        if (platform::EqualsIgnoreCase(name.Value(), m_definition.templateTab)) {
            s.templateSheetIndex = static_cast<std::int16_t>(i);
        }
    }
    if (s.commonSheetIndex == 0 || s.templateSheetIndex == 0) {
        for (const auto& [index, tab] : {std::pair{s.commonSheetIndex, &m_definition.commonTab},
                                         std::pair{s.templateSheetIndex, &m_definition.templateTab}}) {
            if (index == 0) {
                m_dialogs.ShowMessage({std::string(msg::kTabMissingPrefix) + *tab + std::string(msg::kTabMissingSuffix),
                                       MessageIcon::Information,
                                       MessageButtons::Ok,
                                       {}});
            }
        }
        m_dialogs.ShowMessage({std::string(msg::kEditTemplate), MessageIcon::None, MessageButtons::Ok, {}});
        static_cast<void>(xl->Quit());
        SetBusyPointer(false);
        return true;
    }

    // A page sheet that cannot take its number would keep the copy's name, and the next-sheet
    // cells would point at a sheet of the template.
    if (const std::optional<std::string> taken =
            dynamic ? std::nullopt
                    : FindTakenPageName(sheetNames, pageFiles ? s.templateSheetIndex : 0, *startNumber, *lastNumber,
                                        s.sheetNumberWidth)) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kSheetNameTakenPrefix) + *taken +
                                       std::string(msg::kSheetNameTakenMiddle) + *taken +
                                       std::string(msg::kSheetNameTakenSuffix)));
        static_cast<void>(xl->Quit());
        SetBusyPointer(false);
        return true;
    }

    if (!trap(s.xlBook.Close(false)) || !trap(xl->SetVisible(true))) {
        return false;
    }
    opened = xl->Workbooks().Open(platform::PathFromUtf8(templatePath), false);
    if (!trap(opened)) {
        return false;
    }
    if (opened) {
        s.xlBook = opened.Value();
    }
    const auto step = [&trap](const ExcelStatus& status) { return trap(status); };
    if (!pageFiles && !generate::SaveAsPending(s, output, step)) {
        return false;
    }
    s.xlSheet = s.xlBook.Worksheets(s.commonSheetIndex);
    // The long sheet's rows are selected for page breaks and formats, which only the active
    // sheet allows; the template may have been saved with another sheet active.
    if (dynamic && !trap(s.xlSheet.Select())) {
        return false;
    }
    for (const templates::HeaderField& field : m_definition.headerFields) {
        if (field.row > 0 && field.column > 0 &&
            !trap.Required(s.xlSheet.Cells(field.row, field.column).SetValue(field.value))) {
            return false;
        }
    }

    m_paneProgress.SetRange(0, expectedPages);
    m_paneProgress.SetValue(0);
    m_paneProgress.SetVisible(true);
    generate::PageContext page{s, m_pageLayout, pageFiles, m_dialogs, m_window, [this] { SetBusyPointer(false); }};
    std::string location;
    bool firstLocation = true;
    int sections = 0;
    for (int r = 1; r < m_fgPreView.RowCount(); ++r) {
        if (preview::IsLocationRow(m_fgPreView, r)) {
            std::string name = WithoutTabs(m_fgPreView.Text(r, 0));
            if (!name.empty()) {
                location = std::move(name);
            }
            if (!dynamic) {
                if (!generate::StartNewPage(page, location, extension)) {
                    return false;
                }
                m_paneProgress.SetValue(s.pagesStarted);
            } else {
                m_paneProgress.SetValue(++sections);
                if (firstLocation) {
                    firstLocation = false;
                } else if (!trap(xl->Rows(std::to_string(m_pageLayout.startRow + s.pageRow)).Select()) ||
                           !trap(s.xlSheet.HPageBreaks().Add(xl->ActiveCell()))) {
                    return false;
                }
            }
            continue;
        }
        // Rows before any location row begin the first page, unnamed: the common-texts sheet
        // takes no data.
        if (!dynamic && (s.pagesStarted == 0 || s.pageRow == rowsPerPage)) {
            if (!generate::StartNewPage(page, location, extension)) {
                return false;
            }
            m_paneProgress.SetValue(s.pagesStarted);
        }
        const int sheetRow = m_pageLayout.startRow + s.pageRow;
        for (int c = 1; c <= lastColumn + 1; ++c) {
            const int column = m_pageLayout.columnMap[static_cast<std::size_t>(c - 1)];
            if (c <= colCount - 1 && column >= 1 &&
                !trap.Required(s.xlSheet.Cells(sheetRow, column).SetValue(m_fgPreView.Text(r, c)))) {
                return false;
            }
        }
        ++s.pageRow;
    }
    if (!m_keepPreview) {
        m_fgPreView.SetRowCount(1);
        ClearPreviewEdits();
    }

    const generate::PageCell& next = m_pageLayout.nextSheetCell;
    if (next.IsDefined() && !trap.Required(s.xlSheet.Cells(next.row, next.column).SetValue("-"))) {
        return false;
    }
    if (dynamic) {
        const std::vector<int>& map = m_pageLayout.columnMap;
        int maxColumn = 0;
        for (const int column : map) {
            maxColumn = std::max(maxColumn, column);
        }
        const int startRow = m_pageLayout.startRow;
        const std::string copyRow = std::to_string(startRow + 1);
        if (!trap(xl->Rows(copyRow + ":" + copyRow).Select()) || !trap(xl->Selection().Copy()) ||
            !trap(xl->Rows(std::to_string(startRow + 2) + ":" + std::to_string(startRow + s.pageRow)).Select()) ||
            !trap(xl->Selection().PasteSpecial(generate::xlPasteFormats))) {
            return false;
        }
        for (int k = 1; k <= maxColumn; ++k) {
            if (!trap(s.xlSheet.Cells(startRow + s.pageRow, k).Select()) ||
                !trap(xl->Selection().Borders(generate::xlEdgeBottom).SetWeight(generate::xlMedium))) {
                return false;
            }
        }
        if (!map.empty() && map.front() != generate::kSkipColumn &&
            !trap(s.xlSheet.Cells(startRow, map.front()).Select())) {
            return false;
        }
        if (!trap(xl->SetCutCopyMode(false))) {
            return false;
        }
    }
    if (!FinishDocument(trap)) {
        return false;
    }
    if (!trap(xl->SetVisible(true))) {
        return false;
    }
    SetBusyPointer(false);
    m_paneProgress.SetVisible(false);

    // A long sheet has no page sheets; its pages are the stretches between the page breaks.
    const int pages = dynamic ? std::max(sections, 1) : s.pagesStarted;
    const std::string shown = s.written.empty() ? m_txtExcelFilename : platform::PathToUtf8(s.written.back());
    m_generationStatus = std::string(msg::kDonePrefix) + std::to_string(pages) +
                         std::string(pages == 1 ? msg::kDoneOnePage : msg::kDonePages) + shown;
    if (m_openResult && !s.written.empty()) {
        ReportLaunchFailure(m_launcher.OpenDocument(shown), shown, msg::kCannotOpenResult, MessageIcon::Information,
                            m_dialogs, m_launcher);
    }
    return true;
}

bool MainForm::FinishDocument(generate::ErrorTrap& trap)
{
    generate::GenerationState& s = m_generation;
    if (s.pending.IsSet()) {
        return trap(s.xlBook.Save()) && trap(generate::CommitPending(s));
    }
    // Nothing was ever saved under a name of the run (single-sheet mode without a single page, or
    // a skipped save): the workbook is still the template, which is never written.
    if (s.written.empty() && !s.pageFileOpen) {
        const auto step = [&trap](const ExcelStatus& status) { return trap(status); };
        return generate::SaveAsPending(s, platform::PathFromUtf8(m_txtExcelFilename), step) &&
               trap(generate::CommitPending(s));
    }
    return true;
}

// A run that ended early: the pointer back to normal and nothing half-written left behind.
// The spreadsheet stays as it got.
void MainForm::EndGeneration()
{
    generate::DiscardPending(m_generation);
    SetBusyPointer(false);
    if (m_progressPane.progressVisible) {
        m_paneProgress.SetVisible(false);
    }
}

bool MainForm::StartNewPage(const std::string& location, const std::string& extension)
{
    generate::PageContext page{m_generation, m_pageLayout, m_singleSheetRun && !m_definition.dynamicLength,
                               m_dialogs,    m_window,     [this] { SetBusyPointer(false); }};
    return generate::StartNewPage(page, location, extension);
}

// --- Editing tools --------------------------------------------------------------------------------

void MainForm::EditTemplateWorkbook()
{
    const std::string& file = cboRdsFile().text;
    if (platform::TrimSpaces(file).empty()) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kNoTemplate)));
        return;
    }
    const std::string path = templates::JoinTemplatePath(cboRdsDir().text, file);
    if (!FileExists(path)) {
        return;
    }
    ReportLaunchFailure(m_launcher.OpenDocument(path), path, {}, MessageIcon::Stop, m_dialogs, m_launcher);
}

void MainForm::EditReportText()
{
    const std::string path = cboKrdkDump().text;
    if (platform::TrimSpaces(path).empty() || !FileExists(path)) {
        return;
    }
    const generate::LibreOfficeConverter libreOffice({}, m_environment);
    const std::optional<fs::path>& soffice = libreOffice.Program();
    if (!soffice) {
        m_dialogs.ShowMessage({std::string(msg::kNoLibreOffice), MessageIcon::Stop, MessageButtons::Ok, {}});
        return;
    }
    // Without a window it would hold the report's lock file open, showing nothing.
    if (!generate::HasWindowedLibreOffice(*soffice)) {
        ReportLaunchFailure(platform::LaunchResult::Fail(platform::LaunchStatus::NeedsWindowedCalc), path, {},
                            MessageIcon::Stop, m_dialogs, m_launcher);
        return;
    }
    const generate::LockFileGuard lock(path);
    const platform::LaunchResult started = m_launcher.StartProgram(
        platform::PathToUtf8(*soffice), generate::CalcTextImportArguments(path, generate::ReadsAsUtf8(path)));
    if (!started) {
        lock.RemoveNew();
    }
    ReportLaunchFailure(started, path, {}, MessageIcon::Stop, m_dialogs, m_launcher);
}

void MainForm::EditTemplateIni()
{
    const std::string& file = cboRdsFile().text;
    if (platform::TrimSpaces(file).empty()) {
        m_dialogs.ShowMessage(ErrorBox(std::string(msg::kNoTemplate)));
        return;
    }
    const std::string path = generate::DefinitionPathFor(templates::JoinTemplatePath(cboRdsDir().text, file));
    if (!FileExists(path)) {
        return;
    }
    ReportLaunchFailure(m_launcher.OpenInTextEditor(path), path, {}, MessageIcon::Stop, m_dialogs, m_launcher);
}

}  // namespace fyllark::shell
