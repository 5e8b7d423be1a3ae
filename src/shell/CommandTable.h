#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace fyllark::shell {

enum class SelectionBox;  // MainForm.h

enum class ControlKind {
    Button,
    CheckItem,
    HostedWindow,
};

// How a toolbar button shows itself.
enum class ButtonStyle {
    Automatic = 0,
    Caption = 1,
    Icon = 2,
    IconAndCaption = 3,
};

// A menu entry: a command, or a popup with entries of its own (id 0).
struct MenuItem {
    int id = 0;
    std::string_view caption;
    bool beginGroup = false;
    std::vector<MenuItem> items;
};

struct Menu {
    std::string_view caption;
    std::vector<MenuItem> items;
};

struct ToolbarControl {
    int id = 0;
    ControlKind kind = ControlKind::Button;
    std::string_view caption;
    bool beginGroup = false;
    std::string_view description;  // shown in the message pane while the pointer is on it
    std::string_view tooltip;
    ButtonStyle style = ButtonStyle::Automatic;
    std::string_view category;
    std::optional<SelectionBox> hosted;  // the box a hosted window holds
};

enum class Dock {
    Top,
    Bottom,
};

struct Toolbar {
    std::string_view name;
    Dock dock = Dock::Top;
    bool visibleAtFirstStart = true;
    std::vector<ToolbarControl> controls;
};

struct StatusPane {
    int id = 0;
    int width = 0;  // the bars' own units
    bool visible = true;
    bool stretch = false;
    bool hostsProgress = false;
};

struct KeyBinding {
    char key = 0;  // with Ctrl
    int id = 0;
};

struct CommandBarsTable {
    std::string_view menuBarTitle;
    std::vector<Menu> menus;
    std::vector<KeyBinding> keys;
    std::vector<Toolbar> toolbars;  // in creation order
    std::vector<StatusPane> panes;  // left to right
};

// Every menu, toolbar, key binding and status pane of the main window.
const CommandBarsTable& CommandBars();

// The commands that have a picture of their own.
const std::vector<int>& CommandsWithIcons();

// The boxes the toolbars host: tooltip and width (twips).
struct HostedBoxSpec {
    std::string_view tooltip;
    int width = 0;
};
HostedBoxSpec HostedBox(SelectionBox box);

}  // namespace fyllark::shell
