#include "platform/FileRegistry.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/RegFile.h"
#include "platform/Unicode.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kRegistrySubfolder = "registry";
// A hive this program wrote says so on its second line and ends with the trailer, so that a file
// cut short anywhere, even at the end of a line, is seen as damaged. Hives without the mark
// (an export copied in by hand) are taken as they are.
constexpr std::string_view kHiveMark = "; Registry hive of Fyllark. Whole only when it ends with the line below.";
constexpr std::string_view kHiveTrailer = "; End of hive.";
constexpr std::string_view kCrLf = "\r\n";
// The name, after the temporary infix, under which a hive waits to replace its file.
constexpr std::string_view kStagedHiveSuffix = "staged";
constexpr std::size_t kMegabyte = std::size_t{1024} * 1024;

// The notices, in the words of those of Wine's registry files.
constexpr std::string_view kHiveNoticeStart = "Fyllarks registerfil ";
constexpr std::string_view kHiveDamagedMiddle = " är skadad (";
constexpr std::string_view kHiveDamagedEnd =
    "); värdena i den läses som tomma. Den skrivs aldrig över: den flyttas undan innan ett värde skrivs.";
constexpr std::string_view kHiveUnreadableMiddle = " kan inte läsas (";
constexpr std::string_view kHiveUnreadableEnd = "); värdena i den läses som tomma och ingenting skrivs till den.";
constexpr std::string_view kMovedAsideStart = "Fyllarks skadade registerfil ";
constexpr std::string_view kMovedAsideMiddle = " flyttades till ";
constexpr std::string_view kMovedAsideEnd = "; en ny fil påbörjades.";
constexpr std::string_view kTooLargeText = " MB en registerfil får rymma";

std::string MarkedHiveText(const std::string& script)
{
    const std::size_t firstLineEnd = script.find(kCrLf) + kCrLf.size();
    return script.substr(0, firstLineEnd) + std::string(kHiveMark) + std::string(kCrLf) + script.substr(firstLineEnd) +
           std::string(kHiveTrailer) + std::string(kCrLf);
}

bool IsCutShort(std::string_view bytes)
{
    const std::string start =
        std::string(kRegedit5Header) + std::string(kCrLf) + std::string(kHiveMark) + std::string(kCrLf);
    const std::string end = std::string(kHiveTrailer) + std::string(kCrLf);
    if (bytes.size() <= start.size()) {
        // Cut inside the mark, or right after the first line: nothing of value can be lost by
        // taking such a file as damaged.
        return bytes.size() > kRegedit5Header.size() && std::string_view(start).substr(0, bytes.size()) == bytes;
    }
    return bytes.substr(0, start.size()) == start && bytes.substr(bytes.size() - end.size()) != end;
}

bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string DamagedStamp()
{
    const LocalDateTime now = CurrentLocalTime();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return buffer;
}

}  // namespace

std::string HiveNotice::Describe() const
{
    std::string name = PathToUtf8(hive);
    switch (kind) {
    case Kind::Damaged:
        return std::string(kHiveNoticeStart) + name + std::string(kHiveDamagedMiddle) + detail +
               std::string(kHiveDamagedEnd);
    case Kind::MovedAside:
        return std::string(kMovedAsideStart) + name + std::string(kMovedAsideMiddle) + PathToUtf8(movedTo) +
               std::string(kMovedAsideEnd);
    case Kind::Unreadable:
        return std::string(kHiveNoticeStart) + name + std::string(kHiveUnreadableMiddle) + detail +
               std::string(kHiveUnreadableEnd);
    }
    return name;
}

std::filesystem::path DefaultRegistryFolder(const Environment& env)
{
    if (const auto folder = env.Get(kRegistryDirVariable); folder && !folder->empty()) {
        std::error_code ec;
        // Absolute, so that a later change of the current folder cannot move the settings.
        std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(*folder), ec);
        return ec ? PathFromUtf8(*folder) : path;
    }
    const std::filesystem::path config = UserConfigFolder(env);
    return config.empty() ? config : config / PathFromUtf8(kRegistrySubfolder);
}

FileRegistry::FileRegistry(std::filesystem::path folder, NoticeSink sink)
    : m_folder(std::move(folder)), m_sink(std::move(sink))
{
}

