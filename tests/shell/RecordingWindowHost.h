/*
 * Stands in for the main window in tests: each request that changes the window or opens a dialog
 * appends a short text to one shared list, so a test can check both what was asked and in which
 * order. Placing, resizing and restoring also update the stored placement, so later size and
 * position queries agree with the last request. The const queries answer from fields a test may
 * set beforehand and leave no trace in the list.
 */
#pragma once

#include <string>
#include <vector>

#include "shell/CommandTable.h"
#include "shell/MainWindowHost.h"

namespace fyllark::testing {

// A window that records what the form asks of it, in order, and answers from its fields.
class RecordingWindowHost final : public shell::MainWindowHost {
public:
    shell::ScreenSize Screen() const override { return screen; }
    void PlaceWindow(const shell::WindowPlacement& p) override
    {
        // The text puts left before top and width before height, while WindowPlacement lists top,
        // left, height, width: {120, 2400, 7000, 9100} is recorded as "place 2400,120 9100x7000".
        calls.push_back("place " + std::to_string(p.left) + "," + std::to_string(p.top) + " " +
                        std::to_string(p.width) + "x" + std::to_string(p.height));
        placement = p;
    }
    shell::WindowPlacement CurrentPlacement() const override { return placement; }
    void RestoreFromMinimised() override
    {
        // Size and position stay as they were; only the state changes.
        calls.push_back("restore");
        placement.windowState = shell::kWindowNormal;
    }
    std::int32_t WindowWidth() const override { return placement.width; }
    std::int32_t WindowHeight() const override { return placement.height; }
    void ResizeWindow(std::int32_t width, std::int32_t height) override
    {
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        placement.width = width;
        placement.height = height;
    }
    void BuildCommandBars(const shell::CommandBarsTable& table) override
    {
        calls.push_back("bars " + std::to_string(table.toolbars.size()));
    }
    void SetVisualTheme(int number) override { calls.push_back("theme " + std::to_string(number)); }
    std::string SaveBarLayout() const override { return layout; }
    // The text is recorded but not copied to layout, so SaveBarLayout still answers with the
    // test's value. The quotes make an empty text visible.
    void LoadBarLayout(std::string_view text) override { calls.push_back("layout '" + std::string(text) + "'"); }
    shell::TwipsRect FreeClientRect() const override { return freeClient; }
    void CloseWindow() override { calls.push_back("close"); }
    void RecreateWindow() override { calls.push_back("recreate"); }
    void ShowOptionsDialog() override { calls.push_back("options"); }
    void ShowAboutBox() override { calls.push_back("about"); }
    void ShowWarningDialog() override { calls.push_back("warning"); }

    std::vector<std::string> calls;
    shell::ScreenSize screen{28800, 16200};
    shell::WindowPlacement placement;
    shell::TwipsRect freeClient{0, 900, 13035, 11910};
    std::string layout = "saved-layout";
};

}  // namespace fyllark::testing
