/*
 * Reads the hive files of a Wine prefix into trees in memory and answers registry lookups from
 * them, without writing anything back. A lookup goes through Find, which gets the current tree
 * from Tree, maps the key path with ViewPath and remembers the last key. Tree loads a hive again
 * only when the file's identity has changed; Load reads the bytes, has ParseWineHive fill a new
 * tree and drops that tree if the file is damaged. The hive states, the last key and the notices
 * are shared under m_mutex, which Tree already holds while Load and Tell run.
 */
#include "platform/WineRegistry.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/RegFile.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"
#include "platform/TextHex.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

// The type numbers as they stand in the file, inside "str(n)" and "hex(n)"; a quoted string,
// "dword:" and plain "hex:" imply theirs.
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
    // At most one of raw and units holds anything at a time: adding to one first flushes the other
    // into out, which keeps the characters in their written order.
    std::string raw;
    // Escapes are UTF-16 code units: a character past U+FFFF comes as two "\x" escapes.
    std::u16string units;
    auto flushRaw = [&] {
        // The encoding is judged for each run of raw bytes between escapes, not for the text as a
        // whole.
        out += IsValidUtf8(raw) ? raw : Cp1252ToUtf8(raw);
        raw.clear();
    };
    auto flushUnits = [&] {
        out += Utf16ToUtf8(units);
        units.clear();
    };
    auto put = [&](char32_t unit) {
        flushRaw();
        // Units are collected rather than converted one by one, so that the halves of a pair meet:
        // "\xd83d\xde00" becomes the single character U+1F600.
        units.push_back(static_cast<char16_t>(unit));
    };
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == delimiter) {
            flushRaw();
            flushUnits();
            return out;
        }
        if (c != '\\' || pos >= line.size()) {
            flushUnits();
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
            // The digits end at the fourth or at the first character that is not hex: "\x41g"
            // gives "A" and then a plain "g".
            while (digits < 4 && pos < line.size() && HexDigitValue(line[pos]) >= 0) {
                cp = (cp << 4) | static_cast<char32_t>(HexDigitValue(line[pos++]));
                ++digits;
            }
            // "\x" without a digit after it stands for the letter x.
            put(digits > 0 ? cp : U'x');
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                auto cp = static_cast<char32_t>(e - '0');
                // The first digit is already in cp, so at most two more are taken: "\101" runs
                // through 1, 8 and 65, which is "A". "\0" gives a NUL.
                for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
                     ++digits) {
                    cp = (cp << 3) | static_cast<char32_t>(line[pos++] - '0');
                }
                put(cp);
            } else {
                // Any other escaped character stands for itself, which covers the backslash and
                // the delimiter. It goes to raw because it may be the first byte of a longer UTF-8
                // character.
                flushUnits();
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
        // A lone digit or a foreign character rejects the whole value instead of giving shortened
        // data.
        if (i + 1 >= data.size() || HexDigitValue(data[i]) < 0 || HexDigitValue(data[i + 1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>((HexDigitValue(data[i]) << 4) | HexDigitValue(data[i + 1])));
        i += 2;
    }
    return bytes;
}

// Moves pos past the ")" only on success; on failure the caller's position is untouched. For
// "str(2):" with pos at 3 it returns 2 and leaves pos at 6, on the colon.
std::optional<std::uint32_t> ParseTypeNumber(std::string_view data, std::size_t& pos)
{
    // "(n)" with a hex number, as Wine writes the type of str(n) and hex(n).
    if (pos >= data.size() || data[pos] != '(') {
        return std::nullopt;
    }
    std::uint32_t n = 0;
    std::size_t i = pos + 1;
    int digits = 0;
    // Eight hex digits fill the 32 bits of n. A ninth stops the loop, is not the ")" expected
    // next, and so makes the number invalid.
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

// Builds the value for data written as quoted text. The two string types keep it as UTF-8 text;
// another type, as in "str(7)", is turned back into UTF-16LE bytes so that RegistryValueFromData
// handles it in the same way as data written in hex.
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
    // The prefix decides the form: a quote, "str(n):", "dword:" or "hex". In the quoted forms,
    // whatever follows the closing quote is ignored.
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
        // After a type number pos is at most data.size(), so substr cannot throw; data that ends
        // here gives a shorter view, which fails the comparison.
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
        // More than eight digits would overflow 32 bits. Shorter numbers are accepted: "1f" and
        // "0000001f" both give 31.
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
        // "hex:" without a number is binary; "hex(2):" replaces that with type 2. A bracket that
        // holds no valid number rejects the value.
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

// Taking off "\r" lets files with CRLF line ends parse the same, and taking off leading blanks
// removes the indent of continued hex lines.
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

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file, std::string& error)
{
    // Cleared first so that an older error is not reported for this file; EIO stands in when
    // opening fails without setting errno.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() means a read error here; reaching the end of the file is how the read normally
    // stops.
    if (in.bad()) {
        error = std::error_code(EIO, std::generic_category()).message();
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

WineHiveParse ParseWineHive(std::string_view bytes, RegistryRoot root, const std::vector<RegistryScope>& scopes,
                            MemoryRegistry& into)
{
    WineHiveParse result;
    // A byte order mark would make the header comparison fail. A file with nothing after the mark
    // counts as empty.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Returns the result as it stands, with valid and arch as found so far. Keys read before the
    // damage remain in into, so the caller has to look at damage before using the tree.
    const auto damaged = [&](std::string why) {
        result.damage = std::move(why);
        return result;
    };
    if (bytes.empty()) {
        return damaged(std::string(kWineHiveEmptyText));
    }
    // The key that value lines belong to; null before the first key and while inside a key that is
    // not kept, whose values are then skipped.
    RegistryKey* key = nullptr;
    bool sawKey = false;
    bool firstLine = true;
    std::size_t start = 0;
    std::size_t lineNumber = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        ++lineNumber;
        // Counted before continued lines are joined, so a message names the line where the entry
        // begins.
        const std::size_t keyLine = lineNumber;
        std::string joined(TrimLine(bytes.substr(start, end - start)));
        start = end + 1;
        // Long hex data goes on over lines that end in "\".
        while (!joined.empty() && joined.back() == '\\' && joined.find("=hex") != std::string::npos &&
               start < bytes.size()) {
            // The backslash goes and the next line is added without its indent: "=hex:01,\"
            // followed by "  02" becomes "=hex:01,02". Requiring "=hex" keeps other lines that end
            // in a backslash from swallowing the line below.
            joined.pop_back();
            end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                end = bytes.size();
            }
            ++lineNumber;
            joined += TrimLine(bytes.substr(start, end - start));
            start = end + 1;
        }
        const std::string_view line = joined;
        if (firstLine) {
            firstLine = false;
            if (line != kWineRegistryHeader) {
                // Wine's own first line, cut short, is a file cut short; anything else is not Wine's.
                if (end == bytes.size() && !line.empty() && kWineRegistryHeader.starts_with(line)) {
                    return damaged(std::string(kWineHiveCutShortText));
                }
                return damaged(std::string(kWineHiveNotWinesText));
            }
            // Says only that the header matched; damage may still be set further down, so the two
            // have to be read together.
            result.valid = true;
            continue;
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '#') {
            // Only the file's own meta lines, before its first key, whatever keys are kept.
            if (!sawKey && line.starts_with(kArchMeta)) {
                result.arch = std::string(line.substr(kArchMeta.size()));
            }
            continue;
        }
        if (line.front() == '[') {
            sawKey = true;
            std::size_t pos = 1;
            const std::optional<std::string> path = ReadEscaped(line, pos, ']');
            // Cleared before the new key is judged: if its header has no closing "]" or lies
            // outside the scopes, the values below must not land in the previous key.
            key = nullptr;
            // Depth is checked before the scopes, so a key nested too deep damages the hive even
            // if it would not have been kept.
            if (path && SplitKeyPath(*path).size() > kMaxRegKeyDepth) {
                return damaged(std::string(kWineHiveLineText) + std::to_string(keyLine) +
                               std::string(kWineHiveTooDeepText) + std::to_string(kMaxRegKeyDepth));
            }
            // An empty scope list keeps every key.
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
        // "@" marks the key's default value, whose name stays empty.
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            pos = 1;
            std::optional<std::string> read = ReadEscaped(line, pos, '"');
            if (!read) {
                // A value line that cannot be read is passed over alone; the key and the lines
                // after it still count.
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
    // Wine ends every line of the file, the last one too: a file without it was cut short.
    if (bytes.back() != '\n') {
        // The empty file was turned away at the top, so back() has a byte to look at. This comes
        // after the walk, so an earlier fault is reported in its place.
        return damaged(std::string(kWineHiveCutShortText));
    }
    return result;
}

WineRegistry::WineRegistry(std::filesystem::path prefix, std::vector<RegistryScope> scopes, NoticeSink sink)
    : m_prefix(std::move(prefix)), m_scopes(std::move(scopes)), m_sink(std::move(sink))
{
    // The 32-bit view of a machine key lies below Wow6432Node in a 64-bit prefix.
    const std::size_t given = m_scopes.size();
    for (std::size_t i = 0; i < given; ++i) {
        // A copy, not a reference: push_back may move the vector's elements, and parts holds views
        // into this key path.
        const RegistryScope scope = m_scopes[i];
        const std::vector<std::string_view> parts = SplitKeyPath(scope.keyPath);
        if (scope.root == RegistryRoot::LocalMachine && parts.size() >= 2 && EqualsIgnoreCase(parts[0], kSoftware) &&
            !EqualsIgnoreCase(parts[1], kWow6432Node)) {
            // For "Software\Foo\Bar" this puts the node after the first part and then adds "Foo"
            // and "Bar". Without the extra scope the parser would drop the keys that ViewPath
            // redirects to.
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

// Returns the current tree of a root, or null when the root has no hive here or its file is
// missing, unreadable or damaged. The shared pointer lets a caller go on with its tree after a
// later call has replaced it.
std::shared_ptr<const MemoryRegistry> WineRegistry::Tree(RegistryRoot root) const
{
    if (root != RegistryRoot::LocalMachine && root != RegistryRoot::CurrentUser) {
        return nullptr;
    }
    const std::lock_guard lock(m_mutex);
    Hive& hive = root == RegistryRoot::LocalMachine ? m_machine : m_user;
    // A walk of many keys reads the tree many times in a row: the file is looked at again only
    // when a moment has passed, which also keeps one walk on one version of it.
    const auto now = std::chrono::steady_clock::now();
    // Within the interval the last outcome is repeated, a null tree included.
    if (hive.lookedAt && now - *hive.lookedAt < kWineHiveLookInterval) {
        return hive.tree;
    }
    hive.lookedAt = now;
    const std::optional<FileIdentity> identity = IdentifyFile(hive.file);
    // An unchanged file is not read again, even if its last load failed, so a damaged hive is
    // parsed once per version. A file that is still missing also ends here.
    if (identity && hive.identity == identity) {
        return hive.tree;
    }
    hive.identity = identity;
    // This gives up only the hive's own hold on the old tree; lookups under way keep theirs until
    // they finish.
    hive.tree.reset();
    if (!identity) {
        // The folder cannot be looked into: one notice for the prefix, not one per file.
        std::error_code ec;
        // Called only to learn the reason for the notice; the status itself is not needed.
        static_cast<void>(std::filesystem::status(hive.file, ec));
        Tell(PathToUtf8(m_prefix), std::string(kWinePrefixNoticeStart) + PathToUtf8(m_prefix) +
                                       std::string(kWineHiveUnreadableMiddle) + ec.message() +
                                       std::string(kWinePrefixNoticeEnd));
        hive.identity.reset();
        // Forgetting the look time makes the next call try again at once instead of waiting out
        // the interval. Tell keeps the repeated attempts from repeating the notice.
        hive.lookedAt.reset();
        return nullptr;
    }
    // A missing file gives no notice. Its identity stays stored, so a file that appears later
    // differs from it and is loaded.
    if (!identity->exists) {
        return nullptr;
    }
    hive.tree = Load(hive, root, identity->size);
    return hive.tree;
}

// Gives either a whole tree or null with a notice, never a partly filled one. Called by Tree with
// m_mutex held.
std::shared_ptr<const MemoryRegistry> WineRegistry::Load(const Hive& hive, RegistryRoot root, std::uintmax_t size) const
{
    const std::string name = PathToUtf8(hive.file);
    const auto damaged = [&](const std::string& why) {
        Tell(name, std::string(kWineHiveNoticeStart) + name + std::string(kWineHiveDamagedMiddle) + why +
                       std::string(kWineHiveNoticeEnd));
        return nullptr;
    };
    // Checked against the size from the identity, before any of the file is read into memory.
    if (size > kMaxWineHiveBytes) {
        return damaged(std::string(kWineHiveTooLargeText) + std::to_string(kMaxWineHiveMegabytes) +
                       std::string(kMegabyteUnit));
    }
    std::error_code ec;
    // On some systems a folder can be opened as a stream and fails only when read, so it is told
    // apart first and gets its own text.
    if (std::filesystem::is_directory(hive.file, ec)) {
        Tell(name, std::string(kWineHiveNoticeStart) + name + std::string(kWineHiveUnreadableMiddle) +
                       std::string(kFolderText) + std::string(kWineHiveNoticeEnd));
        return nullptr;
    }
    std::string readError;
    const std::optional<std::string> bytes = ReadFileBytes(hive.file, readError);
    if (!bytes) {
        Tell(name, std::string(kWineHiveNoticeStart) + name + std::string(kWineHiveUnreadableMiddle) + readError +
                       std::string(kWineHiveNoticeEnd));
        return nullptr;
    }
    auto tree = std::make_shared<MemoryRegistry>();
    const WineHiveParse parse = ParseWineHive(*bytes, root, m_scopes, *tree);
    // The tree may already hold the keys from before the damage; returning null here discards
    // them.
    if (!parse.damage.empty()) {
        return damaged(parse.damage);
    }
    return tree;
}

// Needs m_mutex held, as it is when Tree and Load call it, because it changes m_told and
// m_notices. The sink runs under that lock too, so it must not call back into this registry.
void WineRegistry::Tell(const std::string& about, std::string text) const
{
    // Keyed by what the notice is about, not by its text: a file or prefix is told of once in the
    // life of this object, even if the reason changes later.
    if (!m_told.insert(about).second) {
        return;
    }
    if (m_sink) {
        // The sink gets the text before it is moved into the list below.
        m_sink(text);
    }
    m_notices.push_back(std::move(text));
}

std::vector<std::string> WineRegistry::Notices() const
{
    const std::lock_guard lock(m_mutex);
    return m_notices;
}

// Picks the path to look up as a 32-bit program would see it. "Software\Foo\Bar" under the machine
// root goes below the Wow6432Node key if that holds a "Foo"; otherwise the path stays as given,
// with its separators made single.
std::string WineRegistry::ViewPath(const MemoryRegistry& tree, RegistryRoot root, std::string_view keyPath) const
{
    const std::vector<std::string_view> parts = SplitKeyPath(keyPath);
    if (root != RegistryRoot::LocalMachine || parts.size() < 2 || !EqualsIgnoreCase(parts[0], kSoftware) ||
        EqualsIgnoreCase(parts[1], kWow6432Node)) {
        return NormalKeyPath(keyPath);
    }
    const std::string redirected =
        std::string(kSoftware) + "\\" + std::string(kWow6432Node) + "\\" + std::string(parts[1]);
    // The choice is made at the second part alone. Once "Foo" exists in the 32-bit view, a deeper
    // key missing there is not looked for at the plain path.
    if (tree.FindKey(root, redirected) == nullptr) {
        return NormalKeyPath(keyPath);
    }
    std::string path = redirected;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        path += "\\" + std::string(parts[i]);
    }
    return path;
}

WineRegistry::FoundKey WineRegistry::Find(RegistryRoot root, std::string_view keyPath) const
{
    // Tree locks m_mutex itself and releases it on return, so it has to run before the lock below;
    // the other order would lock the mutex twice on one thread.
    FoundKey found{Tree(root), nullptr};
    if (!found.tree) {
        return found;
    }
    // A walk asks for a key's values and then for its subkeys: the second finds it at once.
    const std::lock_guard lock(m_mutex);
    // A reloaded hive is a new tree, so comparing trees also retires the remembered key pointer,
    // which belongs to the old one. The path is compared exactly; another spelling only costs a
    // new search.
    if (m_lastFound.tree == found.tree && m_lastFound.root == root && m_lastFound.path == keyPath) {
        found.key = m_lastFound.key;
        return found;
    }
    found.key = found.tree->FindKey(root, ViewPath(*found.tree, root, keyPath));
    // A key that was not found is remembered as null, so asking for it again is just as quick.
    m_lastFound = {found.tree, root, std::string(keyPath), found.key};
    return found;
}

std::optional<RegistryValue> WineRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const
{
    // found holds the tree for the whole call, which keeps the value pointer valid until the value
    // has been copied out.
    const FoundKey found = Find(root, keyPath);
    const RegistryValue* value = found.key != nullptr ? found.key->FindValue(valueName) : nullptr;
    return value != nullptr ? std::optional<RegistryValue>(*value) : std::nullopt;
}

bool WineRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    return Find(root, keyPath).key != nullptr;
}

std::vector<RegistryValue> WineRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    const FoundKey found = Find(root, keyPath);
    if (found.key == nullptr) {
        return {};
    }
    // Copies, because the key may go away with its tree once found is released.
    return {found.key->Values().begin(), found.key->Values().end()};
}

std::vector<std::string> WineRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    // A missing key gives an empty list, the same as a key without subkeys; KeyExists tells the
    // two apart.
    const FoundKey found = Find(root, keyPath);
    std::vector<std::string> names;
    if (found.key != nullptr) {
        names.reserve(found.key->SubkeysInOrder().size());
        for (const auto& [name, sub] : found.key->SubkeysInOrder()) {
            names.push_back(sub->name);
        }
    }
    return names;
}

// Refuses every import without looking at the script; error may be null when the caller does not
// want the reason.
bool WineRegistry::ImportRegScript(std::string_view /*scriptBytes*/, std::string* error)
{
    if (error != nullptr) {
        *error = "registret i ett Wine-prefix kan bara läsas här";
    }
    return false;
}

}  // namespace fyllark::platform