void FileRegistry::PrintNotice(const HiveNotice& notice)
{
    std::cerr << "fyllark: " << notice.Describe() << '\n';
}

std::vector<std::string> FileRegistry::Notices() const
{
    std::vector<std::string> texts;
    texts.reserve(m_notices.size());
    for (const HiveNotice& notice : m_notices) {
        texts.push_back(notice.Describe());
    }
    return texts;
}

std::filesystem::path FileRegistry::HivePath(RegistryRoot root) const
{
    return m_folder / PathFromUtf8(std::string(RegistryRootName(root)) + std::string(kHiveExtension));
}

void FileRegistry::Tell(HiveNotice notice) const
{
    if (!m_told.insert({notice.root, notice.kind}).second) {
        return;
    }
    if (m_sink) {
        m_sink(notice);
    }
    m_notices.push_back(std::move(notice));
}

FileRegistry::HiveState FileRegistry::Parse(RegistryRoot root, std::string_view bytes, MemoryRegistry& into) const
{
    const std::filesystem::path path = HivePath(root);
    if (IsCutShort(bytes)) {
        Tell({HiveNotice::Kind::Damaged, root, path, {}, "filen är ofullständig: dess sista rad saknas"});
        return HiveState::Damaged;
    }
    RegParseResult parsed = ParseRegScript(bytes);
    if (!parsed.error) {
        for (const RegOperation& op : parsed.script.operations) {
            if (op.root != root) {
                parsed.error = RegFileError{op.line, "en nyckel under " + std::string(RegistryRootName(op.root)) +
                                                         " i filen för " + std::string(RegistryRootName(root))};
                break;
            }
        }
    }
    if (parsed.error) {
        Tell({HiveNotice::Kind::Damaged, root, path, {}, DescribeRegFileError(*parsed.error)});
        return HiveState::Damaged;
    }
    ApplyRegScript(parsed.script, into);
    return HiveState::Loaded;
}

FileRegistry::HiveState FileRegistry::Refresh(RegistryRoot root, bool checkBytes) const
{
    KeptHive& kept = m_kept[root];
    const auto keep = [&](std::optional<FileIdentity> identity, HiveState state, std::size_t digest,
                          MemoryRegistry* tree) {
        // A hive that is missing, damaged or unreadable gives an empty tree: every read its default.
        MemoryRegistry empty;
        m_trees.ReplaceRoot(root, tree != nullptr ? *tree : empty);
        kept = {identity, state, digest};
        return state;
    };
    if (m_folder.empty()) {
        return kept.identity ? kept.state : keep(FileIdentity{}, HiveState::Missing, 0, nullptr);
    }
    const std::filesystem::path path = HivePath(root);
    // Taken before the file is read: should it be replaced in between, the next look sees another
    // file and loads it again.
    const std::optional<FileIdentity> identity = IdentifyFile(path);
    const bool same = identity && kept.identity == identity;
    if (identity && !identity->exists) {
        return same ? kept.state : keep(identity, HiveState::Missing, 0, nullptr);
    }
    if (same && !checkBytes) {
        return kept.state;
    }
    if (identity && identity->size > kMaxRegScriptBytes) {
        // As good as damaged: it can never be read, and would block every write until deleted by
        // hand. Moved aside like a damaged one, it is kept whole all the same.
        Tell({HiveNotice::Kind::Damaged,
              root,
              path,
              {},
              "större än de " + std::to_string(kMaxRegScriptMegabytes) + std::string(kTooLargeText)});
        return keep(identity, HiveState::Damaged, 0, nullptr);
    }
    std::string readError;
    const std::optional<std::string> bytes = ReadRegFileBytes(path, &readError);
    if (!bytes) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) {
            return keep(std::nullopt, HiveState::Missing, 0, nullptr);  // removed since we looked
        }
        Tell({HiveNotice::Kind::Unreadable, root, path, {}, readError});
        return keep(identity, HiveState::Unreadable, 0, nullptr);
    }
    const std::size_t digest = std::hash<std::string_view>{}(*bytes);
    if (same && kept.digest == digest) {
        return kept.state;
    }
    MemoryRegistry tree;
    const HiveState state = Parse(root, *bytes, tree);
    return keep(identity, state, digest, &tree);
}

