#include "platform/WineRegistry.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/RegFile.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/TextHex.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

constexpr std::uint32_t kRawString = 1;
constexpr std::uint32_t kRawExpandString = 2;
constexpr std::uint32_t kRawBinary = 3;
constexpr std::uint32_t kRawDword = 4;
constexpr std::string_view kSoftware = "Software";
constexpr std::string_view kArchMeta = "#arch=";

// Reads an escaped text up to the unescaped delimiter, as Wine writes names and strings: "\\"
// for a backslash, "\" before the delimiter, C escapes, "\x" with up to four hex digits and
// octal escapes for other characters. Raw bytes are taken as UTF-8 (Windows-1252 when they are
// not). nullopt when the delimiter never comes. pos ends after the delimiter.
std::optional<std::string> ReadEscaped(std::string_view line, std::size_t& pos, char delimiter)
{
    std::string out;
    std::string raw;
    auto flushRaw = [&] {
        out += IsValidUtf8(raw) ? raw : Cp1252ToUtf8(raw);
        raw.clear();
    };
    auto put = [&](char32_t cp) {
        flushRaw();
        AppendUtf8(out, cp);
    };
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == delimiter) {
            flushRaw();
            return out;
        }
        if (c != '\\' || pos >= line.size()) {
            raw.push_back(c);
            continue;
        }
        const char e = line[pos++];
        switch (e) {
        case 'a': put(U'\a'); break;
        case 'b': put(U'\b'); break;
        case 'e': put(U'\x1b'); break;
        case 'f': put(U'\f'); break;
        case 'n': put(U'\n'); break;
        case 'r': put(U'\r'); break;
        case 't': put(U'\t'); break;
        case 'v': put(U'\v'); break;
        case 'x': {
            char32_t cp = 0;
            int digits = 0;
            while (digits < 4 && pos < line.size() && HexDigitValue(line[pos]) >= 0) {
                cp = (cp << 4) | static_cast<char32_t>(HexDigitValue(line[pos++]));
                ++digits;
            }
            put(digits > 0 ? cp : U'x');
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                auto cp = static_cast<char32_t>(e - '0');
                for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
                     ++digits) {
                    cp = (cp << 3) | static_cast<char32_t>(line[pos++] - '0');
                }
                put(cp);
            } else {
                raw.push_back(e);
            }
        }
    }
    return std::nullopt;
}

