#pragma once

#include <memory>

#include "platform/Environment.h"
#include "platform/Registry.h"

namespace fyllark::platform {

// The registry of this system: the Win32 registry on Windows, the hive files of
// DefaultRegistryFolder elsewhere (their notices go to stderr).
std::unique_ptr<Registry> CreateSystemRegistry(const Environment& env);

}  // namespace fyllark::platform
