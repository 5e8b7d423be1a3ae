// A template's definition file in any bytes: its sections and keys read within the profile
// reader's limits, and the definition (header fields, tabs, sheet items) loads from it with
// messages instead of failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Launcher.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/UserDialogs.h"
#include "template/HeaderFields.h"
#include "template/IniFile.h"
#include "template/PageLayout.h"
#include "template/TemplateDefinition.h"
#include "template/TextUnits.h"

namespace {

using namespace fyllark::templates;
using fyllark::fuzz::Check;
namespace platform = fyllark::platform;

// Lets the loading steps report problems without a user, and holds every message to having text in
// well-formed UTF-8.
class CountingDialogs final : public platform::UserDialogs {
public:
    platform::MessageAnswer ShowMessage(const platform::Message& message) override
    {
        Check(!message.text.empty(), "a message without text");
        Check(platform::IsValidUtf8(message.text), "a message that is not well-formed UTF-8", message.text);
        ++shown;
        return platform::MessageAnswer::Ok;
    }
    // Loading a definition never asks for a file or shows the single-sheet warning.
    std::string ShowSaveDialog(const platform::SaveFileRequest& /*request*/) override
    {
        Check(false, "a save dialog while a definition loads");
        // Never reached, but Check is not declared noreturn, so the function still needs a value.
        // The launcher below calls Fail directly and can do without.
        return {};
    }
    bool ShowSingleSheetWarning() override
    {
        Check(false, "the single-sheet warning while a definition loads");
        return false;
    }
    int shown = 0;
};

// Opening a text editor is the one launch allowed; the paths are kept so that CheckDefinition can
// tell whether the definition file was opened, and how often.
class CountingLauncher final : public platform::Launcher {
public:
    platform::LaunchResult StartProgram(const std::string&, const std::vector<std::string>&) override
    {
        fyllark::fuzz::Fail("loading a definition started a program");
    }
    platform::LaunchResult OpenInTextEditor(const std::string& path) override
    {
        opened.push_back(path);
        return platform::LaunchResult::Ok();
    }
    platform::LaunchResult OpenDocument(const std::string& pathOrUrl) override
    {
        fyllark::fuzz::Fail("loading a definition opened a document", pathOrUrl);
    }
    std::vector<std::string> opened;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What ReadIniKey must give for the first entry of a key read by ReadIniSection.
std::string ExpectedValue(std::string_view entry)
{
    // Only the first "=" separates, so "a=b=c" has the value "b=c"; an entry without one has an
    // empty value.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) {
        return {};
    }
    std::string_view value = entry.substr(eq + 1);
    // Takes off one pair of equal quotes, so "k='a b'" gives a b. A lone quote is too short to be
    // a pair and stays, as do two different quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // The limit counts characters, not bytes, and applies after the quotes are gone.
    return std::string(text::FirstCharacters(value, kIniValueLimit));
}

// Checks the form of every entry in a section, then reads single keys to see that both ways into
// the file agree.
void CheckSection(std::string_view section, const std::string& path)
{
    const std::vector<std::string> entries = ReadIniSection(section, path);
    std::size_t used = 0;
    for (const std::string& entry : entries) {
        Check(!entry.empty() && entry.front() != ';' && entry.front() != '[',
              "a blank, comment or section line came back as an entry", entry);
        Check(!IsBlank(entry.front()) && !IsBlank(entry.back()), "an entry was not trimmed", entry);
        Check(entry.find_first_of("\r\n") == std::string::npos, "an entry holds a line end", entry);
        Check(platform::IsValidUtf8(entry), "an entry is not well-formed UTF-8", entry);
        // Each entry costs its characters and one more: "a=1" and "b=22" use 4 + 5 = 9 of the
        // limit.
        used += text::CountCharacters(entry) + 1;
    }
    Check(used <= kIniSectionLimit, "a section read past its limit");

    // The first few keys must read the same one at a time.
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < entries.size() && i < 6; ++i) {
        const std::string& entry = entries[i];
        // Without a "=" the whole entry is the name, and the value expected for it is empty.
        const std::string name(text::TrimBlanks(std::string_view(entry).substr(0, entry.find('='))));
        bool earlier = false;
        for (const std::string& other : seen) {
            // A key read alone gives its first entry, whatever the case of the name. After
            // "key=1", an entry "KEY=2" would be compared with the value 1, so later ones are
            // skipped.
            earlier = earlier || platform::EqualsIgnoreCase(other, name);
        }
        seen.push_back(name);
        if (earlier) {
            continue;
        }
        const std::string value = ReadIniKey(section, name, path);
        if (value != ExpectedValue(entry)) {
            std::string details = entry;
            details += "\nread alone: ";
            details += value;
            fyllark::fuzz::Fail("ReadIniKey and ReadIniSection disagree on a key", details);
        }
    }
}

