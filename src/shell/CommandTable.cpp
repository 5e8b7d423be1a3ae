/*
 * Describes the main form's menus, shortcut keys, toolbars and status panes as constant data.
 * Small helpers fill in the fields that controls of one kind share, and BuildTable puts the
 * controls together once, on the first call of CommandBars. Menu entries and toolbar buttons for
 * the same command carry the same identifier. The icon list and the texts of the hosted boxes are
 * kept apart from that table, so a new command or box may need a change in more than one place.
 */
#include "shell/CommandTable.h"

#include "shell/CommandIds.h"
#include "shell/MainForm.h"

namespace fyllark::shell {

namespace {

using namespace commands;

constexpr std::string_view kCategory = "Controls";

// Starts a new group by default; a button that is to follow its neighbour has beginGroup reset
// afterwards. The tooltip may be left out.
ToolbarControl BarButton(int id, std::string_view caption, std::string_view description, std::string_view tooltip = {})
{
    return {id, ControlKind::Button, caption, true, description, tooltip, ButtonStyle::IconAndCaption, kCategory, {}};
}

// The third argument is the tooltip here, whereas BarButton takes the description third and the
// tooltip fourth.
ToolbarControl CheckItem(int id, std::string_view caption, std::string_view tooltip)
{
    return {id, ControlKind::CheckItem, caption, true, {}, tooltip, ButtonStyle::Caption, kCategory, {}};
}

// Unlike the other helpers this one starts no group, so the six themes stand together as one.
ToolbarControl ThemeButton(int id, std::string_view caption)
{
    return {id, ControlKind::Button, caption, false, {}, {}, ButtonStyle::Automatic, {}, {}};
}

// Has no caption of its own; box ties the control to its entry in HostedBox.
ToolbarControl Hosted(int id, SelectionBox box, std::string_view tooltip = {})
{
    return {id, ControlKind::HostedWindow, {}, true, {}, tooltip, ButtonStyle::Automatic, {}, box};
}

CommandBarsTable BuildTable()
{
    // These views point at string literals, which last as long as the program, so the table may
    // keep them after this function returns.
    constexpr std::string_view kAdjustText = "Infoga kolumn för yttre förbindningstabell genererad av KRETSDOK 15";
    constexpr std::string_view kRefreshText = "Uppdatera KRETSDOK-rapport";

    CommandBarsTable table;
    table.menuBarTitle = "Meny";
    // Entries with identifier 0 run no command and only open the list nested in them. An ampersand
    // marks the access key: "Ver&ktyg" uses k because "&Visa" already has V.
    table.menus = {
        {"&Arkiv", {{kGenerateWorkbook, "Generera Excel-dokument", false, {}}, {kExit, "&Avsluta", true, {}}}},
        {"&Visa",
         {{0, "&Verktygsfält", false, {{kToolbarList, "&Standard", false, {}}}},
          {0,
           "&Utseende",
           false,
           {{kThemeOfficeXp, "Office XP", false, {}},
            {kThemeStandard, "Standard", false, {}},
            {kThemeOffice2003, "Office 2003", false, {}},
            {kThemeNormalXp, "Normal XP", false, {}},
            {kThemeVisualStudio2005, "Visual Studio 2005", false, {}},
            {kThemeOffice2007, "Office 2007", false, {}}}}}},
        {"Ver&ktyg",
         {{kEditReportText, "Redigera aktuell &rapport-textfil", false, {}},
          {kEditTemplateWorkbook, "Redigera Excel-mall", false, {}},
          {kEditTemplateIni, "Redigera mallens &ini-fil", false, {}},
          {kOptions, "Al&ternativ", true, {}}}},
        {"&Hjälp",
         {{kRestoreDefaults, "Återställ menyer till standard...", true, {}}, {kAbout, "&Om Fyllark...", true, {}}}},
    };
    // Letters pressed together with Ctrl. The shortcut texts for Z and Y are separate constants in
    // CommandIds.h and must be changed along with these.
    table.keys = {{'V', kPaste}, {'A', kSelectAll}, {'Z', kUndoPreviewEdit}, {'Y', kRedoPreviewEdit}};

    // Built ahead of the toolbars because BarButton sets beginGroup to true. In "KRETSDOK-rapport"
    // this leaves the hosted box as the one control that starts a group, with the choose button in
    // the same group after it.
    ToolbarControl adjust = BarButton(kAdjustConnectionTable, {}, kAdjustText, kAdjustText);
    adjust.beginGroup = false;
    ToolbarControl refresh = BarButton(kRefreshReport, {}, kRefreshText, kRefreshText);
    refresh.beginGroup = false;
    ToolbarControl choose = BarButton(kChooseTextFile, "Välj textfil...", {});
    choose.beginGroup = false;

    table.toolbars = {
        {"Standard",
         Dock::Top,
         true,
         {BarButton(kEditReportText, "Redigera aktuell &rapport-textfil", "Redigera vald rapport-textfil med Excel"),
          BarButton(kEditTemplateWorkbook, "Redigera Excel-mall", "Redigera Excel-mallen med Excel"),
          BarButton(kEditTemplateIni, "Redigera mallens &ini-fil",
                    "Redigera Excel-mallens INI-fil med Anteckningsverktyget")}},
        {"Utför",
         Dock::Bottom,
         true,
         {BarButton(kShowReportView, "&Föregående", "Gå till vy med rapportinnehåll"),
          BarButton(kShowFieldsView, "&Nästa", "Gå till vy med textfält för ritningshuvud"),
          BarButton(kGenerateWorkbook, "&Generera Excel-dokument", "Starta generering av Excel-dokument av rapporten",
                    "Genererar Excel-dokument")}},
        {"Utseende",
         Dock::Top,
         false,
         {ThemeButton(kThemeOfficeXp, "Office XP"), ThemeButton(kThemeStandard, "Standard"),
          ThemeButton(kThemeOffice2003, "Office 2003"), ThemeButton(kThemeNormalXp, "Normal XP"),
          ThemeButton(kThemeVisualStudio2005, "Visual Studio 2005"), ThemeButton(kThemeOffice2007, "Office 2007")}},
        {"Filer",
         Dock::Top,
         true,
         {Hosted(kHostRdsDir, SelectionBox::RdsDir, "Katalog rapportmallar(RDS)"),
          Hosted(kHostRdsFile, SelectionBox::RdsFile), Hosted(kHostSheetNo, SelectionBox::SheetNo)}},
        {"Av/På",
         Dock::Bottom,
         true,
         {CheckItem(kIncludeEmptyRows, "Tomrader", "Inkludera tomrader i rapportfilen"),
          CheckItem(kUseSlashTwo, "/2", "Visa avslutande '/2'"),
          CheckItem(kSingleSheet, "Enkelblad", "Ett blad per fil"), adjust}},
        {"KRETSDOK-rapport", Dock::Top, true, {refresh, Hosted(kHostKrdkDump, SelectionBox::KrdkDump), choose}},
    };

    // Every pane from the third on ends up 40 wide; the message pane takes what is left.
    table.panes = {
        {panes::kMessage, 200, true, true, false}, {panes::kProgress, 400, false, false, true},
        {panes::kStatus, 40, false, false, false}, {panes::kCapsLock, 40, true, false, false},
        {panes::kNumLock, 40, true, false, false}, {panes::kScrollLock, 40, true, false, false},
    };
    return table;
}

}  // namespace

const CommandBarsTable& CommandBars()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. Initialisation of a local static is thread-safe.
    static const CommandBarsTable table = BuildTable();
    return table;
}

