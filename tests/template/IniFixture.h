#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCodec.h"
#include "support/TempDir.h"

namespace fyllark::testing {

// Writes lines (given as UTF-8) as the definition files come: Windows-1252, CR LF after each line.
inline std::string WriteIniFile(const TempDir& dir, std::string_view name, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += platform::Utf8ToCp1252(line);
        bytes += "\r\n";
    }
    return dir.WriteFile(name, bytes).string();
}

}  // namespace fyllark::testing
