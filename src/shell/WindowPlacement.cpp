#include "shell/WindowPlacement.h"

#include "shell/SettingKeys.h"

namespace fyllark::shell {

std::string PlacementSection(std::string_view windowName)
{
    return std::string(windowName.substr(windowName.size() < 3 ? windowName.size() : 3));
}

WindowPlacement RestoreWindowPlacement(const SettingsStore& store, std::string_view windowName,
                                       std::int32_t minimumHeight, std::int32_t minimumWidth, ScreenSize screen)
{
    const std::string section = PlacementSection(windowName);
    WindowPlacement p;
    p.top = store.ReadNumberSetting(settings::kTop, 0, section);
    p.left = store.ReadNumberSetting(settings::kLeft, 0, section);
    p.height = store.ReadNumberSetting(settings::kHeight, minimumHeight, section);
    p.width = store.ReadNumberSetting(settings::kWidth, minimumWidth, section);
    p.windowState = store.ReadNumberSetting(settings::kWinState, kWindowNormal, section);
    if (p.windowState != kWindowNormal && p.windowState != kWindowMinimised && p.windowState != kWindowMaximised) {
        p.windowState = kWindowNormal;
    }
    // In this order: the minimum wins over a screen that is smaller than it.
    if (p.top < 0) {
        p.top = 0;
    }
    if (p.left < 0) {
        p.left = 0;
    }
    if (p.width > screen.width) {
        p.width = screen.width;
    }
    if (p.width < minimumWidth) {
        p.width = minimumWidth;
    }
    if (p.height > screen.height) {
        p.height = screen.height;
    }
    if (p.height < minimumHeight) {
        p.height = minimumHeight;
    }
    return p;
}

void SaveWindowPlacement(SettingsStore& store, std::string_view windowName, const WindowPlacement& placement)
{
    const std::string section = PlacementSection(windowName);
    store.WriteSetting(settings::kTop, std::to_string(placement.top), section);
    store.WriteSetting(settings::kLeft, std::to_string(placement.left), section);
    store.WriteSetting(settings::kHeight, std::to_string(placement.height), section);
    store.WriteSetting(settings::kWidth, std::to_string(placement.width), section);
    store.WriteSetting(settings::kWinState, std::to_string(placement.windowState), section);
}

}  // namespace fyllark::shell