const std::vector<int>& CommandsWithIcons()
{
    // Kept by hand, not derived from the table: it also names context menu commands that
    // BuildTable does not place, such as kDeleteLocation. A command given an icon has to be added
    // here.
    static const std::vector<int> ids = {kExit,           kEditTemplateIni,       kEditTemplateWorkbook,
                                         kOptions,        kIncludeEmptyRows,      kUseSlashTwo,
                                         kEditReportText, kAdjustConnectionTable, kShowFieldsView,
                                         kShowReportView, kGenerateWorkbook,      kRefreshReport,
                                         kChooseTextFile, kDeleteLocation,        kInsertManualPageBreak};
    return ids;
}

HostedBoxSpec HostedBox(SelectionBox box)
{
    // There is no default label, so compilers that check enum switches can point out a box added
    // without an entry.
    switch (box) {
    case SelectionBox::KrdkDump: return {"Rapportfil KRETSDOK", 5475};
    case SelectionBox::RdsDir: return {"Katalog rapportmallar (RDS)", 2955};
    case SelectionBox::RdsFile: return {"Rapportmall", 2955};
    case SelectionBox::SheetNo: return {"Starttal sidnumrering", 975};
    }
    // Reached only by a value outside the four cases; the caller then gets an empty spec.
    return {};
}

}  // namespace fyllark::shell