const MemoryRegistry& FileRegistry::Current(RegistryRoot root) const
{
    Refresh(root, false);
    return m_trees;
}

std::optional<RegistryValue> FileRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const
{
    return Current(root).ReadValue(root, keyPath, valueName);
}

bool FileRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    return Current(root).KeyExists(root, keyPath);
}

std::vector<RegistryValue> FileRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    return Current(root).EnumerateValues(root, keyPath);
}

std::vector<std::string> FileRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    return Current(root).EnumerateSubkeys(root, keyPath);
}

bool FileRegistry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                               std::string_view value)
{
    if (root == RegistryRoot::LocalMachine || HoldsLineBreak(keyPath) || HoldsLineBreak(valueName) ||
        SplitKeyPath(keyPath).size() > kMaxRegKeyDepth) {
        return false;
    }
    // As the file will hold them, so that the kept tree is what a reader of the file sees.
    const std::string path = MakeValidUtf8(keyPath);
    const std::string name = MakeValidUtf8(valueName);
    const std::string text = MakeValidUtf8(value);
    std::vector<RegistryRoot> written;
    return Modify(
        {root},
        [&](MemoryRegistry& tree) {
            if (const auto existing = tree.ReadValue(root, path, name);
                existing && existing->type == RegistryType::String && existing->text == text) {
                return false;
            }
            tree.WriteString(root, path, name, text);
            return true;
        },
        written, nullptr);
}

bool FileRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName)
{
    if (root == RegistryRoot::LocalMachine) {
        return false;
    }
    // Nothing to delete: no need to lock or write anything.
    if (!ReadValue(root, keyPath, valueName)) {
        return true;
    }
    std::vector<RegistryRoot> written;
    return Modify(
        {root},
        [&](MemoryRegistry& tree) {
            if (!tree.ReadValue(root, keyPath, valueName)) {
                return false;
            }
            tree.DeleteValue(root, keyPath, valueName);
            return true;
        },
        written, nullptr);
}

bool FileRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    const RegParseResult parsed = ParseRegScript(scriptBytes);
    if (parsed.error) {
        if (error != nullptr) {
            *error = DescribeImportFailure(DescribeRegFileError(*parsed.error));
        }
        return false;
    }
    std::set<RegistryRoot> roots;
    for (const RegOperation& op : parsed.script.operations) {
        roots.insert(op.root);
    }
    if (roots.empty()) {
        return true;
    }
    std::vector<RegistryRoot> written;
    std::string why;
    if (Modify(
            roots,
            [&](MemoryRegistry& tree) {
                ApplyRegScript(parsed.script, tree);
                return true;
            },
            written, &why)) {
        return true;
    }
    if (error != nullptr) {
        std::vector<RegistryRoot> left;
        for (const RegistryRoot root : roots) {
            if (std::find(written.begin(), written.end(), root) == written.end()) {
                left.push_back(root);
            }
        }
        *error = DescribeImportFailure(why, written, left);
    }
    return false;
}

bool FileRegistry::MoveAside(RegistryRoot root, std::string* error)
{
    const std::filesystem::path hive = HivePath(root);
    const std::string stamp = DamagedStamp();
    std::filesystem::path target;
    std::error_code ec;
    for (int n = 1;; ++n) {
        target = hive;
        target += PathFromUtf8(std::string(kDamagedHiveInfix) + stamp + (n > 1 ? "-" + std::to_string(n) : ""));
        if (!std::filesystem::exists(target, ec)) {
            break;
        }
    }
    std::filesystem::rename(hive, target, ec);
    if (ec) {
        if (error != nullptr) {
            *error = "kan inte flytta undan den skadade filen " + PathToUtf8(hive) + ": " + ec.message();
        }
        return false;
    }
    m_told.erase({root, HiveNotice::Kind::Damaged});
    Tell({HiveNotice::Kind::MovedAside, root, hive, target, {}});
    m_told.erase({root, HiveNotice::Kind::MovedAside});
    return true;
}

