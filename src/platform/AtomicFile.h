#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fyllark::platform {

// Temporary files of WriteFileAtomically are named after their target plus this and a random
// part, so a writer that was killed half-way leaves nothing that could pass for the target.
inline constexpr std::string_view kAtomicTemporaryInfix = ".tmp-";

// Creates or replaces the file with exactly these bytes so that a reader, and a crash at any
// moment, sees either the earlier file or the whole new one: the bytes go to a temporary file in
// the same folder, are flushed to the disk, and the temporary file is renamed over the target;
// then the folder itself is flushed. A replaced file keeps its permissions. False, with the
// reason in error and the system's error in code (each when given), when anything fails; the target is
// then as it was.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                         std::error_code* code = nullptr);

// Hands a file's bytes to the writer piece by piece, in order; false when a piece could not be written,
// and nothing more should be handed on.
using AtomicFilePieces = std::function<bool(std::string_view piece)>;

// WriteFileAtomically for a file too large to hold whole: produce hands the bytes to the writer it is
// given as they are made. When produce returns false (or throws), or a piece cannot be written, the
// temporary file is removed and the target is as it was; the result is false, with the system's error when
// writing failed and an empty code when produce gave up of its own accord.
bool WriteFileAtomicallyInPieces(const std::filesystem::path& target,
                                 const std::function<bool(const AtomicFilePieces& write)>& produce, std::string* error,
                                 std::error_code* code = nullptr);

// A file being made under a name of its own beside the file it will become: prefix, a token of
// kClaimTokenLength lowercase hex digits, suffix. While the object lives, a lock file (prefix, token,
// kClaimLockSuffix) is held locked, which tells other processes that the file is in use; the system
// drops the lock when the process ends, however it ends.
inline constexpr std::size_t kClaimTokenLength = 16;
inline constexpr std::string_view kClaimLockSuffix = "-lock";

class ClaimedFile {
public:
    // Makes the lock file and then the file, empty, each created exclusively: a name that is taken in
    // any form (a file, a link, a folder) is never used, opened or followed, and another token is tried.
    // nextToken gives the tokens to try (random ones when empty). nullopt, with the reason in error and
    // the system's error in code, when no name could be made.
    static std::optional<ClaimedFile> Create(const std::filesystem::path& folder, std::string_view prefix,
                                             std::string_view suffix, std::string* error,
                                             std::error_code* code = nullptr,
                                             const std::function<std::string()>& nextToken = {});

    ClaimedFile(ClaimedFile&& other) noexcept;
    ClaimedFile& operator=(ClaimedFile&& other) noexcept;
    ClaimedFile(const ClaimedFile&) = delete;
    ClaimedFile& operator=(const ClaimedFile&) = delete;
    // Removes whatever is left under the file's name (nothing once it was moved into place, never
    // following a link) and the lock file.
    ~ClaimedFile();

    const std::filesystem::path& Path() const { return m_path; }

private:
    ClaimedFile(std::filesystem::path path, std::filesystem::path lock, std::intptr_t handle)
        : m_path(std::move(path)), m_lock(std::move(lock)), m_handle(handle)
    {
    }
    void Release() noexcept;

    static constexpr std::intptr_t kNoHandle = -1;
    std::filesystem::path m_path;
    std::filesystem::path m_lock;
    std::intptr_t m_handle = kNoHandle;  // the lock file's descriptor, or its Windows HANDLE
};

// Removes from folder what claims of this prefix and suffix left behind whose process no longer holds
// them (it was killed, or the machine stopped): the file, the temporary files made beside it (its name
// and a "." and more) and the lock file, when the lock is not held and each was last changed before
// `before`. A claim in use is never touched, nor a file changed
// since `before`; links are removed themselves, never followed, and folders are left alone. Returns
// how many files were removed.
std::size_t RemoveAbandonedClaims(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                                  std::chrono::system_clock::time_point before);

// Removes the files of folder whose names match and that were last changed before `before`: for names
// no lock speaks for, such as those earlier versions gave their partial files. Links are removed
// themselves, folders are left alone. Returns how many files were removed.
std::size_t RemoveOldFiles(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& matches,
                           std::chrono::system_clock::time_point before);

}  // namespace fyllark::platform
