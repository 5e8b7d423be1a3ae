/*
 * Gives a file in the making a name that no other process uses, and clears away such files once
 * their makers are gone. Create takes a lock file and then the file itself under one token, and
 * the ClaimedFile owns both names and the lock's handle until Release. RemoveAbandonedClaims
 * groups a folder's names by token and leaves a group alone while its lock is held elsewhere.
 * RemoveOldFiles knows no locks and goes by name and age alone.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <map>
#include <random>
#include <set>

#include "platform/ClaimedFileSystem.h"
#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

std::string RandomToken()
{
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed =
        (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    // Unique within the process through the counter, between processes through the seed.
    std::mt19937_64 mix(seed + counter++);
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t value = mix();
    std::string token(kClaimTokenLength, '0');
    // Each digit takes the lowest four bits, so 16 digits use up the 64-bit value; one ending in
    // 0x2f gives a token that starts with "f2".
    for (char& digit : token) {
        digit = kHex[value & 0xF];
        value >>= 4;
    }
    return token;
}

bool IsToken(std::string_view text)
{
    return text.size() == kClaimTokenLength && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The token is a copy, but tail points into the parsed name and must not outlive it.
struct ClaimName {
    std::string token;
    std::string_view tail;  // what follows the token
};

// A name of a claim of this prefix: the lock file, the file, or a temporary file beside it.
std::optional<ClaimName> ParseClaimName(std::string_view name, std::string_view prefix)
{
    // With prefix "a-", the name "a-0123456789abcdef.xlsx" gives the token "0123456789abcdef" and
    // the tail ".xlsx".
    if (!name.starts_with(prefix) || name.size() < prefix.size() + kClaimTokenLength) {
        return std::nullopt;
    }
    const std::string_view token = name.substr(prefix.size(), kClaimTokenLength);
    if (!IsToken(token)) {
        return std::nullopt;
    }
    return ClaimName{std::string(token), name.substr(prefix.size() + kClaimTokenLength)};
}

// The claim's file itself, or a temporary file made beside it under its name and more.
bool IsFileOfSuffix(std::string_view tail, std::string_view suffix)
{
    // For the suffix ".xlsx" the tails ".xlsx" and ".xlsx.tmp-1" match, but ".xlsxm" does not. The
    // size is compared first, so the index stays inside the view.
    return tail.starts_with(suffix) && (tail.size() == suffix.size() || tail[suffix.size()] == '.');
}

}  // namespace

std::optional<ClaimedFile> ClaimedFile::Create(const std::filesystem::path& folder, std::string_view prefix,
                                               std::string_view suffix, std::string* error, std::error_code* code,
                                               const std::function<std::string()>& nextToken)
{
    // The limit ends the loop even when nextToken keeps giving a token that is taken.
    constexpr int kAttempts = 100;
    std::error_code why;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string token = nextToken ? nextToken() : RandomToken();
        const std::string stem = std::string(prefix) + token;
        std::filesystem::path lock = folder / PathFromUtf8(stem + std::string(kClaimLockSuffix));
        // The lock comes first, so a sweep that sees the file finds its lock already held.
        const std::intptr_t handle = claims::CreateExclusive(lock, true, why);
        if (handle == claims::kNoHandle) {
            // Only a taken name is worth another token; other errors end the attempts.
            if (why == std::errc::file_exists) {
                continue;
            }
            break;
        }
        std::filesystem::path path = folder / PathFromUtf8(stem + std::string(suffix));
        // Without a lock the call returns 0 for a file already closed, so the result is only
        // compared, and the object keeps the lock's handle.
        if (claims::CreateExclusive(path, false, why) != claims::kNoHandle) {
            return ClaimedFile(std::move(path), std::move(lock), handle);
        }
        // The claim is undone before the next token is tried, with the lock still held while its
        // name goes.
        claims::RemoveName(lock);
        claims::CloseHandle(handle);
        if (why != std::errc::file_exists) {
            break;
        }
    }
    // A nullopt must come with an error, so an empty code is reported as a taken name.
    if (!why) {
        why = std::make_error_code(std::errc::file_exists);
    }
    if (error != nullptr) {
        *error = "cannot make a file beside " + PathToUtf8(folder / PathFromUtf8(std::string(prefix))) + ": " +
                 why.message();
    }
    if (code != nullptr) {
        *code = why;
    }
    return std::nullopt;
}

ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_lock(std::move(other.m_lock)), m_handle(other.m_handle)
{
    // Without this both objects would remove the files and close the handle.
    other.m_handle = kNoHandle;
}

ClaimedFile& ClaimedFile::operator=(ClaimedFile&& other) noexcept
{
    // On self-assignment Release would delete the claim that is to be kept.
    if (this != &other) {
        Release();
        m_path = std::move(other.m_path);
        m_lock = std::move(other.m_lock);
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

ClaimedFile::~ClaimedFile()
{
    Release();
}

void ClaimedFile::Release() noexcept
{
    // A moved-from or already released object owns nothing.
    if (m_handle == kNoHandle) {
        return;
    }
    // The lock goes last: until then no other process takes what is left for abandoned.
    claims::RemoveName(m_path);
    claims::RemoveName(m_lock);
    claims::CloseHandle(m_handle);
    m_handle = kNoHandle;
}

std::size_t RemoveAbandonedClaims(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
                                  std::chrono::system_clock::time_point before)
{
    // An empty path means the current folder, which the iterator would not open under an empty
    // name.
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    std::map<std::string, std::vector<std::filesystem::path>> files;  // of this suffix, by token
    std::set<std::string> locks;
    std::set<std::string> claimed;  // tokens with a file of any suffix
    std::error_code ec;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = PathToUtf8(it->path().filename());
        const std::optional<ClaimName> name = ParseClaimName(entry, prefix);
        if (!name) {
            continue;
        }
        if (name->tail == kClaimLockSuffix) {
            locks.insert(name->token);
            continue;
        }
        // Noted before the suffix is compared, so that the lock of a file with another suffix is
        // not taken for a lone one below.
        claimed.insert(name->token);
        if (IsFileOfSuffix(name->tail, suffix)) {
            files[name->token].push_back(it->path());
        }
    }
    std::size_t removed = 0;
    const auto sweep = [&](const std::string& token, const std::vector<std::filesystem::path>& members) {
        const std::filesystem::path lock =
            where / PathFromUtf8(std::string(prefix) + token + std::string(kClaimLockSuffix));
        std::intptr_t handle = claims::kNoHandle;
        // From here the lock, if there was one to take, stays with this sweep until the members
        // are dealt with.
        if (claims::TakeLock(lock, handle) == claims::LockState::Held) {
            return;
        }
        bool all = true;
        for (const std::filesystem::path& file : members) {
            if (claims::RemoveIfOlder(file, before)) {
                ++removed;
            } else {
                all = false;
            }
        }
        // The lock file goes only after every member has gone; a file that is too new keeps its
        // lock beside it.
        if (all && locks.count(token) != 0 && claims::RemoveIfOlder(lock, before)) {
            ++removed;
        }
        claims::CloseHandle(handle);
    };
    for (const auto& [token, members] : files) {
        sweep(token, members);
    }
    // A process stopped between making its lock file and its file left the lock alone, which names
    // nothing and goes whatever the suffix.
    for (const std::string& token : locks) {
        if (claimed.count(token) == 0) {
            sweep(token, {});
        }
    }
    return removed;
}

std::size_t RemoveOldFiles(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& matches,
                           std::chrono::system_clock::time_point before)
{
    // Names are collected first, because it is unspecified whether a directory iterator notices
    // files removed during the walk.
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (matches(PathToUtf8(it->path().filename()))) {
            found.push_back(it->path());
        }
    }
    std::size_t removed = 0;
    for (const std::filesystem::path& file : found) {
        removed += claims::RemoveIfOlder(file, before) ? 1 : 0;
    }
    return removed;
}

}  // namespace fyllark::platform