void FileRegistry::RemoveStaleTemporaries(RegistryRoot root) const
{
    // Called under the hive's lock: no writer is busy with a temporary file of it now, so any
    // that exists was left by one that was killed.
    const std::string prefix = PathToUtf8(HivePath(root).filename()) + std::string(kAtomicTemporaryInfix);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (PathToUtf8(it->path().filename()).rfind(prefix, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

bool FileRegistry::Modify(const std::set<RegistryRoot>& roots, const std::function<bool(MemoryRegistry&)>& change,
                          std::vector<RegistryRoot>& written, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (m_folder.empty()) {
        return fail("ingen mapp för registerfilerna är känd (ange " + std::string(kRegistryDirVariable) + ")");
    }
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    if (ec) {
        return fail("kan inte skapa " + PathToUtf8(m_folder) + ": " + ec.message());
    }
    // Locks in root order, so two writers of several hives cannot wait for each other.
    std::vector<FileLock> locks;
    for (const RegistryRoot root : roots) {
        std::filesystem::path lockPath = HivePath(root);
        lockPath += PathFromUtf8(kHiveLockExtension);
        std::string lockError;
        std::optional<FileLock> lock = FileLock::Acquire(lockPath, kFileLockTimeout, &lockError);
        if (!lock) {
            return fail(lockError);
        }
        locks.push_back(std::move(*lock));
    }
    std::set<RegistryRoot> damaged;
    for (const RegistryRoot root : roots) {
        switch (Refresh(root, true)) {
        case HiveState::Missing:
        case HiveState::Loaded: break;
        case HiveState::Damaged: damaged.insert(root); break;
        case HiveState::Unreadable: return fail("kan inte läsa " + PathToUtf8(HivePath(root)));
        }
    }
    if (!change(m_trees)) {
        return true;
    }
    // From here on the kept trees are ahead of their files; whatever is not written is loaded
    // again on the next read.
    const auto forgetUnwritten = [&] {
        for (const RegistryRoot root : roots) {
            if (std::find(written.begin(), written.end(), root) == written.end()) {
                m_kept.erase(root);
            }
        }
    };
    std::vector<std::pair<RegistryRoot, std::string>> texts;
    for (const RegistryRoot root : roots) {
        std::string text = MarkedHiveText(WriteRegScript(m_trees, {root}));
        if (text.size() > kMaxRegScriptBytes) {
            forgetUnwritten();
            return fail(std::string(RegistryRootName(root)) + " skulle växa till " +
                        std::to_string(text.size() / kMegabyte) + " MB, mer än de " +
                        std::to_string(kMaxRegScriptMegabytes) + std::string(kTooLargeText));
        }
        texts.emplace_back(root, std::move(text));
    }
    // Every hive is written in full beside its file before any file is replaced, so that a full
    // disk leaves them all as they were; only a failing rename can stop between two hives.
    std::vector<std::filesystem::path> staged;
    const auto discardStaged = [&](std::size_t from) {
        for (std::size_t i = from; i < staged.size(); ++i) {
            std::filesystem::remove(staged[i], ec);
        }
    };
    for (const auto& [root, text] : texts) {
        RemoveStaleTemporaries(root);
        std::filesystem::path path = HivePath(root);
        path += PathFromUtf8(std::string(kAtomicTemporaryInfix) + std::string(kStagedHiveSuffix));
        std::string writeError;
        if (!WriteFileAtomically(path, text, &writeError)) {
            discardStaged(0);
            forgetUnwritten();
            return fail(writeError);
        }
        staged.push_back(std::move(path));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const RegistryRoot root = texts[i].first;
        const std::filesystem::path hive = HivePath(root);
        std::string why;
        if (damaged.count(root) != 0 && !MoveAside(root, &why)) {
            discardStaged(i);
            forgetUnwritten();
            return fail(why);
        }
        // A replaced hive keeps its permissions, as WriteFileAtomically keeps them.
        if (const auto status = std::filesystem::status(hive, ec); !ec && std::filesystem::exists(status)) {
            std::filesystem::permissions(staged[i], status.permissions(), ec);
        }
        std::filesystem::rename(staged[i], hive, ec);
        if (ec) {
            why = "kan inte ersätta " + PathToUtf8(hive) + ": " + ec.message();
            discardStaged(i);
            forgetUnwritten();
            return fail(why);
        }
        written.push_back(root);
        // Still under the lock: no other copy can have replaced it since.
        m_kept[root] = {IdentifyFile(hive), HiveState::Loaded, std::hash<std::string_view>{}(texts[i].second)};
    }
    return true;
}

}  // namespace fyllark::platform
