/*
 * Finds the folders and files that the rest of the selection works from: directories named in the
 * registry, the template directory named in a user or project configuration file, and paths
 * derived from the project's own. Configuration text passes through one bounded reader and is then
 * parsed by pure text functions, which can also be called on their own. The user and project files
 * follow different rules, so their parsers are not interchangeable. Failures travel back in
 * ConfigRead beside an empty directory.
 */
#include "sources/Discovery.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include "platform/Paths.h"
#include "platform/RegFile.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "sources/SourceNames.h"

namespace fyllark::sources {

namespace {

// The texts collected so far, and the same without regard to case for the duplicate check.
struct Collected {
    std::vector<std::string> texts;
    std::unordered_set<std::string> known;  // upper-cased
};

// The key path must end in a backslash, because subkey names are appended to it directly:
// "Software\KRETSDOK\" and "A" become "Software\KRETSDOK\A\". The same Collected is handed down
// the whole recursion, so duplicates are caught across branches as well as within one key.
void Walk(const platform::Registry& registry, platform::RegistryRoot root, const std::string& keyPath,
          std::string_view valueName, std::size_t depth, Collected& found)
{
    for (const platform::RegistryValue& value : registry.EnumerateValues(root, keyPath)) {
        if (value.name != valueName ||
            (value.type != platform::RegistryType::String && value.type != platform::RegistryType::ExpandString) ||
            value.text.empty()) {
            continue;
        }
        // The insert succeeds only for a spelling not met before; the text itself is kept in its
        // original case.
        if (found.known.insert(platform::ToUpper(value.text)).second) {
            found.texts.push_back(value.text);
        }
    }
    // The registry itself nests no deeper, and a tree read from a file cannot trick the walk.
    if (depth >= platform::kMaxRegKeyDepth) {
        return;
    }
    for (const std::string& subkey : registry.EnumerateSubkeys(root, keyPath)) {
        Walk(registry, root, keyPath + subkey + "\\", valueName, depth + 1, found);
    }
}

// The length of the character at text[pos] (a byte that begins none counts as one).
std::size_t CharacterLength(std::string_view text, std::size_t pos)
{
    char32_t cp = 0;
    const std::size_t length = platform::DecodeUtf8(text, pos, cp);
    // Counting an undecodable byte as one keeps callers moving forward.
    return length == 0 ? 1 : length;
}

// Where the last character of the text begins.
std::size_t LastCharacterStart(std::string_view text)
{
    // The text must not be empty, or this subtraction wraps. The loop then steps back over
    // continuation bytes, to four bytes from the end at most, the longest UTF-8 character.
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 && text.size() - at < 4) {
        --at;
    }
    // If the character found does not reach exactly to the end, the bytes are malformed and the
    // last byte alone counts as the character.
    return CharacterLength(text, at) == text.size() - at ? at : text.size() - 1;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Resuming after the inserted text means a replacement is never replaced again: four
        // backslashes become two, not one. The searched text must not be empty, since that would
        // match at every position and never finish.
        pos += to.size();
    }
}

void RemoveAll(std::string& text, char c)
{
    std::erase(text, c);
}

// The decoded text of a configuration file; nullopt with the failure when it is there but
// cannot be read, "" when it is not there at all.
std::optional<std::string> ReadConfigText(const std::string& localPath, ConfigRead& read)
{
    const std::filesystem::path path = platform::PathFromUtf8(localPath);
    std::error_code ec;
    // A missing file, a folder and an oversized file all return nullopt without setting a failure,
    // so callers see them as naming no directory.
    if (localPath.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Checked before reading, as the whole file is taken into memory. A file of exactly the limit
    // is still read.
    if (ec || size > kMaxConfigFileBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        // The only place where a failure is recorded: the file exists and its size is acceptable,
        // but it could not be opened or read.
        read.failure = AccessFailure(localPath, {});
        return std::nullopt;
    }
    return platform::DecodeTextFile(bytes);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view word)
{
    // The word must be ASCII, because its upper-cased form is indexed by the original's byte
    // positions. The text is folded byte by byte instead of as a whole, so the position returned
    // is valid in the unchanged text.
    const std::string upper = platform::ToUpper(word);
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) {
            const char c = text[i + k];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == upper[k];
        }
        if (same) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string ReplaceFirstVariable(std::string text, std::string_view reference, const platform::Environment& env,
                                 std::string_view variable)
{
    const std::size_t at = FindIgnoringCase(text, reference);
    if (at != std::string_view::npos) {
        text.replace(at, reference.size(), env.Get(variable).value_or(std::string()));
    }
    return text;
}

}  // namespace

std::vector<std::string> CollectRegistryValues(const platform::Registry& registry, platform::RegistryRoot root,
                                               std::string_view keyPath, std::string_view valueName)
{
    Collected found;
    Walk(registry, root, std::string(keyPath), valueName, 0, found);
    // Returning a member of a local would copy it without the explicit move.
    return std::move(found.texts);
}

