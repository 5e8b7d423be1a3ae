/*
 * Finds the definition file that belongs to a template workbook and loads its header fields.
 * LoadTemplateDefinition compares the normalised names, stores the full path in definition.iniPath
 * and passes it to LoadCommonSection, which reads "[Common]" and then the column captions. Entry i
 * of that section belongs to headerFields[i] and, within the slot count, to slots[i], so skipped
 * entries leave a gap instead of moving the later ones up. The path stays in the definition, where
 * the "[Sheet]" readers pick it up.
 */
#include "template/TemplateDefinition.h"

#include <filesystem>

#include "platform/TextCase.h"
#include "template/DefinitionKeys.h"
#include "template/IniFile.h"
#include "template/TemplateMessages.h"
#include "template/TextUnits.h"

namespace fyllark::templates {

namespace {

// Every occurrence removed in one pass from left to right, as a text replace does.
std::string RemoveAll(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const auto at = text.find(what, pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, at - pos));
        // The search resumes behind the match, so text that closes up around a removed piece is
        // not examined again. `what` must not be empty: pos would then stand still and the loop
        // would not end.
        pos = at + what.size();
    }
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The members are views into the entry passed to SplitCommonEntry, so that string must outlive
// them.
struct CommonEntry {
    std::string_view label;
    std::string_view address;
    std::string_view defaultText;
};

// label "=" address ["|" default text ["|" ...]] ["=" ...]: only the text between the first and
// the second "=" is used, and only its first two "|" pieces.
CommonEntry SplitCommonEntry(std::string_view entry)
{
    CommonEntry parts;
    const auto eq = entry.find('=');
    parts.label = entry.substr(0, eq);
    if (eq == std::string_view::npos) {
        return parts;  // no address: reported as a bad cell
    }
    // "Name=B3|.|x=y" is cut to "B3|.|x" first, then gives the address "B3" and the default text
    // ".".
    std::string_view value = entry.substr(eq + 1);
    value = value.substr(0, value.find('='));
    const auto bar = value.find('|');
    parts.address = value.substr(0, bar);
    if (bar != std::string_view::npos) {
        const std::string_view rest = value.substr(bar + 1);
        parts.defaultText = rest.substr(0, rest.find('|'));
    }
    return parts;
}

void ShowMessage(platform::UserDialogs& dialogs, std::string text, platform::MessageIcon icon, std::string_view title)
{
    dialogs.ShowMessage(platform::Message{std::move(text), icon, platform::MessageButtons::Ok, std::string(title)});
}

ColumnCaptions ReadColumnCaptions(const std::string& path)
{
    ColumnCaptions result;
    const std::string value = ReadIniKey(keys::kSheetSection, keys::kColumns, path);
    if (value.empty()) {
        return result;
    }
    result.present = true;
    const auto items = text::Split(value, ',');
    // A list of one item counts as present but yields no captions. "A,B" yields "A " and "B ",
    // each with a space behind it.
    if (items.size() >= 2) {
        for (const std::string_view item : items) {
            result.captions.push_back(std::string(item) + ' ');
        }
    }
    return result;
}

}  // namespace

std::string NormaliseTemplateName(std::string_view templateName)
{
    std::string name = platform::ToUpper(templateName);
    // The longer extensions go first: with ".XLS" removed first, "PLAN.XLSX" would leave "PLANX"
    // and no longer match "PLAN.INI". The text is upper-cased beforehand because RemoveAll
    // compares exactly.
    name = RemoveAll(name, ".XLSM");
    name = RemoveAll(name, ".XLSX");
    return RemoveAll(name, ".XLS");
}

std::string NormaliseIniName(std::string_view iniFileName)
{
    return RemoveAll(platform::ToUpper(iniFileName), ".INI");
}

bool BelongsToTemplate(std::string_view templateName, std::string_view iniFileName)
{
    return platform::EqualsIgnoreCase(NormaliseTemplateName(templateName), NormaliseIniName(iniFileName));
}

std::optional<std::size_t> FindDefinitionFile(std::string_view templateName, const std::vector<std::string>& fileIni)
{
    for (std::size_t i = 0; i < fileIni.size(); ++i) {
        if (BelongsToTemplate(templateName, fileIni[i])) {
            // The first match in list order wins; the index refers to fileIni, so the caller can
            // get at the name as it is spelled there.
            return i;
        }
    }
    return std::nullopt;
}

