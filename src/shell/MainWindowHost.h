#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/WindowPlacement.h"

namespace fyllark::shell {

struct CommandBarsTable;

// A rectangle in twips.
struct TwipsRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const TwipsRect&) const = default;
};

// What the main form asks of the window that shows it. The Qt main window implements it; tests
// record the calls.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The screen the window is placed on, twips.
    virtual ScreenSize Screen() const = 0;
    // Moves and sizes the window; a rectangle that lies on no screen is moved onto one.
    virtual void PlaceWindow(const WindowPlacement& placement) = 0;
    // The normal-state rectangle and the window state.
    virtual WindowPlacement CurrentPlacement() const = 0;
    virtual void RestoreFromMinimised() = 0;
    // The outer size, twips, and a new one.
    virtual std::int32_t WindowWidth() const = 0;
    virtual std::int32_t WindowHeight() const = 0;
    virtual void ResizeWindow(std::int32_t width, std::int32_t height) = 0;

    virtual void BuildCommandBars(const CommandBarsTable& table) = 0;
    virtual void SetVisualTheme(int number) = 0;
    // The positions and visibility of the bars as text, and back; an empty or damaged text
    // leaves the bars as built.
    virtual std::string SaveBarLayout() const = 0;
    virtual void LoadBarLayout(std::string_view layout) = 0;
    // The client area the bars leave free.
    virtual TwipsRect FreeClientRect() const = 0;

    // Closes the window as its close box does (the form's close sequence runs).
    virtual void CloseWindow() = 0;
    // After the window was closed: a new window and form, loaded from the settings.
    virtual void RecreateWindow() = 0;

    // The busy mouse pointer, painted before the long operation that asked for it goes on.
    virtual void ShowBusyPointer(bool /*busy*/) {}

    virtual void ShowOptionsDialog() = 0;
    virtual void ShowAboutBox() = 0;
    virtual void ShowWarningDialog() = 0;
};

}  // namespace fyllark::shell
