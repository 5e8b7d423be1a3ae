/*
 * Reads the latest report's id and first sheet number out of "key=value" entries, and builds the
 * zero-padded spellings of a sheet number. The functions keep no state, and the caller supplies
 * the section's entries.
 */
#include "sources/CurrentReport.h"

#include "platform/TextCase.h"
#include "sources/SourceNames.h"

namespace fyllark::sources {

namespace {

// Characters, not bytes, as the settings file is 8-bit text.
std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "Å1" counts two
        // characters in three bytes.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::string CadSettingsPath(const platform::Environment& env)
{
    return env.Get(kWindowsDirVariable).value_or(std::string()) + std::string(kCadSettingsFile);
}

CurrentReport ParseCurrentReport(const std::vector<std::string>& entries)
{
    CurrentReport report;
    report.sectionFound = !entries.empty();
    for (const std::string& entry : entries) {
        const std::size_t first = entry.find('=');
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t second = entry.find('=', first + 1);
        const std::string key = platform::ToUpper(std::string_view(entry).substr(0, first));
        // "REPORT_ID=A=B" has its signs at 9 and 11, so one character is taken from position 10:
        // "A".
        std::string value =
            entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (key == kReportIdKey) {
            report.reportId = std::move(value);
        } else if (key == kReportFirstKey) {
            report.firstSheet = std::move(value);
        }
    }
    return report;
}

std::vector<std::string> SheetNumberEntries(std::string_view firstSheet)
{
    std::vector<std::string> entries;
    // "12" gives "12", "012", "0012", "00012" and "000012". Text longer than the limit never
    // enters the loop, which also keeps the subtraction below from wrapping.
    for (std::size_t length = CharacterCount(firstSheet); length <= kSheetNumberWidth; ++length) {
        entries.push_back(std::string(length - CharacterCount(firstSheet), '0') + std::string(firstSheet));
    }
    return entries;
}

}  // namespace fyllark::sources
