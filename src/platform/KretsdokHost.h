#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/RegistryScope.h"
#include "platform/WindowsPaths.h"

namespace fyllark::platform {

// KRETSDOK's registry keys, which the program only reads.
std::vector<RegistryScope> KretsdokRegistryScopes();

// Where KRETSDOK lives as seen from here: the registry that holds its keys, the environment its
// paths are formed from and how its Windows paths are named locally. With a Wine prefix its keys
// are read from the prefix's registry files as well, its environment is completed from the
// prefix and its paths lead into the prefix's drives; without one the program's own registry
// (where a .reg export can be imported) and the process environment are all there is. The
// program's own settings are written to the own registry in every case.
class KretsdokHost {
public:
    KretsdokHost(Registry& own, const Environment& env);
    ~KretsdokHost();
    KretsdokHost(const KretsdokHost&) = delete;
    KretsdokHost& operator=(const KretsdokHost&) = delete;

    Registry& GetRegistry() { return *m_registry; }
    const Environment& GetEnvironment() const { return *m_environment; }
    const WindowsPaths& GetPaths() const { return *m_paths; }
    const std::optional<std::filesystem::path>& WinePrefix() const { return m_prefix; }

private:
    std::optional<std::filesystem::path> m_prefix;
    std::unique_ptr<Registry> m_wineRegistry;
    std::unique_ptr<WindowsPaths> m_paths;
    std::unique_ptr<Environment> m_wineEnvironment;
    std::unique_ptr<Registry> m_overlay;
    Registry* m_registry = nullptr;
    const Environment* m_environment = nullptr;
};

}  // namespace fyllark::platform
