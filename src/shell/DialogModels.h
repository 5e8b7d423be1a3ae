#pragma once

#include <cstdint>
#include <string_view>

#include "shell/WindowPlacement.h"

namespace fyllark::shell {

class MainForm;

namespace dialogtext {
inline constexpr std::string_view kOptionsCaption = "Alternativ";
inline constexpr std::string_view kGeneralHeading = "Generellt";
inline constexpr std::string_view kConnectionsHeading = "Yttre Förbindningar";
inline constexpr std::string_view kIncludeEmptyRows = "Inkludera tomrader";
inline constexpr std::string_view kShowWarning = "Visa varning när enkelbladsfiler skapas";
inline constexpr std::string_view kShowPageBreaks = "Visa sidbrytningar";
inline constexpr std::string_view kUseSlashTwo = "Visa avslutande /2";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kCancel = "Avbryt";
inline constexpr std::uint32_t kHeadingColour = 0xC00000;  // dark blue

inline constexpr std::string_view kWarningCaption = "Varning!";
inline constexpr std::string_view kWarningPrefix =
    "Filnamnet som anges kommer att användas som prefix till de enbladiga Excelfiler som genereras.  Det kompletta "
    "filnamnet för respektive blad kommer att vara [PREFIX] - [BLADNR].xls. ";
inline constexpr std::string_view kWarningExample =
    "Exempel: 191255-001.xlsx, 191255-002.xlsx, 191255-003.xlsx, 191255-004.xlsx, etc.";
inline constexpr std::string_view kWarningPages =
    "Det totala antalet genererade sidor beror av antal placeringar och antal rader i listan.";
inline constexpr std::string_view kWarningOverwrite =
    "Om filer redan existerar med dessa namn kommer de att skrivas över utan att ytterligare kontrollfrågor "
    "ställs. Klicka Avbryt för att undvika att filer skrivs över.";
inline constexpr std::string_view kShowNoMore = "Visa inte denna dialog nästa gång";
}  // namespace dialogtext

// The options dialog without widgets: four boxes over four settings, two of which act at once.
class OptionsDialogModel {
public:
    OptionsDialogModel(MainForm& form, ScreenSize screen);

    // Restores the placement and sets the boxes from the settings, the preview held back.
    void Load();
    const WindowPlacement& Placement() const { return m_placement; }

    bool IncludeEmptyRows() const { return m_includeEmptyRows; }
    bool UseSlashTwo() const { return m_useSlashTwo; }
    bool ShowWarning() const { return m_showWarning; }
    bool ShowPageBreaks() const { return m_showPageBreaks; }

    // A change of a box's value, by a click or by loading. The first two act at once.
    void SetIncludeEmptyRows(bool ticked);
    void SetUseSlashTwo(bool ticked);
    void SetShowWarning(bool ticked) { m_showWarning = ticked; }
    void SetShowPageBreaks(bool ticked) { m_showPageBreaks = ticked; }

    // OK: every setting and the placement stored, then the page ends drawn again. Cancelling
    // stores nothing and needs no call.
    void Ok(const WindowPlacement& placement);

private:
    MainForm& m_form;
    ScreenSize m_screen;
    WindowPlacement m_placement;
    bool m_includeEmptyRows = false;
    bool m_useSlashTwo = false;
    bool m_showWarning = false;
    bool m_showPageBreaks = false;
};

// The single-sheet warning without widgets; its outcome is the form's WarningResult.
class WarningDialogModel {
public:
    WarningDialogModel(MainForm& form, ScreenSize screen);

    // Restores the placement and sets WarningResult to 0.
    void Load();
    const WindowPlacement& Placement() const { return m_placement; }
    void Ok();
    // However the dialog closed: the placement stored, and the warning turned off when asked.
    void Closed(const WindowPlacement& placement, bool showNoMore);

private:
    MainForm& m_form;
    ScreenSize m_screen;
    WindowPlacement m_placement;
};

}  // namespace fyllark::shell
