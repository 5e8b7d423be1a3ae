#include "platform/FileRegistry.h"

#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/RegFile.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kRegistrySubfolder = "registry";
// A hive this program wrote says so on its second line and ends with the trailer, so that a file
// cut short anywhere, even at the end of a line, is seen as damaged. Hives without the mark
// (an export copied in by hand) are taken as they are.
constexpr std::string_view kHiveMark = "; Registry hive of Fyllark. Whole only when it ends with the line below.";
constexpr std::string_view kHiveTrailer = "; End of hive.";
constexpr std::string_view kCrLf = "\r\n";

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
        return "The registry file " + name + " is damaged (" + detail +
               "); its values read as empty. It is never overwritten: it is moved aside before a value is written.";
    case Kind::MovedAside:
        return "The damaged registry file " + name + " was moved to " + PathToUtf8(movedTo) +
               "; a fresh one was started.";
    case Kind::Unreadable:
        return "The registry file " + name + " cannot be read (" + detail +
               "); its values read as empty and nothing is written to it.";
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

FileRegistry::HiveState FileRegistry::LoadHive(RegistryRoot root, MemoryRegistry& into) const
{
    const std::filesystem::path path = HivePath(root);
    std::error_code ec;
    if (m_folder.empty() || (!std::filesystem::exists(path, ec) && !ec)) {
        return HiveState::Missing;
    }
    std::string readError;
    const std::optional<std::string> bytes = ReadRegFileBytes(path, &readError);
    if (!bytes) {
        if (!std::filesystem::exists(path, ec) && !ec) {
            return HiveState::Missing;  // removed since we looked
        }
        Tell({HiveNotice::Kind::Unreadable, root, path, {}, readError});
        return HiveState::Unreadable;
    }
    if (IsCutShort(*bytes)) {
        Tell({HiveNotice::Kind::Damaged, root, path, {}, "cut short: its last line is missing"});
        return HiveState::Damaged;
    }
    RegParseResult parsed = ParseRegScript(*bytes);
    if (!parsed.error) {
        for (const RegOperation& op : parsed.script.operations) {
            if (op.root != root) {
                parsed.error = RegFileError{op.line, "a key of " + std::string(RegistryRootName(op.root)) +
                                                         " in the file of " + std::string(RegistryRootName(root))};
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

MemoryRegistry FileRegistry::LoadForReading(RegistryRoot root) const
{
    // A hive that is missing, damaged or unreadable gives an empty tree: every read its default.
    MemoryRegistry tree;
    LoadHive(root, tree);
    return tree;
}

std::optional<RegistryValue> FileRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const
{
    return LoadForReading(root).ReadValue(root, keyPath, valueName);
}

bool FileRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) const
{
    return LoadForReading(root).KeyExists(root, keyPath);
}

std::vector<RegistryValue> FileRegistry::EnumerateValues(RegistryRoot root, std::string_view keyPath) const
{
    return LoadForReading(root).EnumerateValues(root, keyPath);
}

std::vector<std::string> FileRegistry::EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const
{
    return LoadForReading(root).EnumerateSubkeys(root, keyPath);
}

bool FileRegistry::WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                               std::string_view value)
{
    if (root == RegistryRoot::LocalMachine || HoldsLineBreak(keyPath) || HoldsLineBreak(valueName)) {
        return false;
    }
    return Modify(
        {root},
        [&](MemoryRegistry& tree) {
            if (const auto existing = tree.ReadValue(root, keyPath, valueName);
                existing && existing->type == RegistryType::String && existing->text == value) {
                return false;
            }
            tree.WriteString(root, keyPath, valueName, value);
            return true;
        },
        nullptr);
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
    return Modify(
        {root},
        [&](MemoryRegistry& tree) {
            if (!tree.ReadValue(root, keyPath, valueName)) {
                return false;
            }
            tree.DeleteValue(root, keyPath, valueName);
            return true;
        },
        nullptr);
}

bool FileRegistry::ImportRegScript(std::string_view scriptBytes, std::string* error)
{
    const RegParseResult parsed = ParseRegScript(scriptBytes);
    if (parsed.error) {
        if (error != nullptr) {
            *error = DescribeRegFileError(*parsed.error);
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
    return Modify(
        roots,
        [&](MemoryRegistry& tree) {
            ApplyRegScript(parsed.script, tree);
            return true;
        },
        error);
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
            *error = "cannot move the damaged " + PathToUtf8(hive) + " aside: " + ec.message();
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
                          std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (m_folder.empty()) {
        return fail("no folder for the registry files is known (set " + std::string(kRegistryDirVariable) + ")");
    }
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    if (ec) {
        return fail("cannot create " + PathToUtf8(m_folder) + ": " + ec.message());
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
    MemoryRegistry tree;
    std::set<RegistryRoot> damaged;
    for (const RegistryRoot root : roots) {
        switch (LoadHive(root, tree)) {
        case HiveState::Missing:
        case HiveState::Loaded: break;
        case HiveState::Damaged: damaged.insert(root); break;
        case HiveState::Unreadable: return fail("cannot read " + PathToUtf8(HivePath(root)));
        }
    }
    if (!change(tree)) {
        return true;
    }
    for (const RegistryRoot root : roots) {
        if (damaged.count(root) != 0 && !MoveAside(root, error)) {
            return false;
        }
        RemoveStaleTemporaries(root);
        std::string writeError;
        if (!WriteFileAtomically(HivePath(root), MarkedHiveText(WriteRegScript(tree, {root})), &writeError)) {
            return fail(writeError);
        }
    }
    return true;
}

}  // namespace fyllark::platform
