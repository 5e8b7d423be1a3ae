/*
 * Chooses the registry implementation at compile time, so one build holds one kind. Outside
 * Windows both functions take the folder from DefaultRegistryFolder with the given env, which
 * keeps the description in step with the store.
 */
#include "platform/SystemRegistry.h"

#ifdef _WIN32
#include "platform/win/WinRegistry.h"
#else
#include "platform/FileRegistry.h"
#include "platform/Paths.h"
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

std::string DescribeSystemRegistry([[maybe_unused]] const Environment& env)
{
#ifdef _WIN32
    return "the Windows registry";
#else
    return PathToUtf8(DefaultRegistryFolder(env));
#endif
}

}  // namespace fyllark::platform
