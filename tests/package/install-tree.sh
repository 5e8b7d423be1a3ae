#!/usr/bin/env bash
# What `cmake --install` puts into a Debian-style /usr tree, the tree the Debian package is made
# of: every file in its place with its mode, the desktop entry naming what is installed, the
# manual page naming exactly the options the commands' --help name, the change log's version
# the package's.
#   install-tree.sh BUILD_DIR PACKAGE_VERSION WITH_WINDOW(0|1)
set -euo pipefail
build="$1"
version="$2"
with_window="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log"
root="$work/root"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expected=(
    usr/bin/fyllark-cli
    usr/share/man/man1/fyllark-cli.1.gz
    usr/share/doc/fyllark/copyright
    usr/share/doc/fyllark/changelog.Debian.gz
    usr/share/lintian/overrides/fyllark
)
if [ "$with_window" = 1 ]; then
    expected+=(
        usr/bin/fyllark
        usr/share/man/man1/fyllark.1.gz
        usr/share/applications/se.kvib.Fyllark.desktop
        usr/share/icons/hicolor/scalable/apps/se.kvib.Fyllark.svg
        usr/share/fyllark/Init.reg  # where the program in usr/bin looks for it
    )
fi
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "$file is not installed"
done

# Programs 0755, every other file 0644, folders 0755; nothing outside /usr.
while IFS= read -r path; do
    rel="${path#"$root"/}"
    mode="$(stat -c %a "$path")"
    case "$rel" in
        usr/bin/*) want=755 ;;
        *) if [ -d "$path" ]; then want=755; else want=644; fi ;;
    esac
    [ "$mode" = "$want" ] || fail "$rel has mode $mode, not $want"
done < <(find "$root/usr" -mindepth 1)
for top in "$root"/*; do
    [ "$top" = "$root/usr" ] || fail "installed outside /usr: ${top#"$root"/}"
done

# Compressed manual pages and change log that read back (gzip -n: no name, no time).
for gz in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/fyllark/changelog.Debian.gz"; do
    gzip -t "$gz" || fail "${gz#"$root"/} is not a whole gzip file"
    [ "$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')" = 0 ] || fail "${gz#"$root"/} holds a time stamp"
done
changelog_version="$(gzip -dc "$root/usr/share/doc/fyllark/changelog.Debian.gz" | sed -n '1s/^fyllark (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$version" ] ||
    fail "the change log's latest entry is for '$changelog_version', the package is $version"

if [ "$with_window" = 1 ]; then
    desktop="$root/usr/share/applications/se.kvib.Fyllark.desktop"
    exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
    [ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which is not installed"
    icon="$(sed -n 's/^Icon=//p' "$desktop")"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "the desktop entry's icon '$icon' is not installed"
fi

# The options of fyllark-cli's manual page are those its --help texts name, no more, no fewer.
cli="$root/usr/bin/fyllark-cli"
{
    "$cli" --help
    for command in preview generate check workbook sources registry; do "$cli" "$command" --help; done
    "$cli" registry import --help
    "$cli" registry show --help
} >"$work/help.txt"
grep -oE -- '--[a-z][a-z-]*[a-z]' "$work/help.txt" | LC_ALL=C sort -u >"$work/help-options.txt"
gzip -dc "$root/usr/share/man/man1/fyllark-cli.1.gz" | sed 's/\\-/-/g' |
    grep -oE -- '--[a-z][a-z-]*[a-z]' | LC_ALL=C sort -u >"$work/man-options.txt"
if ! diff -u "$work/help-options.txt" "$work/man-options.txt" >"$work/options.diff"; then
    fail "the manual page's options differ from --help's (- only in --help, + only in the page):"
    sed '1,2d' "$work/options.diff" | grep '^[-+]' >&2
fi
if [ "$(wc -l <"$work/help-options.txt")" -lt 10 ]; then
    fail "found only $(wc -l <"$work/help-options.txt") options in the --help texts"
fi
gzip -dc "$root/usr/share/man/man1/fyllark-cli.1.gz" | grep -q "^\.TH .*\"Fyllark ${version%-*}\"" ||
    fail "the manual page does not name version ${version%-*}"

[ "$failures" = 0 ] || exit 1
echo "installed tree as expected: $(find "$root" -type f | wc -l) files"
