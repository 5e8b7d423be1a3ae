#!/usr/bin/env python3
"""Writes a Wine prefix folder by hand (no wineboot): system.reg and user.reg in Wine's format with
KRETSDOK's keys, and the drive with a template folder and KRETSDOK.INI.

  wine_prefix.py FOLDER many N     N keys below KRETSDOK's key, each naming a template folder
  wine_prefix.py FOLDER deep N     one key N levels deep below KRETSDOK's key
"""
import os
import sys

HEADER = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n"
KEY = "Software\\\\Wow6432Node\\\\KRETSDOK"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    folder, kind, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    drive = os.path.join(folder, "drive_c")
    os.makedirs(os.path.join(folder, "dosdevices"), exist_ok=True)
    link = os.path.join(folder, "dosdevices", "c:")
    if not os.path.lexists(link):
        os.symlink("../drive_c", link)
    parts = [HEADER, "\n[%s] 1797621081\n\"RDS\"=\"C:\\\\Mallar\\\\\"\n" % KEY]
    if kind == "many":
        for i in range(count):
            parts.append("\n[%s\\\\Site%d] 1797621081\n#time=1dd8f2\n\"RDS\"=\"C:\\\\Mallar\\\\%d\\\\\"\n"
                         % (KEY, i, i))
    elif kind == "deep":
        parts.append("\n[%s%s] 1797621081\n\"RDS\"=\"C:\\\\Djup\\\\\"\n" % (KEY, "\\\\k" * count))
    else:
        sys.exit("unknown kind " + kind)
    write(os.path.join(folder, "system.reg"), "".join(parts))
    write(os.path.join(folder, "user.reg"),
          "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
          "\n[Environment] 1797621081\n\"TEMP\"=\"C:\\\\users\\\\kd\\\\Temp\"\n")
    write(os.path.join(drive, "windows", "KRETSDOK.INI"), "[CURREPORT]\r\nREPORT_ID=FBLTAY\r\nREPORT_FIRST=1\r\n")
    os.makedirs(os.path.join(drive, "Mallar"), exist_ok=True)


if __name__ == "__main__":
    main()
