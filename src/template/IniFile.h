#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fyllark::templates {

// Limits of the profile reader the definition files were written for. Counted in characters
// (code points of the decoded text), not in UTF-8 bytes, so a Swedish letter counts once as it
// does in the 8-bit file.
// A section read stops before the entry that would pass the limit, counting one separator after
// each entry; that entry is left out whole rather than returned cut.
inline constexpr std::size_t kIniSectionLimit = 8190;
inline constexpr std::size_t kIniValueLimit = 2046;
// Files larger than this are not INI files we can use; they read as missing, so a huge or hostile
// file costs bounded memory.
inline constexpr std::size_t kIniMaxFileBytes = std::size_t{4} * 1024 * 1024;

// Entries of a section in file order, each "key=value" without the spaces around key and value
// (a line without "=" comes back trimmed but otherwise unchanged). Section names match without
// regard to case; the first of duplicate sections wins. Blank lines and ";" comment lines are no
// entries. Empty when the file, the section or its entries are missing. Never reports an error.
std::vector<std::string> ReadIniSection(std::string_view section, const std::string& path);

// The value of a key, trimmed and cut to kIniValueLimit characters. The first of duplicate keys
// wins. Empty when the file, the section or the key is missing, or the value is empty.
std::string ReadIniKey(std::string_view section, std::string_view key, const std::string& path);

}  // namespace fyllark::templates
