#include "platform/RegistryScope.h"

#include "platform/TextCase.h"

namespace fyllark::platform {

namespace {

// The next non-empty part of a key path from pos on, as SplitKeyPath cuts them; "" at the end.
std::string_view NextPart(std::string_view path, std::size_t& pos)
{
    while (pos < path.size()) {
        std::size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (!part.empty()) {
            return part;
        }
    }
    return {};
}

}  // namespace

bool InScope(const RegistryScope& scope, RegistryRoot root, std::string_view keyPath)
{
    if (scope.root != root) {
        return false;
    }
    // Part by part, without lists: every read of a walk asks this.
    std::size_t wantAt = 0;
    std::size_t haveAt = 0;
    for (std::string_view want = NextPart(scope.keyPath, wantAt); !want.empty();
         want = NextPart(scope.keyPath, wantAt)) {
        if (!EqualsIgnoreCase(want, NextPart(keyPath, haveAt))) {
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
