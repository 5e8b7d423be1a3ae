#include "generate/EditingTools.h"

#include <filesystem>
#include <fstream>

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
// LibreOffice's window system plug-ins (libvclplug_gtk3lo.so, vclplug_winlo.dll, ...).
constexpr std::string_view kWindowPluginPrefix = "libvclplug_";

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

namespace {

// Where a block of UTF-8 may be cut: before a sequence its end leaves incomplete.
std::size_t CompleteLength(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? size - back : size;
        }
    }
    return size;
}

}  // namespace

bool HasWindowedLibreOffice(const std::filesystem::path& soffice)
{
    // The search path holds a link to the program folder's soffice.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::weakly_canonical(soffice, ec);
    const std::filesystem::path folder = (ec ? soffice : program).parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = platform::PathToUtf8(it->path().filename());
        if (name.rfind(kWindowPluginPrefix, 0) == 0 || name.rfind(kWindowPluginPrefix.substr(3), 0) == 0) {
            return true;
        }
    }
    return false;
}

std::filesystem::path LockFileFor(const std::string& documentPath)
{
    const std::filesystem::path path = platform::PathFromUtf8(documentPath);
    return path.parent_path() / platform::PathFromUtf8(".~lock." + platform::PathToUtf8(path.filename()) + "#");
}

LockFileGuard::LockFileGuard(const std::string& documentPath) : m_lock(LockFileFor(documentPath))
{
    std::error_code ec;
    m_existed = std::filesystem::exists(m_lock, ec);
}

void LockFileGuard::RemoveNew() const
{
    std::error_code ec;
    if (!m_existed) {
        std::filesystem::remove(m_lock, ec);
    }
}

bool ReadsAsUtf8(const std::string& path)
{
    // In blocks, so that a report of any size is checked without holding it whole.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    std::string block;
    std::string carry;
    std::vector<char> buffer(kBlock);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        block.assign(carry);
        block.append(buffer.data(), got);
        const std::size_t cut = CompleteLength(block);
        if (!platform::IsValidUtf8(std::string_view(block).substr(0, cut))) {
            return false;
        }
        carry.assign(block, cut, std::string::npos);
    }
    return carry.empty();
}

}  // namespace fyllark::generate
