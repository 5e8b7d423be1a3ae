#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Environment.h"
#include "platform/FileIdentity.h"
#include "platform/MemoryRegistry.h"
#include "platform/Registry.h"

namespace fyllark::platform {

// Names the folder of the hive files; tests and portable set-ups set it.
inline constexpr std::string_view kRegistryDirVariable = "FYLLARK_REGISTRY_DIR";
inline constexpr std::string_view kHiveExtension = ".reg";
inline constexpr std::string_view kHiveLockExtension = ".lock";
// A hive that cannot be parsed is renamed to its name plus this and the local time.
inline constexpr std::string_view kDamagedHiveInfix = ".damaged-";

// Something about a hive file that the user has to hear of.
struct HiveNotice {
    enum class Kind {
        Damaged,     // cannot be parsed, or is too large to be: its values read as empty
        MovedAside,  // a damaged hive was renamed before a fresh one was written
        Unreadable,  // cannot be read at all: its values read as empty, nothing is written to it
    };
    Kind kind = Kind::Damaged;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::filesystem::path hive;
    std::filesystem::path movedTo;  // MovedAside only
    std::string detail;             // why it cannot be read

    // One Swedish sentence, for the terminal and the window.
    std::string Describe() const;
};

// $FYLLARK_REGISTRY_DIR when set, else the "registry" folder of the user's configuration folder.
// Empty when neither is known.
std::filesystem::path DefaultRegistryFolder(const Environment& env);

// The registry as one file per root in the folder ("HKEY_CURRENT_USER.reg" and so on), each a
// version 5.00 registry script. A hive is parsed once and kept while its file stays the same file
// of the same size and times, so a read only asks the system whether it changed; every write
// checks the file's bytes under a lock, loads it again if another copy changed it, and replaces it
// atomically, so two running copies lose nothing and a crash never leaves half a file. A hive
// the reader would refuse (too large, too deep) is never written. The program never writes
// HKEY_LOCAL_MACHINE; only ImportRegScript does. One object is for one thread at a time.
class FileRegistry final : public Registry {
public:
    using NoticeSink = std::function<void(const HiveNotice&)>;

    // Notices go to the sink as they arise, each kind once per hive, and stay in HiveNotices().
    explicit FileRegistry(std::filesystem::path folder, NoticeSink sink = PrintNotice);

    std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                           std::string_view valueName) const override;
    // False for HKEY_LOCAL_MACHINE, for names that hold a line break (a hive cannot hold them),
    // for a key nested deeper than a hive may be, and when the hive would grow too large.
    bool WriteString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                     std::string_view value) override;
    // False for HKEY_LOCAL_MACHINE.
    bool DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) override;
    bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<RegistryValue> EnumerateValues(RegistryRoot root, std::string_view keyPath) const override;
    std::vector<std::string> EnumerateSubkeys(RegistryRoot root, std::string_view keyPath) const override;
    // Holds the locks of every hive the script touches while it reads, changes and replaces them.
    // Every hive is written out in full before any is replaced, so a full disk changes none; the
    // error ends by saying what was imported.
    bool ImportRegScript(std::string_view scriptBytes, std::string* error) override;

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path HivePath(RegistryRoot root) const;
    const std::vector<HiveNotice>& HiveNotices() const { return m_notices; }
    std::vector<std::string> Notices() const override;

    // Writes the notice to stderr.
    static void PrintNotice(const HiveNotice& notice);

private:
    enum class HiveState {
        Missing,
        Loaded,
        Damaged,
        Unreadable,
    };

    // What is kept of a hive: the tree in m_trees, and what the file was when it was loaded.
    struct KeptHive {
        std::optional<FileIdentity> identity;  // nullopt: nothing kept
        HiveState state = HiveState::Missing;
        std::size_t digest = 0;  // of the file's bytes
    };

    // Brings the kept tree of the root up to its file. checkBytes also compares the file's bytes
    // with those kept, for a writer that must not miss a change, however the file was replaced.
    HiveState Refresh(RegistryRoot root, bool checkBytes) const;
    HiveState Parse(RegistryRoot root, std::string_view bytes, MemoryRegistry& into) const;
    const MemoryRegistry& Current(RegistryRoot root) const;
    // Locks the hives, brings them up to their files, runs the change and writes back the hives
    // when it reports a change. A damaged hive is moved aside first; an unreadable one fails the
    // whole change. written receives the roots whose files were replaced.
    bool Modify(const std::set<RegistryRoot>& roots, const std::function<bool(MemoryRegistry&)>& change,
                std::vector<RegistryRoot>& written, std::string* error);
    bool MoveAside(RegistryRoot root, std::string* error);
    void RemoveStaleTemporaries(RegistryRoot root) const;
    void Tell(HiveNotice notice) const;

    std::filesystem::path m_folder;
    NoticeSink m_sink;
    mutable std::vector<HiveNotice> m_notices;
    mutable std::set<std::pair<RegistryRoot, HiveNotice::Kind>> m_told;
    mutable MemoryRegistry m_trees;
    mutable std::map<RegistryRoot, KeptHive> m_kept;
};

}  // namespace fyllark::platform
