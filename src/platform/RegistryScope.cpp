#include "platform/RegistryScope.h"

#include "platform/MemoryRegistry.h"
#include "platform/TextCase.h"

namespace fyllark::platform {

bool InScope(const RegistryScope& scope, RegistryRoot root, std::string_view keyPath)
{
    if (scope.root != root) {
        return false;
    }
    const std::vector<std::string_view> want = SplitKeyPath(scope.keyPath);
    const std::vector<std::string_view> have = SplitKeyPath(keyPath);
    if (have.size() < want.size()) {
        return false;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!EqualsIgnoreCase(want[i], have[i])) {
            return false;
        }
    }
    return true;
}

bool InAnyScope(const std::vector<RegistryScope>& scopes, RegistryRoot root, std::string_view keyPath)
{
    for (const RegistryScope& scope : scopes) {
        if (InScope(scope, root, keyPath)) {
            return true;
        }
    }
    return false;
}

}  // namespace fyllark::platform
