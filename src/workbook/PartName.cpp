#include "workbook/PartName.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/TextHex.h"
#include "workbook/WordLoad.h"

namespace fyllark::workbook {

namespace {

// An empty path gives one empty segment, and a trailing slash gives an empty last one: "xl/"
// becomes "xl" and "". The segments are views into path, whose characters must outlive them.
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
        // An escape needs two hex digits after the percent sign: "%20" becomes a space, while
        // "%zz" or a final "%2" is kept as written.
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

// Eight bytes of a name at once with their ASCII lower-case letters upper-cased, as UpperAscii does byte
// by byte: no byte carries into the next.
std::uint64_t UpperWord(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = kOnes * 0x80;
    const std::uint64_t low = word & ~kHighBits;
    const std::uint64_t fromA = low + kOnes * (0x80 - 'a');      // high bit set where a byte is 'a' or past it
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);  // ... and where it is past 'z'
    const std::uint64_t lower = fromA & ~pastZ & ~word & kHighBits;
    return word - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

}  // namespace

std::size_t PartKeyHash::operator()(std::string_view partName) const noexcept
{
    // Lookups hash names over and over (the index's buckets hash their entries again as they are walked):
    // eight upper-cased bytes at a time, the last word read where the name ends, mixed with multiplications.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const char* data = partName.data();
    std::size_t size = partName.size();
    std::uint64_t hash = size * kMultiplier;
    if (size >= 8) {
        for (; size > 8; data += 8, size -= 8) {
            hash = (hash ^ UpperWord(LoadWord(data))) * kMultiplier;
            hash ^= hash >> 32;
        }
        hash ^= UpperWord(LoadWord(data + size - 8));
    } else if (size > 0) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < size; ++i) {
            word |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
        }
        hash ^= UpperWord(word);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

bool PartKeyEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    const std::size_t size = a.size();
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i) {
            if (UpperAscii(a[i]) != UpperAscii(b[i])) {
                return false;
            }
        }
        return true;
    }
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        if (UpperWord(LoadWord(a.data() + at)) != UpperWord(LoadWord(b.data() + at))) {
            return false;
        }
    }
    return UpperWord(LoadWord(a.data() + size - 8)) == UpperWord(LoadWord(b.data() + size - 8));
}

std::string AbsolutePartName(std::string_view partName)
{
    return "/" + std::string(partName);
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    // Every copied sheet resolves and rewrites its targets: the segments are taken one by one into the result,
    // without lists of them.
    const std::string_view undecoded = target.substr(0, target.find('#'));
    std::string decodedText;
    std::string_view decoded = undecoded;
    if (undecoded.find('%') != std::string_view::npos) {
        decodedText = PercentDecode(undecoded);
        decoded = decodedText;
    }
    std::string result;
    result.reserve(FolderOf(sourcePart).size() + decoded.size());
    // Each segment of what is split at '/': empty ones and "." go, ".." takes the one before back.
    const auto take = [&result](std::string_view path) {
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            const std::string_view segment = path.substr(start, slash - start);
            start = slash + 1;
            if (segment.empty() || segment == ".") {
                continue;
            }
            if (segment == "..") {
                if (result.empty()) {
                    return false;
                }
                const std::size_t last = result.rfind('/');
                result.resize(last == std::string::npos ? 0 : last);
                continue;
            }
            if (!result.empty()) {
                result += '/';
            }
            result.append(segment);
        }
        return true;
    };
    const bool absolute = !decoded.empty() && decoded.front() == '/';
    // The source's folder ends with '/' (or is empty), so its segments and the target's are those of the two
    // joined.
    if (!(absolute || take(FolderOf(sourcePart))) || !take(absolute ? decoded.substr(1) : decoded)) {
        return {};
    }
    return result;
}

std::string RelativeTarget(std::string_view sourcePart, std::string_view targetPart)
{
    // The source's folder is empty or ends with '/': its segments are the runs before each '/'. The target's
    // last segment is never one the two have in common.
    std::string_view from = FolderOf(sourcePart);
    std::string_view to = targetPart;
    while (!from.empty()) {
        const std::size_t fromEnd = from.find('/');
        const std::size_t toEnd = to.find('/');
        if (toEnd == std::string_view::npos || from.substr(0, fromEnd) != to.substr(0, toEnd)) {
            break;
        }
        from.remove_prefix(fromEnd + 1);
        to.remove_prefix(toEnd + 1);
    }
    const auto ups = static_cast<std::size_t>(std::count(from.begin(), from.end(), '/'));
    std::string result;
    result.reserve(3 * ups + to.size());
    for (std::size_t i = 0; i < ups; ++i) {
        result += "../";
    }
    result.append(to);
    return result;
}

std::string RelsPartName(std::string_view partName)
{
    const std::string_view folder = FolderOf(partName);
    const std::string_view file = FileNameOf(partName);
    std::string name;
    name.reserve(folder.size() + file.size() + 11);
    name.append(folder).append("_rels/").append(file).append(".rels");
    return name;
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
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
        // negative there and pass for control characters.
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
