#!/usr/bin/env bash
# The Windows fyllark-cli under Wine, end to end: it finds a KRETSDOK installation through Wine's
# registry (keys written with Wine's own reg, as KRETSDOK's installer leaves them) whose folder and
# file names hold å, ä and ö, and generates from what it found a document whose parts equal the
# Linux build's, but for the save time and the author in docProps/core.xml.
#
# Usage: wine-sources-and-generate.sh WINDOWS_CLI LINUX_CLI
# WINEPREFIX must name a prefix made by wineboot, which is changed: a KRETSDOK installation is
# put into it anew each run. Wine's debug output, display and Mono/Gecko are the caller's to set.
set -euo pipefail

windows_cli="$1"
linux_cli="$2"
fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../examples/fixtures" && pwd)"
: "${WINEPREFIX:?WINEPREFIX must name the prefix to use}"
# Both programs write the date into the drawing header in the locale's short form: Swedish for
# both, so the documents can be compared (and the Windows side reads its locale's date picture).
export LC_ALL=sv_SE.UTF-8

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A Wine program that hangs is stopped rather than waited for.
wine_program="$(type -P wine)" || fail "wine is not installed"
wine() {
    timeout 300 "$wine_program" "$@"
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

drive="$WINEPREFIX/drive_c"
root="KRETSDOK Åsa"
rm -rf "${drive:?}/$root"

# Windows text files of KRETSDOK: CR LF lines, 8-bit in the ANSI code page (1252 for Swedish).
ansi_file() {
    mkdir -p "$(dirname "$1")"
    printf '%s\r\n' "$2" | iconv -f UTF-8 -t CP1252 >"$1"
}
template() {
    mkdir -p "$1"
    cp "$fixtures/$2.xlsx" "$fixtures/$2.ini" "$1/"
}

# The installation: templates named by RDS, by a user's kretsdok.cfg (USER) and by the last
# project's configuration file (its name upper-cased by the program, found all the same); a report
# in the export folder (KRDKID) and one in KRETSDOK's temporary folder, the one chosen.
template "$drive/$root/Mallar för listor" KABEL
template "$drive/$root/Ritningsmallar på väg" FBLTAY
template "$drive/$root/Projektmallar för Älvsby" FBLTAY
ansi_file "$drive/$root/Användare/kö/kretsdok.cfg" 'RDS_DEF("C:\\KRETSDOK Åsa\\Ritningsmallar på väg\\")'
ansi_file "$drive/$root/Projekt/Kraftstation Älvsby.cfg" \
    'RDS_DEF("%SystemDrive%\\KRETSDOK Åsa\\Projektmallar för Älvsby\\")'
: >"$drive/$root/Projekt/Kraftstation Älvsby.pds"
mkdir -p "$drive/$root/Export från Örebro"
cp "$fixtures/export_small.txt" "$drive/$root/Export från Örebro/krdk_report.txt"
ansi_file "$drive/windows/KRETSDOK.INI" $'[CURREPORT]\r\nREPORT_ID=FBLTAY\r\nREPORT_FIRST=1'
# The temporary folder of the prefix's user, as Wine's cmd expands it.
temp_windows="$(wine cmd /c echo %TEMP% | tr -d '\r')"
temp_unix="$(winepath -u "$temp_windows" | tr -d '\r')"
mkdir -p "$temp_unix/KRETSDOK/KRETSDOK ic"
cp "$fixtures/export_small.txt" "$temp_unix/KRETSDOK/KRETSDOK ic/krdk_report.txt"

# KRETSDOK is a 32-bit program: its machine keys are in the 32-bit view. What earlier runs left
# (and settings of ours, which would choose other entries) goes first.
wine reg delete 'HKLM\Software\KRETSDOK' /f /reg:32 >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\KVIB' /f >/dev/null 2>&1 || true
reg_add() {
    wine reg add "$@" /f >/dev/null || fail "wine reg add $*"
}
reg_add 'HKLM\Software\KRETSDOK' /v KRDKID /t REG_SZ /d "C:\\$root\\Export från Örebro\\" /reg:32
reg_add 'HKLM\Software\KRETSDOK\Installation' /v RDS /t REG_SZ /d "C:\\$root\\Mallar för listor\\" /reg:32
reg_add 'HKLM\Software\KRETSDOK\Installation' /v USER /t REG_SZ /d "C:\\$root\\Användare\\kö\\" /reg:32
reg_add 'HKCU\Software\kretsdok\general' /v KDKB_LASTPROJ_IC /t REG_SZ \
    /d "C:\\$root\\Projekt\\Kraftstation Älvsby.pds"

echo "-- fyllark-cli.exe sources"
sources="$(wine "$windows_cli" sources | tr -d '\r')" || fail "fyllark-cli.exe sources failed"
printf '%s\n' "$sources"
items() { printf '%s\n' "$sources" | awk -F '\t' -v key="$1" '$1 == key { print $2 }'; }
expect() {
    local got
    got="$(items "$1")"
    [ "$got" = "$2" ] || fail "$1: expected
$2
but got
$got"
}
expect template-dir "C:\\$root\\Mallar för listor\\
C:\\$root\\Ritningsmallar på väg\\
C:\\$root\\Projektmallar för Älvsby\\"
expect report-file "C:\\$root\\Export från Örebro\\krdk_report.txt
$temp_windows\\KRETSDOK\\KRETSDOK ic\\krdk_report.txt"
expect selected-template-dir "C:\\$root\\Projektmallar för Älvsby\\"
expect selected-report-file "$temp_windows\\KRETSDOK\\KRETSDOK ic\\krdk_report.txt"
expect matched-template "FBLTAY.xlsx"
[ -z "$(items wine-prefix)" ] || fail "the Windows program read a Wine prefix as Linux programs do"

echo "-- fyllark-cli.exe generate, and fyllark-cli generate on Linux"
output_windows="C:\\$root\\Utdata för Öland\\Kabellista för Åsa.xlsx"
mkdir -p "$drive/$root/Utdata för Öland"
wine "$windows_cli" generate --report "$(items selected-report-file)" \
    --template "$(items selected-template-dir)$(items matched-template)" --output "$output_windows" ||
    fail "fyllark-cli.exe generate failed"
"$linux_cli" generate --report "$fixtures/export_small.txt" --template "$fixtures/FBLTAY.xlsx" \
    --output "$scratch/linux.xlsx" >/dev/null || fail "the Linux fyllark-cli generate failed"

# The parts, in archive order, each equal; in docProps/core.xml the times and the author are the
# run's own and are set aside.
python3 - "$drive/$root/Utdata för Öland/Kabellista för Åsa.xlsx" "$scratch/linux.xlsx" <<'EOF'
import re
import sys
import zipfile

def parts(path):
    with zipfile.ZipFile(path) as archive:
        return [(info.filename, archive.read(info)) for info in archive.infolist()]

def comparable(name, data):
    if name == "docProps/core.xml":
        return re.sub(rb"<(dc:creator|cp:lastModifiedBy|dcterms:created|dcterms:modified)\b([^>]*?)(?:/>|>[^<]*</\1>)",
                      rb"<\1\2/>", data)
    return data

windows, linux = parts(sys.argv[1]), parts(sys.argv[2])
if [name for name, _ in windows] != [name for name, _ in linux]:
    sys.exit("the parts differ: Windows %s, Linux %s" % ([n for n, _ in windows], [n for n, _ in linux]))
differing = [name for (name, a), (_, b) in zip(windows, linux) if comparable(name, a) != comparable(name, b)]
if differing:
    sys.exit("these parts differ between the Windows and the Linux document: %s" % ", ".join(differing))
print("the %d parts are equal (docProps/core.xml but for its times and author)" % len(windows))
EOF
