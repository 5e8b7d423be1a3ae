#pragma once

#include <memory>
#include <string>

#include "platform/Environment.h"
#include "platform/Registry.h"

namespace fyllark::platform {

// The registry of this system: the Win32 registry on Windows, the hive files of
// DefaultRegistryFolder elsewhere (their notices go to stderr).
std::unique_ptr<Registry> CreateSystemRegistry(const Environment& env);

// Where that registry lives, as the user is told: "the Windows registry", or the folder of the
// hive files (UTF-8).
std::string DescribeSystemRegistry(const Environment& env);

}  // namespace fyllark::platform
