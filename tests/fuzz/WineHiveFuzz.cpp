// A Wine prefix's registry files in any bytes. Every name and text read must be valid UTF-8 (the
// window and the terminal show them, and paths are made of them), and a parse limited to one key
// must give exactly what the whole parse holds below that key: the program reads only KRETSDOK's
// keys, so a difference would mean it sees another registry than Wine does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"
#include "platform/RegistryScope.h"
#include "platform/TextCodec.h"
#include "platform/WineRegistry.h"

namespace {

using namespace fyllark::platform;
using fyllark::fuzz::Check;

constexpr RegistryRoot kRoot = RegistryRoot::LocalMachine;

// Every key of the tree (its full path) with its values written out, walked without recursion.
std::vector<std::pair<std::string, std::string>> Keys(const RegistryKey& root)
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::pair<std::string, const RegistryKey*>> pending{{"", &root}};
    while (!pending.empty()) {
        auto [path, key] = std::move(pending.back());
        pending.pop_back();
        std::string values;
        for (const RegistryValue& value : key->Values()) {
            Check(IsValidUtf8(value.name), "a value name is not UTF-8", path + " / " + value.name);
            Check(IsValidUtf8(value.text), "a text is not UTF-8", path + " / " + value.name);
            for (const std::string& s : value.strings) {
                Check(IsValidUtf8(s), "a text of a list is not UTF-8", path);
            }
            values += value.name + "\n" + std::to_string(value.rawType) + "\n" + RegistryValueData(value) + "\n";
        }
        keys.emplace_back(path, std::move(values));
        for (const auto& [name, sub] : key->SubkeysInOrder()) {
            Check(IsValidUtf8(sub->name), "a key name is not UTF-8", path + "\\" + sub->name);
            pending.emplace_back(path.empty() ? sub->name : path + "\\" + sub->name, sub.get());
        }
    }
    return keys;
}

// The first key line's path, cut to its first parts: a scope the input itself names, so the
// limited parse keeps something often enough to compare.
std::string ScopeOf(std::string_view bytes)
{
    const std::size_t open = bytes.find("\n[");
    if (open == std::string_view::npos) {
        return "Software";
    }
    const std::size_t close = bytes.find(']', open);
    std::string path(bytes.substr(open + 2, close == std::string_view::npos ? 40 : close - open - 2));
    std::string scope;
    int parts = 0;
    for (const std::string_view part : SplitKeyPath(path)) {
        if (part.empty() || ++parts > 2) {
            break;
        }
        scope += (scope.empty() ? "" : "\\") + std::string(part);
    }
    // Escapes are read by the parser; a scope of the raw text is compared all the same.
    return scope;
}

// A key takes the spelling of the line that makes it, and the keys at and above the scope can be
// made by a line outside it, which only the whole parse reads: "[Software\\Other]" before
// "[SOFTWARE\\Wow6432Node\\KRETSDOK]" names the whole parse's key "Software" and the limited
// parse's "SOFTWARE". Key names are compared without regard to case, so those parts are compared
// in the scope's own spelling; every part below the scope must match exactly.
std::string InScopeSpelling(const RegistryScope& scope, const std::string& path)
{
    const std::vector<std::string_view> scopeParts = SplitKeyPath(scope.keyPath);
    const std::vector<std::string_view> parts = SplitKeyPath(path);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : "\\") + std::string(i < scopeParts.size() ? scopeParts[i] : parts[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fyllark::fuzz::AsText(data, size);
    MemoryRegistry whole;
    const WineHiveParse all = ParseWineHive(bytes, kRoot, {}, whole);
    const std::vector<std::pair<std::string, std::string>> wholeKeys = Keys(whole.Root(kRoot));

    const RegistryScope scope{kRoot, ScopeOf(bytes)};
    MemoryRegistry limited;
    const WineHiveParse part = ParseWineHive(bytes, kRoot, {scope}, limited);
    Check(part.valid == all.valid && part.damage == all.damage && part.arch == all.arch,
          "a limited parse judges the file otherwise", all.damage + " / " + part.damage);

    std::vector<std::pair<std::string, std::string>> inScope;
    for (const auto& key : wholeKeys) {
        if (InScope(scope, kRoot, key.first)) {
            inScope.emplace_back(InScopeSpelling(scope, key.first), key.second);
        }
    }
    std::vector<std::pair<std::string, std::string>> limitedKeys;
    for (auto& key : Keys(limited.Root(kRoot))) {
        if (InScope(scope, kRoot, key.first)) {
            limitedKeys.emplace_back(InScopeSpelling(scope, key.first), std::move(key.second));
        } else {
            Check(key.second.empty(), "a key outside the scope holds values", key.first);
        }
    }
    Check(limitedKeys == inScope, "a limited parse differs from that part of the whole parse", scope.keyPath);
    return 0;
}
