#ifdef _WIN32

#include <vector>

#include <windows.h>

#include "platform/Paths.h"

namespace fyllark::platform {

namespace {

// %variable%\KVIB\Fyllark, or empty when the variable is not set.
std::filesystem::path KnownFolder(const Environment& env, std::string_view variable)
{
    const auto value = env.Get(variable);
    if (!value || value->empty()) {
        return {};
    }
    return PathFromUtf8(*value) / L"KVIB" / L"Fyllark";
}

}  // namespace

std::filesystem::path ProgramFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // A full buffer means the name was cut short.
        if (n < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path UserStateFolder(const Environment& env)
{
    return KnownFolder(env, "LOCALAPPDATA");
}

std::filesystem::path UserConfigFolder(const Environment& env)
{
    return KnownFolder(env, "APPDATA");
}

std::filesystem::path UserCacheFolder(const Environment& env)
{
    const std::filesystem::path folder = KnownFolder(env, "LOCALAPPDATA");
    return folder.empty() ? folder : folder / L"Cache";
}

}  // namespace fyllark::platform

#endif  // _WIN32