// "hex:" data: pairs of hex digits separated by commas.
std::optional<std::string> ParseHexBytes(std::string_view data)
{
    std::string bytes;
    std::size_t i = 0;
    while (i < data.size()) {
        if (data[i] == ',' || data[i] == ' ' || data[i] == '\t') {
            ++i;
            continue;
        }
        if (i + 1 >= data.size() || HexDigitValue(data[i]) < 0 || HexDigitValue(data[i + 1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>((HexDigitValue(data[i]) << 4) | HexDigitValue(data[i + 1])));
        i += 2;
    }
    return bytes;
}

std::optional<std::uint32_t> ParseTypeNumber(std::string_view data, std::size_t& pos)
{
    // "(n)" with a hex number, as Wine writes the type of str(n) and hex(n).
    if (pos >= data.size() || data[pos] != '(') {
        return std::nullopt;
    }
    std::uint32_t n = 0;
    std::size_t i = pos + 1;
    int digits = 0;
    while (i < data.size() && HexDigitValue(data[i]) >= 0 && digits < 8) {
        n = (n << 4) | static_cast<std::uint32_t>(HexDigitValue(data[i++]));
        ++digits;
    }
    if (digits == 0 || i >= data.size() || data[i] != ')') {
        return std::nullopt;
    }
    pos = i + 1;
    return n;
}

RegistryValue TextValue(std::string name, std::uint32_t rawType, std::string text)
{
    if (rawType == kRawString || rawType == kRawExpandString) {
        RegistryValue value;
        value.name = std::move(name);
        value.rawType = rawType;
        value.type = rawType == kRawString ? RegistryType::String : RegistryType::ExpandString;
        // Wine writes the terminating NUL of some strings as "\0".
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        value.text = std::move(text);
        return value;
    }
    return RegistryValueFromData(std::move(name), rawType, Utf8ToUtf16LeBytes(text));
}

// The data after "=": nullopt when Wine would not read it either.
std::optional<RegistryValue> ParseData(std::string name, std::string_view data)
{
    std::size_t pos = 0;
    if (data.starts_with("\"")) {
        pos = 1;
        std::optional<std::string> text = ReadEscaped(data, pos, '"');
        if (!text) {
            return std::nullopt;
        }
        return TextValue(std::move(name), kRawString, std::move(*text));
    }
    if (data.starts_with("str")) {
        pos = 3;
        const std::optional<std::uint32_t> type = ParseTypeNumber(data, pos);
        if (!type || data.substr(pos, 2) != ":\"") {
            return std::nullopt;
        }
        pos += 2;
        std::optional<std::string> text = ReadEscaped(data, pos, '"');
        if (!text) {
            return std::nullopt;
        }
        return TextValue(std::move(name), *type, std::move(*text));
    }
    if (data.starts_with("dword:")) {
        const std::string_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t n = 0;
        for (const char c : digits) {
            if (HexDigitValue(c) < 0) {
                return std::nullopt;
            }
            n = (n << 4) | static_cast<std::uint32_t>(HexDigitValue(c));
        }
        RegistryValue value;
        value.name = std::move(name);
        value.type = RegistryType::Dword;
        value.rawType = kRawDword;
        value.number = n;
        return value;
    }
    if (data.starts_with("hex")) {
        pos = 3;
        std::uint32_t type = kRawBinary;
        if (pos < data.size() && data[pos] == '(') {
            const std::optional<std::uint32_t> given = ParseTypeNumber(data, pos);
            if (!given) {
                return std::nullopt;
            }
            type = *given;
        }
        if (pos >= data.size() || data[pos] != ':') {
            return std::nullopt;
        }
        const std::optional<std::string> bytes = ParseHexBytes(data.substr(pos + 1));
        if (!bytes) {
            return std::nullopt;
        }
        return RegistryValueFromData(std::move(name), type, *bytes);
    }
    return std::nullopt;
}

std::string_view TrimLine(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The key path with single "\" between its parts.
std::string NormalKeyPath(std::string_view path)
{
    std::string out;
    for (const std::string_view part : SplitKeyPath(path)) {
        if (!out.empty()) {
            out += '\\';
        }
        out += part;
    }
    return out;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

WineHiveParse ParseWineHive(std::string_view bytes, RegistryRoot root, const std::vector<RegistryScope>& scopes,
                            MemoryRegistry& into)
{
    WineHiveParse result;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    RegistryKey* key = nullptr;
    bool firstLine = true;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string joined(TrimLine(bytes.substr(start, end - start)));
        start = end + 1;
        // Long hex data goes on over lines that end in "\".
        while (!joined.empty() && joined.back() == '\\' && joined.find("=hex") != std::string::npos &&
               start < bytes.size()) {
            joined.pop_back();
            end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                end = bytes.size();
            }
            joined += TrimLine(bytes.substr(start, end - start));
            start = end + 1;
        }
        const std::string_view line = joined;
        if (firstLine) {
            firstLine = false;
            if (line != kWineRegistryHeader) {
                return result;
            }
            result.valid = true;
            continue;
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '#') {
            if (key == nullptr && line.starts_with(kArchMeta)) {
                result.arch = std::string(line.substr(kArchMeta.size()));
            }
            continue;
        }
        if (line.front() == '[') {
            std::size_t pos = 1;
            const std::optional<std::string> path = ReadEscaped(line, pos, ']');
            key = nullptr;
            if (path && (scopes.empty() || InAnyScope(scopes, root, *path))) {
                key = &into.KeyOrCreate(root, NormalKeyPath(*path));
            }
            continue;
        }
        if (key == nullptr) {
            continue;
        }
        std::string name;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            pos = 1;
            std::optional<std::string> read = ReadEscaped(line, pos, '"');
            if (!read) {
                continue;
            }
            name = std::move(*read);
        } else {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') {
            continue;
        }
        if (std::optional<RegistryValue> value = ParseData(std::move(name), line.substr(pos + 1))) {
            key->SetValue(std::move(*value));
        }
    }
    return result;
}

WineRegistry::WineRegistry(std::filesystem::path prefix, std::vector<RegistryScope> scopes)
    : m_prefix(std::move(prefix)), m_scopes(std::move(scopes))
{
    // The 32-bit view of a machine key lies below Wow6432Node in a 64-bit prefix.
    const std::size_t given = m_scopes.size();
    for (std::size_t i = 0; i < given; ++i) {
        const RegistryScope scope = m_scopes[i];
        const std::vector<std::string_view> parts = SplitKeyPath(scope.keyPath);
        if (scope.root == RegistryRoot::LocalMachine && parts.size() >= 2 && EqualsIgnoreCase(parts[0], kSoftware) &&
            !EqualsIgnoreCase(parts[1], kWow6432Node)) {
            std::string view = std::string(kSoftware) + "\\" + std::string(kWow6432Node);
            for (std::size_t k = 1; k < parts.size(); ++k) {
                view += "\\" + std::string(parts[k]);
            }
            m_scopes.push_back({scope.root, std::move(view)});
        }
    }
    m_machine.file = m_prefix / std::string(kWineMachineHive);
    m_user.file = m_prefix / std::string(kWineUserHive);
}

std::shared_ptr<const MemoryRegistry> WineRegistry::Tree(RegistryRoot root) const
{
    if (root != RegistryRoot::LocalMachine && root != RegistryRoot::CurrentUser) {
        return nullptr;
    }
    const std::lock_guard lock(m_mutex);
    Hive& hive = root == RegistryRoot::LocalMachine ? m_machine : m_user;
    std::error_code timeError;
    std::error_code sizeError;
    const auto time = std::filesystem::last_write_time(hive.file, timeError);
    const auto size = std::filesystem::file_size(hive.file, sizeError);
    if (timeError || sizeError) {
        hive.time.reset();
        hive.tree.reset();
        return nullptr;
    }
    if (hive.tree && hive.time == time && hive.size == size) {
        return hive.tree;
    }
    auto tree = std::make_shared<MemoryRegistry>();
    if (size <= kMaxWineHiveBytes) {
        if (const std::optional<std::string> bytes = ReadFileBytes(hive.file)) {
            ParseWineHive(*bytes, root, m_scopes, *tree);
        }
    }
    hive.time = time;
    hive.size = size;
    hive.tree = std::move(tree);
    return hive.tree;
}

std::string WineRegistry::ViewPath(const MemoryRegistry& tree, RegistryRoot root, std::string_view keyPath) const
{
    const std::vector<std::string_view> parts = SplitKeyPath(keyPath);
    if (root != RegistryRoot::LocalMachine || parts.size() < 2 || !EqualsIgnoreCase(parts[0], kSoftware) ||
        EqualsIgnoreCase(parts[1], kWow6432Node)) {
        return NormalKeyPath(keyPath);
    }
    const std::string redirected =
        std::string(kSoftware) + "\\" + std::string(kWow6432Node) + "\\" + std::string(parts[1]);
    if (tree.FindKey(root, redirected) == nullptr) {
        return NormalKeyPath(keyPath);
    }
    std::string path = redirected;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        path += "\\" + std::string(parts[i]);
    }
    return path;
}

std::optional<RegistryValue> WineRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const
{
    const auto tree = Tree(root);
    if (!tree) {
        return std::nullopt;
    }
    return tree->ReadValue(root, ViewPath(*tree, root, keyPath), valueName);
}

bool WineRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    const auto tree = Tree(root);
    return tree && tree->KeyExists(root, ViewPath(*tree, root, keyPath));
}

std::vector<RegistryValue> WineRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    const auto tree = Tree(root);
    if (!tree) {
        return {};
    }
    return tree->EnumerateValues(root, ViewPath(*tree, root, keyPath));
}

std::vector<std::string> WineRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    const auto tree = Tree(root);
    if (!tree) {
        return {};
    }
    return tree->EnumerateSubkeys(root, ViewPath(*tree, root, keyPath));
}

bool WineRegistry::ImportRegScript(std::string_view /*scriptBytes*/, std::string* error)
{
    if (error != nullptr) {
        *error = "a Wine prefix's registry is read only here";
    }
    return false;
}

}  // namespace fyllark::platform
