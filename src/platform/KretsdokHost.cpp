/*
 * Settles in the constructor which registry, environment and path naming the getters hand out: the
 * caller's own registry and environment, or objects layered over a Wine prefix. The raw pointers
 * may refer to the caller's arguments, so those must outlive the host.
 */
#include "platform/KretsdokHost.h"

#include "platform/OverlayRegistry.h"
#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"

namespace fyllark::platform {

namespace {

constexpr std::string_view kMachineKey = "Software\\KRETSDOK";
constexpr std::string_view kUserKey = "Software\\kretsdok";

}  // namespace

std::vector<RegistryScope> KretsdokRegistryScopes()
{
    return {{RegistryRoot::LocalMachine, std::string(kMachineKey)}, {RegistryRoot::CurrentUser, std::string(kUserKey)}};
}

KretsdokHost::KretsdokHost(Registry& own, const Environment& env)
    : m_prefix(FindWinePrefix(env)), m_registry(&own), m_environment(&env)
{
    if (!m_prefix) {
        m_paths = std::make_unique<PlainWindowsPaths>();
        return;
    }
    // The overlay further down gets only the KRETSDOK scopes, so the environment keys added here
    // do not show through GetRegistry from the prefix.
    std::vector<RegistryScope> read = KretsdokRegistryScopes();
    // The prefix's own environment, for WinePrefixEnvironment.
    for (RegistryScope& key : WinePrefixEnvironmentKeys()) {
        read.push_back(std::move(key));
    }
    // Each object is built from earlier ones, and the members are declared in this order, so
    // destruction runs from the overlay backwards.
    m_wineRegistry = std::make_unique<WineRegistry>(*m_prefix, std::move(read));
    m_paths = std::make_unique<WinePrefixPaths>(*m_prefix);
    m_wineEnvironment = std::make_unique<WinePrefixEnvironment>(env, *m_wineRegistry, *m_paths);
    m_overlay = std::make_unique<OverlayRegistry>(own, *m_wineRegistry, KretsdokRegistryScopes());
    m_registry = m_overlay.get();
    m_environment = m_wineEnvironment.get();
}

KretsdokHost::~KretsdokHost() = default;

}  // namespace fyllark::platform
