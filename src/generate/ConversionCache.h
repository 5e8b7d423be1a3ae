#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fyllark::generate {

// How many converted templates the cache keeps; the ones used least recently go first.
inline constexpr std::size_t kKeptConvertedTemplates = 16;

// The user's cache of what LibreOffice made from the templates, and LibreOffice's profile, both made
// once and used again: a template converted before opens without LibreOffice, and LibreOffice starts
// from a profile it made before instead of making one each time. It holds converted templates only,
// never anything of a generated document. Several processes may use it at once: a converted file is
// written under a name of its own and renamed into place, and the profile is used under a lock.
class ConversionCache {
public:
    explicit ConversionCache(std::filesystem::path folder, std::size_t keep = kKeptConvertedTemplates);

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path ProfileFolder() const { return m_folder / "profile"; }
    // Held locked while LibreOffice runs with the profile.
    std::filesystem::path ProfileLock() const { return m_folder / "profile.lock"; }

    // What names a file's content: a SHA-256 of its bytes.
    static std::string KeyOf(std::string_view bytes);

    // The converted file kept for the content key, marked as just used; nullopt when there is none.
    std::optional<std::filesystem::path> Find(std::string_view key, std::string_view extension) const;
    // Keeps a copy of converted for the key, whole or not at all, then drops the least recently used
    // ones past the bound. False when it could not be kept; the cache is as it was then.
    bool Keep(std::string_view key, std::string_view extension, const std::filesystem::path& converted) const;

    // Makes the cache folder, private to the user; false when it cannot be made.
    bool MakeFolder() const;

private:
    std::filesystem::path TemplatesFolder() const { return m_folder / "templates"; }
    void Prune() const;

    std::filesystem::path m_folder;
    std::size_t m_keep;
};

}  // namespace fyllark::generate