// Takes one definition through the loading steps in order. They share definition and
// templateInvalid, so each check reads what the steps so far have left there.
void CheckDefinition(const std::string& directory, const std::string& fileName, const std::string& path)
{
    CountingDialogs dialogs;
    CountingLauncher launcher;
    const DefinitionContext context{dialogs, [] { return std::string("2026-01-31"); }, 0};
    TemplateDefinition definition;
    HeaderSlots slots;
    bool templateInvalid = false;

    // The workbook is Fuzz.xlsx but the file is FUZZ.ini, second in the list: it is found only if
    // the names are matched without regard to case and other.ini is passed over.
    const TemplateSelection selection{"Fuzz.xlsx", directory, {"other.ini", fileName}};
    const LoadDefinitionResult loaded = LoadTemplateDefinition(selection, definition, slots, templateInvalid, context);
    Check(loaded.ran && loaded.found && definition.iniPath == path, "the definition file was not found");
    // Exactly one of the two must be true.
    Check(loaded.common.commonFound != templateInvalid, "templateInvalid does not follow the header section");
    int inUse = 0;
    for (std::size_t i = 0; i < definition.headerFields.size(); ++i) {
        const HeaderField& field = definition.headerFields[i];
        // Row and column are both 0 for a field without a cell, or both at least 1.
        Check(field.row == 0 ? field.column == 0 : (field.row >= 1 && field.column >= 1),
              "a header field has half a cell", field.label);
        if (field.row != 0) {
            // The index is tested first, as there may be more fields than slots.
            Check(i < kHeaderSlotCount && IsSlotInUse(slots[i]), "a header field with a cell has no slot in use");
            ++inUse;
        }
    }
    // Counts back down. Every field with a cell was shown to have its own slot in use, so anything
    // but zero means a slot in use that belongs to no such field.
    for (const HeaderSlot& slot : slots) {
        inUse -= IsSlotInUse(slot) ? 1 : 0;
    }
    Check(inUse == 0, "a slot is in use without a header field");

    ReadRowsPerPage(definition, dialogs);
    const SheetSectionResult sheet = ReadSheetSection(definition, templateInvalid, dialogs, launcher);
    switch (sheet.status) {
    case SheetSectionStatus::Ready:
        Check(sheet.itemCount >= kRequiredSheetItems && !templateInvalid && launcher.opened.empty(),
              "a definition was ready without its items");
        // A page of one row, with startRow equal to endRow, is enough. With a dynamic length
        // endRow does not matter.
        Check(definition.startRow >= 1 && (definition.dynamicLength || definition.endRow >= definition.startRow),
              "a definition was ready without rows to fill");
        break;
    case SheetSectionStatus::TooFewItems:
        // Comparing the whole list demands that the file was opened once and nothing else was.
        Check(sheet.itemCount < kRequiredSheetItems && templateInvalid && launcher.opened == std::vector{path},
              "a definition without its items was not opened for editing");
        break;
    case SheetSectionStatus::NoPageRows:
        // Rows 10 to 9 may be refused, rows 10 to 10 may not.
        Check(templateInvalid && (definition.startRow < 1 || definition.endRow < definition.startRow),
              "a definition with page rows was refused");
        break;
    case SheetSectionStatus::SectionMissing: break;
    }
    // An item is either left at its default or a complete cell, never something between.
    for (const CellAddress& cell : {definition.sheetNoCell, definition.nextSheetCell, definition.locationCell}) {
        Check(cell == CellAddress{} || cell.IsCell(), "a sheet item was set to no cell");
    }
    // SkipColumn is the only value below 1 allowed, so code filling a page can take any value from
    // 1 up as a real column.
    for (const std::int16_t column : definition.columnMap) {
        Check(column >= 1 || column == SkipColumn, "the column list holds no column", std::to_string(column));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made on the first call and kept for the whole process; only the content changes with each
    // input. The directory is taken from the same path, so the path the loader builds can equal
    // it.
    static const auto file = fyllark::fuzz::ScratchFile("FUZZ.ini");
    static const std::string path = file.string();
    static const std::string directory = file.parent_path().string();
    const std::string_view bytes = fyllark::fuzz::AsText(data, size);
    fyllark::fuzz::WriteScratchFile(file, bytes);

    // Tried for every input, whether or not the file has these sections.
    for (const std::string_view section : {"Common", "Sheet", "Tabs"}) {
        CheckSection(section, path);
    }
    // The first line names one more section, so that any name is tried.
    CheckSection(platform::DecodeTextFile(bytes.substr(0, bytes.find_first_of("\r\n"))), path);
    CheckDefinition(directory, "FUZZ.ini", path);
    return 0;
}