std::string JoinTemplatePath(std::string_view directory, std::string_view fileName)
{
    std::string path(directory);
    // An empty directory gets no separator, which would turn a bare file name into a path from the
    // root.
    if (!path.empty() && !IsPathSeparator(path.back())) {
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    path += fileName;
    return path;
}

CommonSectionResult LoadCommonSection(const std::string& path, TemplateDefinition& definition, HeaderSlots& slots,
                                      bool& templateInvalid, const DefinitionContext& context)
{
    namespace msg = messages;
    CommonSectionResult result;
    // Done before the file is read, so that a missing section leaves no slot or field of the
    // previous template behind.
    ResetHeaderFields(slots, context.windowBackColor);
    definition.headerFields.clear();

    const std::vector<std::string> entries = ReadIniSection(keys::kCommonSection, path);
    if (entries.empty()) {
        ShowMessage(context.dialogs,
                    std::string(msg::kIniFilePrefix) + path + "\r" + std::string(msg::kMissingCommonSection),
                    platform::MessageIcon::Information, msg::kTitleCannotUseWorkbook);
        templateInvalid = true;
        return result;
    }

    templateInvalid = false;
    result.commonFound = true;
    // Sized for all entries up front to keep the indexes aligned: if entry 1 is refused, entry 2
    // still lands in headerFields[2] and slots[2].
    definition.headerFields.assign(entries.size(), HeaderField{});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (text::TrimBlanks(entry).empty()) {
            continue;
        }
        if (i >= static_cast<std::size_t>(kHeaderSlotCount)) {
            // No slot to show it in: the field stays without a cell, so nothing is written for it.
            continue;
        }
        const CommonEntry parts = SplitCommonEntry(entry);
        const CellAddress cell = ParseCellAddress(parts.address);
        // Also catches a line without "=", whose address is empty and parses to row -1, column -1.
        // The slot stays disabled and loading goes on with the next entry.
        if (!cell.IsCell()) {
            ShowMessage(context.dialogs,
                        std::string(msg::kBadCommonLine) + "\r'" + entry + "'\r" + std::string(msg::kBadCellAddress),
                        platform::MessageIcon::Stop, {});
            continue;
        }
        HeaderField& field = definition.headerFields[i];
        field.label = std::string(parts.label);
        // The field keeps the raw text, so "." stays "." here, while PutSlotInUse puts the date
        // into the slot.
        field.defaultText = std::string(parts.defaultText);
        field.row = cell.row;
        field.column = cell.column;
        PutSlotInUse(slots[i], parts.label, parts.defaultText, context.today);
    }
    // Reported once, after the loop, however many entries are over; 30 entries still fit.
    if (entries.size() > static_cast<std::size_t>(kHeaderSlotCount)) {
        ShowMessage(context.dialogs,
                    std::string(msg::kIniFilePrefix) + path + "\r" + std::string(msg::kTooManyHeaderFields),
                    platform::MessageIcon::Information, msg::kTitleError);
    }

    result.columns = ReadColumnCaptions(path);
    return result;
}

LoadDefinitionResult LoadTemplateDefinition(const TemplateSelection& selection, TemplateDefinition& definition,
                                            HeaderSlots& slots, bool& templateInvalid, const DefinitionContext& context)
{
    LoadDefinitionResult result;
    if (text::TrimBlanks(selection.templateName).empty()) {
        // With a blank name nothing has been changed, and ran stays unset to tell this case from a
        // missing file.
        return result;
    }
    result.ran = true;
    const auto match = FindDefinitionFile(selection.templateName, selection.fileIni);
    if (!match) {
        // Named, so that the user knows which workbook lacks its file.
        ShowMessage(context.dialogs,
                    std::string(messages::kMissingDefinitionFile) + "\r" +
                        JoinTemplatePath(selection.directory, selection.templateName),
                    platform::MessageIcon::Information, messages::kTitleError);
        // An empty path makes ReadIniSection and ReadIniKey return nothing, so later reads cannot
        // pick up the previous template's file.
        definition.iniPath.clear();
        return result;
    }
    result.found = true;
    definition.iniPath = JoinTemplatePath(selection.directory, selection.fileIni[*match]);
    result.common = LoadCommonSection(definition.iniPath, definition, slots, templateInvalid, context);
    return result;
}

}  // namespace fyllark::templates
