#!/usr/bin/env bash
# Checks the Windows installer as a user meets it, under Wine on a virtual display of its own with
# openbox: the installer installs silently; the installed fyllark.exe opens on the bundled
# KRETSDOK example, found through Wine's registry, and its preview shows the example's rows;
# generating from the window (the keys a user presses, the Windows save dialog) writes the
# document, which holds what the Linux fyllark-cli writes for the same report, and opens it with
# the program Windows has registered for workbooks; the uninstaller removes all the installer put
# there; restoring the defaults imports the installed Init.reg. Everything happens in a Wine prefix
# of its own; the user's is neither read nor changed.
#
# Usage: scripts/check-windows-installer.sh [--screenshot FILE] [--display :N] [--keep] [INSTALLER]
#   INSTALLER      default: build/Fyllark-VERSION-setup.exe (scripts/package-windows.sh)
#   --screenshot   also keep the main window's picture there (as in docs/screenshots/)
#   --display :N   use that running X display, with its window manager, instead of an Xvfb and
#                  openbox of its own
#   --keep         keep the work folder (prefix, screenshots, document) and say where it is
# Needs a Linux build of fyllark-cli (build/ci or build/release) for the comparison; without one
# the document is only read back.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$FYLLARK_ROOT/scripts/virtual-display.sh"

screenshot=""
display=""
keep=no
installer=""
while [ $# -gt 0 ]; do
    case "$1" in
        --screenshot) screenshot="$(realpath -m "${2:?--screenshot needs a file}")"; shift ;;
        --keep) keep=yes ;;
        --display) display="${2:?--display needs a display}"; shift ;;
        -h | --help)
            sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        -*)
            echo "error: unknown argument: $1 (see --help)" >&2
            exit 2
            ;;
        *) installer="$(realpath "$1")" ;;
    esac
    shift
done

