// KRETSDOK's settings files in any bytes, taken apart by the rules of the sources and checked
// against those rules written a second time, on characters rather than bytes: the CURREPORT
// entries and the sheet numbers made of them, the RDS_DEF line of a user file and the RDS_DEF of a
// project file, and the template matching (which names are workbooks, their stems, the match with
// the report, the file-list pattern). Each line of the input is an entry, a line and a workbook
// name; the first line is also the report, the second also a pattern.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "sources/CurrentReport.h"
#include "sources/Discovery.h"
#include "sources/TemplateFiles.h"

namespace {

using fyllark::fuzz::Check;
using Text = std::u32string;

constexpr std::size_t kMaxLines = 64;
// The reference pattern matcher takes time with the product of the lengths.
constexpr std::size_t kMaxMatchedLength = 256;

Text Chars(std::string_view utf8)
{
    Text out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = fyllark::platform::DecodeUtf8(utf8, i, cp);
        Check(n > 0, "decoded text is not UTF-8");
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string Utf8(const Text& text)
{
    std::string out;
    for (const char32_t cp : text) {
        fyllark::platform::AppendUtf8(out, cp);
    }
    return out;
}

Text Upper(const Text& text)
{
    return Chars(fyllark::platform::ToUpper(Utf8(text)));
}

char32_t AsciiUpper(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - 0x20 : c;
}

Text TrimSpaces(Text text)
{
    while (!text.empty() && text.front() == U' ') {
        text.erase(text.begin());
    }
    while (!text.empty() && text.back() == U' ') {
        text.pop_back();
    }
    return text;
}

Text ReplaceDoubledBackslashes(const Text& text)
{
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == U'\\' && i + 1 < text.size() && text[i + 1] == U'\\') {
            ++i;
        }
    }
    return out;
}

Text Without(const Text& text, char32_t c)
{
    Text out;
    for (const char32_t x : text) {
        if (x != c) {
            out.push_back(x);
        }
    }
    return out;
}

// The user file's rule: after the first marker and the one character after it; without double
// quotes and ")"; "\\" made "\"; trimmed.
std::string ReferenceLine(const Text& line)
{
    const std::size_t at = line.find(U"RDS_DEF");
    if (at == Text::npos) {
        return {};
    }
    const std::size_t from = at + 8;
    const Text rest = from < line.size() ? line.substr(from) : Text();
    return Utf8(TrimSpaces(ReplaceDoubledBackslashes(Without(Without(rest, U'"'), U')'))));
}

// The project file's rule: double quotes removed and "\\" made "\" in the whole text; after the
// first marker and its separator, trimmed, up to the first CR LF, less the last character; at
// least two characters before the CR LF.
std::string ReferenceProject(const Text& text)
{
    const Text whole = ReplaceDoubledBackslashes(Without(text, U'"'));
    const std::size_t at = whole.find(U"RDS_DEF");
    if (at == Text::npos) {
        return {};
    }
    const std::size_t from = at + 8;
    const Text rest = TrimSpaces(from < whole.size() ? whole.substr(from) : Text());
    const std::size_t end = rest.find(U"\r\n");
    if (end == Text::npos || end < 2) {
        return {};
    }
    return Utf8(rest.substr(0, end - 1));
}

bool ReferenceIsWorkbook(const Text& name)
{
    Text upper;
    for (const char32_t c : name) {
        upper.push_back(AsciiUpper(c));
    }
    for (const Text& end : {Text(U".XLS"), Text(U".XLSX"), Text(U".XLSM")}) {
        if (upper.size() >= end.size() && upper.compare(upper.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

Text ReferenceStem(const Text& name)
{
    for (std::size_t i = name.size(); i >= 3; --i) {
        if (name[i - 3] == U'.' && AsciiUpper(name[i - 2]) == U'X' && AsciiUpper(name[i - 1]) == U'L') {
            return name.substr(0, i - 3);
        }
    }
    return name;
}

// "*" any run, "?" one character, all else itself, after upper-casing: by the table of which
// prefixes of the pattern match which prefixes of the name.
bool ReferenceMatch(const Text& name, const Text& pattern)
{
    const Text n = Upper(name);
    const Text p = Upper(pattern);
    std::vector<bool> previous(n.size() + 1, false);
    previous[0] = true;
    for (const char32_t c : p) {
        std::vector<bool> current(n.size() + 1, false);
        current[0] = c == U'*' && previous[0];
        for (std::size_t j = 1; j <= n.size(); ++j) {
            current[j] =
                c == U'*' ? (previous[j] || current[j - 1]) : (previous[j - 1] && (c == U'?' || c == n[j - 1]));
        }
        previous = std::move(current);
    }
    return previous[n.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fyllark::sources;
    const std::string text = fyllark::platform::DecodeTextFile(fyllark::fuzz::AsText(data, size));
    const Text chars = Chars(text);

    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size() && lines.size() < kMaxLines;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }

    // The CURREPORT entries and the sheet numbers.
    std::optional<std::string> reportId;
    std::string firstSheet;
    for (const std::string& entry : lines) {
        const std::size_t first = entry.find('=');
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t second = entry.find('=', first + 1);
        const std::string key = fyllark::platform::ToUpper(entry.substr(0, first));
        const std::string value =
            entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (key == "REPORT_ID") {
            reportId = value;
        } else if (key == "REPORT_FIRST") {
            firstSheet = value;
        }
    }
    const CurrentReport report = ParseCurrentReport(lines);
    Check(report.reportId == reportId && report.firstSheet == firstSheet, "CURREPORT read otherwise");
    const std::vector<std::string> numbers = SheetNumberEntries(report.firstSheet);
    const std::size_t length = Chars(report.firstSheet).size();
    Check(numbers.size() == (length > 6 ? 0 : 7 - length), "a wrong number of sheet numbers");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        Check(numbers[i] == std::string(i, '0') + report.firstSheet, "a sheet number is not the first padded");
    }

    // RDS_DEF of a user file, line by line, and of a project file.
    for (const std::string& line : lines) {
        const std::string got = RdsDefFromLine(line);
        Check(got == ReferenceLine(Chars(line)), "a user file's RDS_DEF line read otherwise", line + "\n" + got);
        Check(fyllark::platform::IsValidUtf8(got), "a directory is not UTF-8");
    }
    const std::string project = ProjectRdsDefFromText(text);
    Check(project == ReferenceProject(chars), "a project file's RDS_DEF read otherwise", project);

    // Template matching.
    const std::string& wanted = lines.front();
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Text name = Chars(lines[i]);
        Check(IsWorkbookName(lines[i]) == ReferenceIsWorkbook(name), "a workbook told otherwise", lines[i]);
        Check(WorkbookStem(lines[i]) == Utf8(ReferenceStem(name)), "a stem cut otherwise", lines[i]);
        if (ReferenceIsWorkbook(name) && Upper(ReferenceStem(name)) == Upper(Chars(wanted))) {
            match = i;
        }
    }
    Check(FindMatchingTemplate(lines, wanted) == match, "another template matched", wanted);
    const std::string pattern = lines.size() > 1 ? lines[1] : "*.xl*";
    for (const std::string& name : lines) {
        if (name.size() <= kMaxMatchedLength && pattern.size() <= kMaxMatchedLength) {
            Check(MatchesFilePattern(name, pattern) == ReferenceMatch(Chars(name), Chars(pattern)),
                  "a name matched otherwise", name + "\n" + pattern);
            Check(MatchesFilePattern(name, "*.xl*") == ReferenceMatch(Chars(name), U"*.xl*"),
                  "a name matched the workbook pattern otherwise", name);
        }
    }
    return 0;
}
