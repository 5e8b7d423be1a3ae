#pragma once

#include <cstdint>
#include <string>

#include "platform/Launcher.h"

namespace fyllark::platform {

// The Windows errors an open through the shell ends with that say more than "failed".
inline constexpr std::uint32_t kShellFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kShellPathNotFound = 3;      // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kShellNoAssociation = 1155;  // ERROR_NO_ASSOCIATION
inline constexpr std::uint32_t kShellNoAssocCode = 31;      // SE_ERR_NOASSOC, the older form of it
// ERROR_BAD_EXE_FORMAT: with no program registered for its type the file was tried as a program
// itself (Wine's shell does so), which it is not.
inline constexpr std::uint32_t kShellNotAProgram = 193;

// What an open through the shell came to: 0 is opened; a missing file or folder, and no program
// registered, are told as such; any other error is a failure carrying its number.
LaunchResult JudgeShellOpen(std::uint32_t error);

#ifdef _WIN32
// Opens a file or a link as Windows does on a double click: the shell's "open" verb, with the
// program registered for the file's type or the link's scheme, in a normally shown window. Does
// not wait for that program. No dialog of Windows' own is shown; what went wrong is returned.
LaunchResult ShellOpen(const std::string& pathOrUrl);
#endif

}  // namespace fyllark::platform
