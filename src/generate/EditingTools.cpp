#include "generate/EditingTools.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace fyllark::generate {

namespace {

// LibreOffice's text import: filter name, then separator (9 = tab), text qualifier (none),
// character set (76 = UTF-8, 1 = Windows-1252), first line, column formats (2 = text).
constexpr std::string_view kTextFilter = "Text - txt - csv (StarCalc)";
constexpr std::string_view kTabSeparator = "9";
constexpr std::string_view kNoQualifier = "";
constexpr std::string_view kCharsetUtf8 = "76";
constexpr std::string_view kCharsetWindows1252 = "1";
constexpr std::string_view kFirstLine = "1";
constexpr int kTextColumnFormat = 2;

}  // namespace

std::string DefinitionPathFor(std::string_view workbookPath)
{
    // Only a dot of the file name counts: one in a folder name would name a file outside it.
    const std::string fileName = platform::PathToUtf8(platform::PathFromUtf8(workbookPath).filename());
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        return std::string(workbookPath) + ".ini";
    }
    const std::size_t cut = workbookPath.size() - fileName.size() + dot + 1;
    return std::string(workbookPath.substr(0, cut)) + "ini";
}

std::vector<std::string> CalcTextImportArguments(const std::string& reportPath, bool utf8)
{
    std::string formats;
    for (int column = 1; column <= kTextColumns; ++column) {
        if (!formats.empty()) {
            formats += '/';
        }
        formats += std::to_string(column) + "/" + std::to_string(kTextColumnFormat);
    }
    std::string filter = "--infilter=" + std::string(kTextFilter) + ":" + std::string(kTabSeparator) + "," +
                         std::string(kNoQualifier) + "," + std::string(utf8 ? kCharsetUtf8 : kCharsetWindows1252) +
                         "," + std::string(kFirstLine) + "," + formats;
    // An absolute path never starts with "-", so it cannot be taken for an option.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::PathFromUtf8(reportPath), ec);
    return {"--calc", std::move(filter), ec ? reportPath : platform::PathToUtf8(absolute)};
}

bool ReadsAsUtf8(const std::string& path)
{
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::IsValidUtf8(bytes);
}

}  // namespace fyllark::generate
