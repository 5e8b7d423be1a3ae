#include "template/IniFile.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "template/TextUnits.h"

namespace fyllark::templates {

namespace {

// The decoded file, or nullopt when it cannot be read or is too large to be a definition.
std::optional<std::string> ReadIniText(const std::string& path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    // Only plain files: a pipe or a device under an INI name must not block or stream forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::PathFromUtf8(path), error)) {
        return std::nullopt;
    }
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kIniMaxFileBytes) {
            return std::nullopt;
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return platform::DecodeTextFile(bytes);
}

// Calls onLine for every line of the first section named `section`, trimmed, blank lines and
// comment lines left out. CR LF, LF and a lone CR all end a line.
template <typename OnLine>
void ForEachSectionLine(std::string_view text, std::string_view section, OnLine onLine)
{
    const std::string_view wanted = text::TrimBlanks(section);
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text::TrimBlanks(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            ++pos;
        }
        ++pos;

        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (inSection) {
                return;  // the first section of that name is the one that counts
            }
            auto name = line.substr(1);
            name = name.substr(0, name.find(']'));
            inSection = platform::EqualsIgnoreCase(text::TrimBlanks(name), wanted);
            continue;
        }
        if (inSection && !onLine(line)) {
            return;
        }
    }
}

std::string JoinEntry(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::string(line);
    }
    std::string entry(text::TrimBlanks(line.substr(0, eq)));
    entry += '=';
    entry += text::TrimBlanks(line.substr(eq + 1));
    return entry;
}

}  // namespace

std::vector<std::string> ReadIniSection(std::string_view section, const std::string& path)
{
    std::vector<std::string> entries;
    const auto content = ReadIniText(path);
    if (!content) {
        return entries;
    }
    std::size_t used = 0;  // characters, one separator counted after each entry
    ForEachSectionLine(*content, section, [&](std::string_view line) {
        std::string entry = JoinEntry(line);
        const std::size_t length = text::CountCharacters(entry);
        if (used + length + 1 > kIniSectionLimit) {
            // The entry that does not fit is left out whole: half an entry would read as a
            // different, wrong value (a shorter column list, another cell).
            return false;
        }
        used += length + 1;
        entries.push_back(std::move(entry));
        return true;
    });
    return entries;
}

std::string ReadIniKey(std::string_view section, std::string_view key, const std::string& path)
{
    const auto content = ReadIniText(path);
    if (!content) {
        return {};
    }
    const std::string_view wanted = text::TrimBlanks(key);
    std::string value;
    ForEachSectionLine(*content, section, [&](std::string_view line) {
        const auto eq = line.find('=');
        const std::string_view name = text::TrimBlanks(line.substr(0, eq));
        if (!platform::EqualsIgnoreCase(name, wanted)) {
            return true;
        }
        std::string_view found =
            eq == std::string_view::npos ? std::string_view{} : text::TrimBlanks(line.substr(eq + 1));
        // A value in a pair of quotation marks comes back without them, as profile readers do.
        if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front()) {
            found = found.substr(1, found.size() - 2);
        }
        value = text::FirstCharacters(found, kIniValueLimit);
        return false;
    });
    return value;
}

}  // namespace fyllark::templates