std::vector<std::string> SplitUserDirectories(std::string_view value)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find(kUserDirSeparator, start);
        // "A;;B" gives "A", "" and "B", and an empty value gives one empty part, so the result is
        // never empty.
        parts.emplace_back(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// For example, RDS_DEF "C:\\Mallar") loses the marker and the space after it, then the quotes and
// the parenthesis, and its doubled backslash is halved: C:\Mallar.
std::string RdsDefFromLine(std::string_view line)
{
    const std::size_t at = line.find(kTemplateDirMarker);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t from = at + kTemplateDirMarker.size();
    // The separator may take several bytes, so a whole character is skipped; when the marker ends
    // the line there is nothing to skip.
    from += from < line.size() ? CharacterLength(line, from) : 0;
    std::string text(from < line.size() ? line.substr(from) : std::string_view());
    RemoveAll(text, '"');
    RemoveAll(text, ')');
    ReplaceAll(text, "\\\\", "\\");
    return std::string(platform::TrimSpaces(text));
}

ConfigRead ReadRdsDef(const std::string& localPath)
{
    ConfigRead read;
    const std::optional<std::string> text = ReadConfigText(localPath, read);
    if (!text) {
        return read;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text->size();
        }
        const std::string_view line = std::string_view(*text).substr(start, end - start);
        if (line.find(kTemplateDirMarker) != std::string_view::npos) {
            // Assigned even when the result is empty, so a later marker with nothing after it
            // clears a directory found earlier.
            read.directory = RdsDefFromLine(line);
        }
        const bool crLf = end + 1 < text->size() && (*text)[end] == '\r' && (*text)[end + 1] == '\n';
        // CR LF counts as one break. On an unterminated last line this moves past the end, which
        // stops the loop.
        start = end + (crLf ? 2 : 1);
    }
    return read;
}

// If the text holds RDS_DEF "P:\\Mall") and more lines follow, cleaning leaves P:\Mall) before the
// line break, and dropping the last character gives P:\Mall. Only that final parenthesis goes, so
// others within the path survive, unlike in RdsDefFromLine.
std::string ProjectRdsDefFromText(std::string_view text)
{
    std::string whole(text);
    RemoveAll(whole, '"');
    ReplaceAll(whole, "\\\\", "\\");
    const std::size_t at = whole.find(kTemplateDirMarker);
    if (at == std::string::npos) {
        return {};
    }
    // The character after the marker separates it from the path, as in the user file.
    std::size_t from = at + kTemplateDirMarker.size();
    from += from < whole.size() ? CharacterLength(whole, from) : 0;
    const std::string_view rest = platform::TrimSpaces(from < whole.size() ? std::string_view(whole).substr(from) : "");
    const std::size_t lineEnd = rest.find("\r\n");
    // Position 0 means the line is blank; refusing it also meets LastCharacterStart's need for
    // non-empty text.
    if (lineEnd == std::string_view::npos || lineEnd == 0) {
        return {};
    }
    // Characters, not bytes: the last one is the closing parenthesis, and at least one must be left.
    const std::size_t last = LastCharacterStart(rest.substr(0, lineEnd));
    if (last == 0) {
        return {};
    }
    return std::string(rest.substr(0, last));
}

ConfigRead ReadProjectRdsDef(const std::string& localPath)
{
    ConfigRead read;
    if (const std::optional<std::string> text = ReadConfigText(localPath, read)) {
        read.directory = ProjectRdsDefFromText(*text);
    }
    return read;
}

std::string ExpandProjectVariables(std::string_view directory, const platform::Environment& env)
{
    // With SYSTEMDRIVE set to "C:", "%SystemDrive%\Mall" becomes "C:\Mall". The second replacement
    // searches this result, so a user reference inside the drive's value would be expanded too.
    std::string text = ReplaceFirstVariable(std::string(directory), kSystemDriveReference, env, kSystemDriveVariable);
    return ReplaceFirstVariable(std::move(text), kKretsdokUserReference, env, kKretsdokUserVariable);
}

std::string ProjectDirectory(std::string_view projectPath)
{
    // A forward slash is accepted as well. The separator is kept, so a file name can be appended
    // directly.
    const std::size_t last = projectPath.find_last_of("\\/");
    return last == std::string_view::npos ? std::string() : std::string(projectPath.substr(0, last + 1));
}

std::string ProjectConfigPath(std::string_view projectPath)
{
    // Upper-casing first lets ".pds" match in any case. A path without the extension comes back
    // upper-cased but otherwise unchanged, and a folder named with it is altered too.
    std::string path = platform::ToUpper(projectPath);
    ReplaceAll(path, kProjectExtension, kProjectConfigExtension);
    return path;
}

std::string WithTrailingBackslash(std::string_view directory)
{
    std::string text(directory);
    // An empty directory becomes "\".
    if (text.empty() || text.back() != '\\') {
        text += '\\';
    }
    return text;
}

}  // namespace fyllark::sources
