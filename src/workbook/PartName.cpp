#include "workbook/PartName.h"

#include <vector>

#include "platform/TextHex.h"

namespace fyllark::workbook {

namespace {

std::vector<std::string_view> SplitSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        segments.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return segments;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = platform::HexDigitValue(text[i + 1]);
            const int low = platform::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string PartKey(std::string_view partName)
{
    std::string key(partName);
    for (char& ch : key) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return key;
}

namespace {

constexpr char UpperAscii(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

}  // namespace

std::size_t PartKeyHash::operator()(std::string_view partName) const noexcept
{
    // FNV-1a over the upper-cased bytes.
    std::size_t hash = 14695981039346656037ULL;
    for (const char ch : partName) {
        hash = (hash ^ static_cast<unsigned char>(UpperAscii(ch))) * 1099511628211ULL;
    }
    return hash;
}

bool PartKeyEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string AbsolutePartName(std::string_view partName)
{
    return "/" + std::string(partName);
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    const auto hash = target.find('#');
    std::string decoded = PercentDecode(target.substr(0, hash));
    std::string combined;
    if (!decoded.empty() && decoded.front() == '/') {
        combined = decoded.substr(1);
    } else {
        combined = std::string(FolderOf(sourcePart)) + decoded;
    }
    std::vector<std::string_view> out;
    for (const std::string_view segment : SplitSegments(combined)) {
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (out.empty()) {
                return {};
            }
            out.pop_back();
            continue;
        }
        out.push_back(segment);
    }
    std::string result;
    for (const std::string_view segment : out) {
        if (!result.empty()) {
            result += '/';
        }
        result.append(segment);
    }
    return result;
}

std::string RelativeTarget(std::string_view sourcePart, std::string_view targetPart)
{
    const std::string_view sourceFolder = FolderOf(sourcePart);
    auto from = SplitSegments(sourceFolder);
    if (!from.empty() && from.back().empty()) {
        from.pop_back();
    }
    const auto to = SplitSegments(targetPart);
    std::size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string result;
    for (std::size_t i = common; i < from.size(); ++i) {
        result += "../";
    }
    for (std::size_t i = common; i < to.size(); ++i) {
        result.append(to[i]);
        if (i + 1 < to.size()) {
            result += '/';
        }
    }
    return result;
}

std::string RelsPartName(std::string_view partName)
{
    return std::string(FolderOf(partName)) + "_rels/" + std::string(FileNameOf(partName)) + ".rels";
}

std::string_view FolderOf(std::string_view partName)
{
    const auto slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash + 1);
}

std::string_view FileNameOf(std::string_view partName)
{
    const auto slash = partName.rfind('/');
    return slash == std::string_view::npos ? partName : partName.substr(slash + 1);
}

std::string_view ExtensionOf(std::string_view partName)
{
    const std::string_view file = FileNameOf(partName);
    const auto dot = file.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
}

std::string UnsafeEntryReason(std::string_view name)
{
    if (name.empty()) {
        return "ett tomt namn";
    }
    for (const char ch : name) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
            return "ett styrtecken";
        }
    }
    if (name.find('\\') != std::string_view::npos) {
        return "ett omvänt snedstreck";
    }
    if (name.front() == '/') {
        return "en absolut sökväg";
    }
    const auto firstSlash = name.find('/');
    if (name.substr(0, firstSlash).find(':') != std::string_view::npos) {
        return "en enhet eller ett schema";
    }
    for (const std::string_view segment : SplitSegments(name)) {
        if (segment == ".." || segment == ".") {
            return "ett sökvägsled '" + std::string(segment) + "'";
        }
    }
    return {};
}

}  // namespace fyllark::workbook
