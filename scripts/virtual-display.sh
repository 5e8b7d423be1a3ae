# Sourced by the scripts that run the real program on a virtual display (the screenshots and the
# window tests under Xvfb): a private session, the bundled KRETSDOK example, and the main window.

# Settings, runtime and state folders of their own under WORK, so the user's are neither read nor
# changed; the real display platform rather than the offscreen one of the unit tests.
fyllark_private_session() {
    local work="$1"
    export FYLLARK_REGISTRY_DIR="$work/registry" XDG_RUNTIME_DIR="$work/runtime"
    export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
}

# The bundled KRETSDOK installation EXAMPLE, reached through the environment alone (as the run
# command does); no window placement is stored. CLI is fyllark-cli.
fyllark_use_example_installation() {
    local cli="$1" example="$2"
    export windir="$example/windows" TEMP="$example/temp" WINEPREFIX="$example"
    "$cli" registry import "$example/registry/kretsdok.reg" >/dev/null
}

# The bundled example, and a main window that fills a 1280 x 1024 screen (twips).
fyllark_use_example() {
    local cli="$1" example="$2" work="$3"
    fyllark_use_example_installation "$cli" "$example"
    cat > "$work/window.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\KVIB\Fyllark\Main]
"Top"="0"
"Left"="0"
"Width"="19200"
"Height"="15360"
"WinState"="0"
REG
    "$cli" registry import "$work/window.reg" >/dev/null
}

# Waits up to TRIES fifths of a second (by default 100, 20 s) for a window whose title matches
# PATTERN and prints its id, or fails.
fyllark_wait_for_title() {
    local pattern="$1" tries="${2:-100}" found
    for _ in $(seq 1 "$tries"); do
        found="$(xdotool search --name "$pattern" 2>/dev/null | head -n 1 || true)"
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}

# Waits up to 20 s for the program's main window (its title matching PATTERN, by default any of
# the program's main window); sets `window` to its id, or fails.
fyllark_wait_for_window() {
    window="$(fyllark_wait_for_title "${1:-^Fyllark : }")" || { window=""; return 1; }
}

# Starts a virtual display of its own (SCREEN, by default 1280x1024x24) and sets DISPLAY to it;
# it is ended with the calling shell. Xvfb picks a free number and names it once it is ready, so
# runs at the same time never share one (xvfb-run -a looks for a free number, which two runs can
# both find). Logs go to WORK/xvfb.log.
fyllark_private_display() {
    local work="$1" screen="${2:-1280x1024x24}"
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    fyllark_xvfb=$!
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# Ends the calling test as skipped (exit 77, which CTest counts as skipped) when one of the named
# programs is not installed.
fyllark_need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}
