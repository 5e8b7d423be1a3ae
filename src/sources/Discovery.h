#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "sources/SourceFailure.h"

namespace fyllark::sources {

// The string data of every value named exactly valueName (the name compares with regard to
// case) in the key and all keys below it: depth first, a key's values before its subkeys, in the
// registry's order. Empty data is left out, and so is data equal to earlier data without regard
// to case, so the first spelling met wins. The data is taken as stored (not expanded).
std::vector<std::string> CollectRegistryValues(const platform::Registry& registry, platform::RegistryRoot root,
                                               std::string_view keyPath, std::string_view valueName);

// The parts of a "USER" value between its ";", empty parts included.
std::vector<std::string> SplitUserDirectories(std::string_view value);

// What reading a configuration file gave: the directory it names ("" for none), or why it could
// not be read.
struct ConfigRead {
    std::string directory;
    std::optional<SourceFailure> failure;
};

// The template directory a user configuration file names: after the first "RDS_DEF" of a line
// and the one character after it, without double quotes and ")", "\\" made "\", trimmed; the
// last such line wins. "" when the file is missing or names none.
ConfigRead ReadRdsDef(const std::string& localPath);
// The same rule on one line of text.
std::string RdsDefFromLine(std::string_view line);

// The directory of the project configuration file's text: the first "RDS_DEF" (after double
// quotes are removed and "\\" made "\"), the text after it trimmed, up to its first CR LF, less
// the last character. "" when there is no RDS_DEF, no CR LF after it, or fewer than two
// characters before that.
std::string ProjectRdsDefFromText(std::string_view text);
// The whole file through ProjectRdsDefFromText. "" when it is missing.
ConfigRead ReadProjectRdsDef(const std::string& localPath);

// The first "%SYSTEMDRIVE%" and then the first "%KRETSDOK_USER%" (found without regard to case)
// replaced by the variable's value ("" when unset).
std::string ExpandProjectVariables(std::string_view directory, const platform::Environment& env);

// The project path up to and including its last "\" ("" when it has none).
std::string ProjectDirectory(std::string_view projectPath);
// The project configuration file: the path upper-cased, every ".PDS" made ".CFG".
std::string ProjectConfigPath(std::string_view projectPath);

// The directory text with "\" after it unless it ends in one.
std::string WithTrailingBackslash(std::string_view directory);

}  // namespace fyllark::sources