install_missing_packages "${FYLLARK_WINDOWS_CHECK_PACKAGES[@]}"
cd "$FYLLARK_ROOT"
version="$(sed -n 's/^project(Fyllark VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
installer="${installer:-$FYLLARK_ROOT/build/Fyllark-$version-setup.exe}"
if [ ! -f "$installer" ]; then
    echo "error: no installer $installer: make it with scripts/package-windows.sh" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/fyllark-windows-check.XXXXXX")"
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
finish() {
    local code=$?
    # A process already gone is no failure of the clean-up (set -e holds in a trap too).
    [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${fyllark_xvfb:-}" ] && kill "$fyllark_xvfb" 2>/dev/null || true
    if [ "$keep" = yes ] || [ "$code" -ne 0 ] || [ "$status" -ne 0 ]; then
        echo "work folder (prefix, screenshots, document): $work" >&2
    else
        rm -rf "$work"
    fi
}
trap finish EXIT

# A prefix of its own, no Mono or Gecko offered, no menu entries or file types made on the Linux
# desktop (winemenubuilder).
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# A Swedish Windows, as the program's users have: its dates (the header's "Datum") are written as
# the Linux build writes them.
export LC_ALL=sv_SE.UTF-8
locales="$(locale -a 2>/dev/null || true)"
if ! grep -qix 'sv_SE.utf-\?8' <<<"$locales"; then
    echo "error: the sv_SE.UTF-8 locale is not installed (Debian's locales-all)" >&2
    exit 1
fi
if [ -n "$display" ]; then
    export DISPLAY="$display"
else
    fyllark_private_display "$work" 1280x1024x24
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
fi
echo "== Wine prefix ($WINEPREFIX) on display $DISPLAY"
wineboot -i >/dev/null 2>&1 || { echo "error: wineboot could not set up the prefix" >&2; exit 1; }
wineserver -w
drive_c="$WINEPREFIX/drive_c"
# The font Windows' dialogs are drawn in, "MS Shell Dlg", is Tahoma, which Debian's Wine has
# (fonts-wine) but does not offer to programs by itself: in the Windows folder's fonts it does.
cp /usr/share/wine/fonts/tahoma*.ttf "$drive_c/windows/Fonts/" 2>/dev/null || echo "note: Wine's Tahoma is not installed (fonts-wine)"
program_dir="$drive_c/Program Files/Fyllark"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fyllark'

# --- Installing -------------------------------------------------------------------------------

echo "== Installing silently: $(basename "$installer") /S"
# What is on drive C: before, to be compared with what is left after uninstalling.
snapshot() {
    find "$drive_c" -printf '%P\n' | grep -vE '^(users|windows)(/|$)' | sort
}
snapshot >"$work/before.txt"
wine "$installer" /S || fail "the installer ended with $?"
wineserver -w
for file in fyllark.exe fyllark-cli.exe Init.reg SOURCES.txt uninstall.exe licenses/LICENSES.txt \
    licenses/Fyllark-GPL-3.0.txt licenses/Qt-LGPL-3.0.txt licenses/Qt-third-party.txt; do
    [ -s "$program_dir/$file" ] || fail "the installer put no $file in the program folder"
done
[ -f "$start_menu/Fyllark.lnk" ] || fail "no Start-menu entry"
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "no entry among the installed programs"
installed="$(cd "$program_dir" && find . -type f | sort | tr '\n' ' ')"
echo "installed: $installed"

# --- The example, as a KRETSDOK installation on Windows ---------------------------------------

# KRETSDOK's folders, its settings file in the Windows folder, and its registry values, which a
# 32-bit KRETSDOK keeps in the 32-bit view. The values name folders relative to the example
# folder, where the program is started.
example="$drive_c/KRETSDOK"
cp -r examples/kretsdok "$example"
cp "$example/windows/KRETSDOK.INI" "$drive_c/windows/KRETSDOK.INI"
(cd "$example" && wine reg import 'registry\kretsdok.reg' /reg:32) || fail "the example's registry values were not imported"
# A main window that fills the screen (twips), as the window tests have it.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\Software\KVIB\Fyllark\Main]' \
    '"Top"="0"' '"Left"="0"' '"Width"="19200"' '"Height"="15360"' '"WinState"="0"' >"$work/window.reg"
wine regedit /S "$(winepath -w "$work/window.reg")"
# Workbooks open with a stand-in for the spreadsheet program that notes what it was given.
mkdir -p "$drive_c/out"
opened_note='C:\out\opened.txt'
wine reg add 'HKCR\.xlsx' /ve /d Fyllark.Check.Workbook /f >/dev/null
wine reg add 'HKCR\Fyllark.Check.Workbook\shell\open\command' /ve \
    /d "C:\\windows\\system32\\cmd.exe /c echo %1> $opened_note" /f >/dev/null
wineserver -w

# --- The window -------------------------------------------------------------------------------

echo "== fyllark.exe on the example"
(cd "$example" && exec wine 'C:\Program Files\Fyllark\fyllark.exe') >"$work/program.log" 2>&1 &
program_pid=$!
# Ended with the prefix at the close, without the shell's note on a killed job.
disown "$program_pid"
if ! fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel'; then
    # Wine's first start of a program takes a while on a slow machine.
    fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel' || { fail "no main window"; exit 1; }
fi
sleep 3
import -window "$window" "$work/report-view.png"
# The picture for others to see: the window with its title bar.
import -frame -window "$window" "$work/report-view-framed.png"
if [ -n "$screenshot" ]; then
    cp "$work/report-view-framed.png" "$screenshot"
fi
# The grid's colours: location rows, page ends, the column the template does not transfer.
colours="$(convert "$work/report-view.png" -crop 1200x800+10+200 +repage -format %c histogram:info:- | tr 'A-F' 'a-f')"
for colour in "c0ffc0:location rows" "ffffc0:page ends" "ffc0c0:the column not transferred"; do
    grep -q "#${colour%%:*}" <<<"$colours" || fail "the preview shows no ${colour#*:}"
done

echo "== Generating from the window"
xdotool windowactivate --sync "$window"
sleep 0.5
# "&Nästa": the header view, then "&Generera Excel-dokument" and the name in Windows' save dialog.
xdotool key --clearmodifiers alt+n
sleep 1
import -window "$window" "$work/header-view.png"
xdotool key --clearmodifiers alt+g
fyllark_wait_for_title '^Ange filnamn' >/dev/null || { fail "no save dialog"; exit 1; }
sleep 1
import -window root "$work/save-dialog.png"
xdotool type --delay 30 'C:\out\Kabellista.xlsx'
xdotool key Return
document="$drive_c/out/Kabellista.xlsx"
for _ in $(seq 1 150); do
    [ -s "$drive_c/out/opened.txt" ] && break
    sleep 0.2
done
sleep 1
import -window root "$work/generated.png"
[ -s "$document" ] || fail "no document was written"
if [ -s "$drive_c/out/opened.txt" ]; then
    echo "opened: $(tr -d '\r' <"$drive_c/out/opened.txt")"
    grep -qi 'Kabellista.xlsx' "$drive_c/out/opened.txt" || fail "the document was not the one opened"
else
    fail "the document was not opened with the registered program"
fi
# "&Arkiv", "&Avsluta": closed as a user closes it, so it stores its settings.
close_program() {
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+a
    sleep 0.5
    xdotool key a
    for _ in $(seq 1 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end on Arkiv, Avsluta"
        kill "$program_pid" 2>/dev/null || true
    fi
    program_pid=""
}
close_program

# Restore defaults imports the Init.reg the installer put beside the program: a theme chosen
# before comes back as Init.reg's.
echo "== Restoring the defaults from the installed Init.reg"
settings_key='HKCU\Software\KVIB\Fyllark'
wine reg add "$settings_key" /v Theme /d 4 /f >/dev/null
(cd "$example" && exec wine 'C:\Program Files\Fyllark\fyllark.exe') >>"$work/program.log" 2>&1 &
program_pid=$!
disown "$program_pid"
fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel' || { fail "no main window at the second start"; exit 1; }
sleep 2
xdotool windowactivate --sync "$window"
# "&Hjälp", its first item "Återställ menyer till standard...", then "&Ja" to the question.
xdotool key --clearmodifiers alt+h
sleep 0.5
xdotool key Return
question="$(fyllark_wait_for_title '^Återställning$' 50)" || question=""
if [ -z "$question" ]; then
    fail "restore defaults asked nothing"
else
    import -window root "$work/restore-question.png"
    xdotool windowactivate --sync "$question" 2>/dev/null || true
    xdotool key --clearmodifiers alt+j
    sleep 3
    fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel' || fail "no main window after restoring the defaults"
    theme="$(wine reg query "$settings_key" /v Theme 2>/dev/null | tr -d '\r' | awk '$1 == "Theme" { print $3 }')"
    [ "$theme" = 2 ] || fail "the theme after restoring the defaults is '$theme', not Init.reg's 2"
fi
close_program

# The same report through the Linux command line: the sheets' cells must be the same.
linux_cli=""
for candidate in build/ci/cli/fyllark-cli build/release/cli/fyllark-cli; do
    [ -x "$candidate" ] && { linux_cli="$candidate"; break; }
done
if [ -s "$document" ] && [ -n "$linux_cli" ]; then
    echo "== The document against $linux_cli generate"
    "$linux_cli" generate --report examples/kretsdok/export/krdk_report.txt \
        --template examples/kretsdok/mallar/ritning/FBLTAY.xlsx --output "$work/linux.xlsx" >"$work/linux-cli.log" 2>&1 ||
        fail "the Linux fyllark-cli could not generate the comparison (see $work/linux-cli.log)"
    /usr/bin/python3 - "$document" "$work/linux.xlsx" <<'PY' || fail "the document differs from the Linux command line's"
import sys
import openpyxl

def cells(path):
    book = openpyxl.load_workbook(path)
    return {sheet.title: {c.coordinate: c.value for row in sheet.iter_rows() for c in row if c.value is not None}
            for sheet in book.worksheets}

windows, linux = cells(sys.argv[1]), cells(sys.argv[2])
if list(windows) != list(linux):
    sys.exit(f"sheets {list(windows)} against {list(linux)}")
for name in windows:
    if windows[name] != linux[name]:
        differ = sorted(k for k in set(windows[name]) | set(linux[name]) if windows[name].get(k) != linux[name].get(k))
        sys.exit(f"sheet {name}: cells {differ[:10]} differ")
print(f"{len(windows)} sheets, {sum(len(v) for v in windows.values())} cells, the same")
PY
elif [ -s "$document" ]; then
    echo "note: no Linux fyllark-cli built; the document is only read back"
    /usr/bin/python3 -c 'import sys, openpyxl; print(len(openpyxl.load_workbook(sys.argv[1]).worksheets), "sheets")' "$document" ||
        fail "the document cannot be read"
fi

# --- Uninstalling ---------------------------------------------------------------------------

echo "== Uninstalling silently"
wineserver -k >/dev/null 2>&1 || true
wine 'C:\Program Files\Fyllark\uninstall.exe' /S || fail "the uninstaller ended with $?"
# The uninstaller runs on from a copy of itself; the prefix's programs are waited for.
timeout 120 wineserver -w || true
[ ! -e "$program_dir" ] || fail "the program folder is still there: $(cd "$program_dir" && find . | tr '\n' ' ')"
[ ! -e "$start_menu/Fyllark.lnk" ] || fail "the Start-menu entry is still there"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the entry among the installed programs is still there"
fi
# Nothing left behind anywhere on drive C: but what this check made itself (the example and the
# document's folder); the users' and Windows' folders are Wine's own and change as it runs.
left="$(snapshot | comm -13 "$work/before.txt" - | grep -vE '^(KRETSDOK|out)(/|$)' || true)"
[ -z "$left" ] || fail "left behind on drive C: $(echo "$left" | tr '\n' ' ')"

if [ "$status" -eq 0 ]; then
    echo "PASS: installed, opened the example with its preview, generated and opened the document, restored the defaults, uninstalled"
fi
exit "$status"
