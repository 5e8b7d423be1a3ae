#!/usr/bin/python3
"""Writes the notices of the third-party code a static Qt for Windows carries into a program.

Usage: qt-notices.py QTBASE_SOURCE_TARBALL OUTPUT

Reads, straight from Qt's source tarball, the qt_attribution.json files of the code the Windows
program links (Qt Core, Qt Gui, Qt Widgets, the Windows platform plugin, the image format
plugins) and writes, for each, its name, version, use, copyright and licence with the licence
files beside it.
"""
import json
import posixpath
import sys
import tarfile

# What fyllark.exe holds, by attribution Id. Left out as not built into it: the build system's
# CMake modules, D-Bus, Network (psl, libpsl), Vulkan, Qt Test, the tests, and the code for
# Android, macOS, WebAssembly, XCB, Unix (forkfd) and ARM NEON (pixman).
LINKED = [
    # Qt Core
    "zlib", "pcre2", "pcre2-sljit", "doubleconversion", "easing", "tinycbor", "siphash",
    "unicode-character-database", "unicode-cldr",
    "blake2", "md4", "md5", "rfc6234", "sha1", "sha3_endian", "sha3_keccak",
    # Qt Gui and its plugins
    "freetype", "freetype-zlib", "freetype-bdf", "freetype-pcf", "grayraster", "harfbuzz-ng",
    "libpng", "libjpeg", "md4c", "icc-sRGB-color-profile", "smooth-scaling-algorithm",
    "xserverhelper", "aglfn", "webgradients", "opengl-headers", "opengl-es2-headers",
]


def licence_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else list(files)


def main():
    tarball, output = sys.argv[1], sys.argv[2]
    entries = {}
    top = None
    with tarfile.open(tarball) as tar:
        for member in tar:
            top = top or member.name.split("/", 1)[0]
            if member.isfile() and posixpath.basename(member.name) == "qt_attribution.json":
                data = json.loads(tar.extractfile(member).read().decode("utf-8"), strict=False)
                for entry in data if isinstance(data, list) else [data]:
                    entry["_dir"] = posixpath.dirname(member.name)
                    entries.setdefault(entry.get("Id"), entry)
    missing = [name for name in LINKED if name not in entries]
    if missing:
        sys.exit("qt-notices: no attribution for " + ", ".join(missing))
    wanted = {}
    for name in LINKED:
        entry = entries[name]
        for file in licence_files(entry):
            wanted[posixpath.normpath(posixpath.join(entry["_dir"], file))] = None
    with tarfile.open(tarball) as tar:
        for member in tar:
            if member.name in wanted and member.isfile():
                wanted[member.name] = tar.extractfile(member).read().decode("utf-8", errors="replace")
    absent = [path for path, text in wanted.items() if text is None]
    if absent:
        sys.exit("qt-notices: licence files not in the tarball: " + ", ".join(absent))

    rule = "-" * 78
    with open(output, "w", encoding="utf-8", newline="\r\n") as out:
        version = top.rsplit("-", 1)[-1] if top else ""
        out.write(f"Third-party code in Qt {version} (qtbase) as built into fyllark.exe\n")
        out.write("=" * 78 + "\n\n")
        out.write("fyllark.exe links Qt statically. Qt itself is under the GNU Lesser General Public\n"
                  "License, version 3 (Qt-LGPL-3.0.txt). The parts of Qt's sources that others wrote\n"
                  "are listed below with their notices, as Qt's sources give them.\n")
        for name in LINKED:
            entry = entries[name]
            out.write(f"\n{rule}\n{entry.get('Name', name)}")
            if entry.get("Version"):
                out.write(f" {entry['Version']}")
            out.write("\n")
            for key, label in (("QtUsage", "Use"), ("Homepage", "Homepage"), ("License", "Licence"),
                               ("Copyright", "Copyright")):
                value = entry.get(key)
                if value:
                    value = "\n".join(line.rstrip() for line in str(value).strip().splitlines())
                    out.write(f"{label}: {value}\n")
            for file in licence_files(entry):
                text = wanted[posixpath.normpath(posixpath.join(entry["_dir"], file))]
                out.write("\n" + text.strip("\n") + "\n")


if __name__ == "__main__":
    main()
