#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Environment.h"

namespace fyllark::platform {

// Texts are UTF-8 throughout the program; these convert to and from paths without loss on every
// platform (std::filesystem::path::string() would use the ANSI code page on Windows).
std::filesystem::path PathFromUtf8(std::string_view text);
std::string PathToUtf8(const std::filesystem::path& path);

// The folder that holds the running executable; empty when the system does not tell.
std::filesystem::path ProgramFolder();

// Where the program keeps what it writes for the user: on Windows under "LOCALAPPDATA", elsewhere
// $XDG_STATE_HOME/KVIB/Fyllark (~/.local/state/KVIB/Fyllark when that is unset or not an absolute
// path). Empty when no home folder is known.
std::filesystem::path UserStateFolder(const Environment& env);

// The user's configuration folder of the program: on Windows under "APPDATA", elsewhere
// $XDG_CONFIG_HOME/KVIB/Fyllark (~/.config/KVIB/Fyllark). Empty when no home folder is known.
std::filesystem::path UserConfigFolder(const Environment& env);

// Where the program keeps what it can make again (converted templates, LibreOffice's profile): on
// Windows "LOCALAPPDATA"\KVIB\Fyllark\Cache, elsewhere $XDG_CACHE_HOME/fyllark (~/.cache/fyllark).
// Empty when no home folder is known.
std::filesystem::path UserCacheFolder(const Environment& env);

// A path as KRETSDOK's registry values and files give it, as this system names it: unchanged on
// Windows, "\" turned into "/" elsewhere. A drive letter stays as it is (no mapping is guessed),
// so such a path simply does not exist.
std::string WindowsPathToLocal(std::string_view path);

}  // namespace fyllark::platform
