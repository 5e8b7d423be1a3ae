/*
 * Lists the files of a template folder by wildcard, narrows them to workbooks and finds the one
 * whose stem equals a report id. Names are matched without regard to case throughout.
 * ListTemplateWorkbooks supplies the sorted names, and FindMatchingTemplate returns an index into
 * the list it was given, so that list must not be reordered while the index is in use.
 */
#include "sources/TemplateFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/Unicode.h"
#include "sources/SourceNames.h"

namespace fyllark::sources {

namespace {

std::u32string CodePoints(std::string_view utf8)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const std::size_t n = platform::DecodeUtf8(utf8, i, cp);
        // An undecodable byte stands as a character of its own, so the loop always advances and
        // "?" can match it.
        out.push_back(n == 0 ? static_cast<unsigned char>(utf8[i]) : cp);
        i += n == 0 ? 1 : n;
    }
    return out;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern)
{
    // Compared upper-cased, as the file system compares names.
    const std::u32string text = CodePoints(platform::ToUpper(name));
    const std::u32string glob = CodePoints(platform::ToUpper(pattern));
    // Greedy matching with one back-track point per "*": linear in practice, never exponential.
    std::size_t t = 0;
    std::size_t g = 0;
    // The position of the latest "*" in the pattern; resume is where the text it has swallowed so
    // far ends.
    std::size_t star = std::u32string::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == U'?' || (glob[g] != U'*' && glob[g] == text[t]))) {
            ++t;
            ++g;
        } else if (g < glob.size() && glob[g] == U'*') {
            star = g++;
            resume = t;
        } else if (star != std::u32string::npos) {
            // On a mismatch the latest "*" takes one more character and the pattern restarts after
            // it. With "*.xl*" and "A.B.xls", the first "." matches but "B" does not, so the star
            // grows until it covers "A.B".
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over when the text ends match nothing, so "*.xl*" accepts "A.xl".
    while (g < glob.size() && glob[g] == U'*') {
        ++g;
    }
    return g == glob.size();
}

FileListing ListMatchingFiles(const std::string& localFolder, std::string_view pattern)
{
    FileListing listing;
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::PathFromUtf8(localFolder), ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without failing the
        // whole listing.
        std::error_code typeError;
        const std::string name = platform::PathToUtf8(it->path().filename());
        if (it->is_regular_file(typeError) && MatchesFilePattern(name, pattern)) {
            listing.names.push_back(name);
        }
    }
    if (ec) {
        // Iteration may stop halfway; a partial list is dropped so that a failure never comes with
        // names.
        listing.names.clear();
        listing.failure = AccessFailure(localFolder, ec.message());
        return listing;
    }
    std::sort(listing.names.begin(), listing.names.end(), [](const std::string& a, const std::string& b) {
        const int order = platform::CompareIgnoreCase(a, b);
        // Names that differ only in case are ordered by their bytes, which makes the result
        // independent of the directory's own order.
        return order != 0 ? order < 0 : a < b;
    });
    return listing;
}

bool IsWorkbookName(std::string_view name)
{
    for (const std::string_view extension : kWorkbookExtensions) {
        if (platform::EndsWithIgnoreCase(name, extension)) {
            return true;
        }
    }
    return false;
}

FileListing ListTemplateWorkbooks(const std::string& localFolder)
{
    FileListing listing = ListMatchingFiles(localFolder, kWorkbookPattern);
    std::erase_if(listing.names, [](const std::string& name) { return !IsWorkbookName(name); });
    return listing;
}

std::string_view WorkbookStem(std::string_view name)
{
    // Searching from the end makes the last ".xl" count: "A.xl.xlsx" gives "A.xl". The lower bound
    // keeps the subtraction from wrapping, and a name without ".xl" is returned whole. The view
    // returned points into the caller's text.
    for (std::size_t i = name.size(); i >= kWorkbookStemEnd.size(); --i) {
        const std::size_t at = i - kWorkbookStemEnd.size();
        bool same = true;
        for (std::size_t k = 0; k < kWorkbookStemEnd.size() && same; ++k) {
            same = AsciiUpper(name[at + k]) == AsciiUpper(kWorkbookStemEnd[k]);
        }
        if (same) {
            return name.substr(0, at);
        }
    }
    return name;
}

std::optional<std::size_t> FindMatchingTemplate(const std::vector<std::string>& workbooks, std::string_view reportId)
{
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < workbooks.size(); ++i) {
        if (IsWorkbookName(workbooks[i]) && platform::EqualsIgnoreCase(WorkbookStem(workbooks[i]), reportId)) {
            // The search goes on after a hit, so the last match wins: with "FBL.xls" before
            // "FBL.xlsx", "fbl" selects the second.
            match = i;
        }
    }
    return match;
}

}  // namespace fyllark::sources
