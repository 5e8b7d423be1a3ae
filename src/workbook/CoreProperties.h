#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"

namespace fyllark::workbook {

// docProps/core.xml as a spreadsheet program leaves it when it saves a changed workbook: dcterms:modified
// set to `modified` and cp:lastModifiedBy to `user` (left as it is when user is empty), each element made
// when missing; everything else kept. nullopt when the part cannot be read as core properties, so that it
// stays as it was.
std::optional<std::string> UpdateCoreProperties(std::string_view coreXml, std::string_view user,
                                                std::chrono::system_clock::time_point modified);

// "2026-12-18T19:23:05Z": the W3CDTF form of the properties, in UTC to the second.
std::string W3cdtfUtc(std::chrono::system_clock::time_point time);

// The name the user logged in with: USER, else USERNAME (Windows); "" when neither is set.
std::string LoginName(const platform::Environment& env);

}  // namespace fyllark::workbook
