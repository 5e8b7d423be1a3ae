#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MemoryRegistry.h"
#include "platform/Registry.h"

namespace fyllark::platform {

// The first lines of the two formats Windows' registry editor writes.
inline constexpr std::string_view kRegedit4Header = "REGEDIT4";
inline constexpr std::string_view kRegedit5Header = "Windows Registry Editor Version 5.00";

// A script larger than this is refused instead of being read into memory.
inline constexpr std::size_t kMaxRegScriptMegabytes = 64;
inline constexpr std::size_t kMaxRegScriptBytes = kMaxRegScriptMegabytes * 1024 * 1024;

// Windows nests keys at most this deep; deeper ones in a script are refused, as the trees that
// hold them are walked recursively.
inline constexpr std::size_t kMaxRegKeyDepth = 512;

enum class RegFileFormat {
    Regedit4,  // 8-bit text; hex(2) and hex(7) data are 8-bit
    Version5,  // Unicode text; hex(2) and hex(7) data are UTF-16LE
};

enum class RegOperationKind {
    CreateKey,    // [key]
    DeleteKey,    // [-key], with everything below it
    SetValue,     // "name"=data
    DeleteValue,  // "name"=-
};

struct RegOperation {
    RegOperationKind kind = RegOperationKind::CreateKey;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string keyPath;  // below the root, parts joined by "\"; "" is the root itself
    RegistryValue value;  // SetValue: the value; DeleteValue: only its name
    int line = 0;         // where the operation starts in the script
};

struct RegScript {
    RegFileFormat format = RegFileFormat::Version5;
    std::vector<RegOperation> operations;
};

struct RegFileError {
    int line = 0;  // 1-based; 0 when the error concerns the file as a whole
    std::string message;
};

// A value from its type number and its data as the registry holds them: texts in UTF-16LE with
// their terminating NULs, numbers little-endian. Numbers of the wrong size become Other.
RegistryValue RegistryValueFromData(std::string name, std::uint32_t rawType, std::string_view data);
// The data of a value as the registry holds it; the reverse of RegistryValueFromData.
std::string RegistryValueData(const RegistryValue& value);

// "rad 12: en sträng utan avslutande citattecken", or only the message for line 0. The messages are
// Swedish: they reach the window as well as the terminal.
std::string DescribeRegFileError(const RegFileError& error);

// How a failed import is told: the reason, then what was imported. "rad 5: ... . Inget
// importerades." when nothing was; otherwise the roots that were, and those left as they were.
std::string DescribeImportFailure(std::string_view reason, const std::vector<RegistryRoot>& imported = {},
                                  const std::vector<RegistryRoot>& left = {});

struct RegParseResult {
    RegScript script;  // complete only when error is empty
    std::optional<RegFileError> error;
};

// Parses a script in either format and any of the encodings the registry editor and text
// editors give it: UTF-16LE with or without byte-order mark, UTF-8 with or without one, or
// Windows-1252. The first error stops the parse.
RegParseResult ParseRegScript(std::string_view bytes);

// Applies the operations in order. Deleting what is not there is no error.
void ApplyRegScript(const RegScript& script, MemoryRegistry& registry);

// Every key of the given roots (every root when the list is empty) as a version 5.00 script in
// UTF-8 with CR LF line ends; subkeys in case-insensitive name order, values in stored order.
// What this writes, ParseRegScript reads back to the same tree.
std::string WriteRegScript(const MemoryRegistry& registry, const std::vector<RegistryRoot>& roots = {});

// The bytes of a script file, at most kMaxRegScriptBytes of them. nullopt, with the reason alone
// ("filen finns inte") in error (when given), when the file cannot be read or is larger.
std::optional<std::string> ReadRegFileBytes(const std::filesystem::path& path, std::string* error);

// Reads the file and imports it into the registry as a whole. A file that cannot be read is
// told as a failed import (DescribeImportFailure).
bool ImportRegFile(Registry& registry, const std::filesystem::path& path, std::string* error);

}  // namespace fyllark::platform
