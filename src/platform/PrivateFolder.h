#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fyllark::platform {

// Creates a new folder in parent, named prefix plus a random part, that only the current user
// may enter or list. It is private from the moment it exists (POSIX: mode 0700 by mkdtemp;
// Windows: created with an access list that grants the user alone), so no one else can open it
// in between, and an existing folder is never taken over. nullopt, with the reason in error
// (when given), when no folder could be made.
std::optional<std::filesystem::path> CreatePrivateFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                         std::string* error);

}  // namespace fyllark::platform
