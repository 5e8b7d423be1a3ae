#include "platform/SystemRegistry.h"

#ifdef _WIN32
#include "platform/win/WinRegistry.h"
#else
#include "platform/FileRegistry.h"
#endif

namespace fyllark::platform {

std::unique_ptr<Registry> CreateSystemRegistry([[maybe_unused]] const Environment& env)
{
#ifdef _WIN32
    return std::make_unique<WinRegistry>();
#else
    return std::make_unique<FileRegistry>(DefaultRegistryFolder(env));
#endif
}

}  // namespace fyllark::platform
