#!/usr/bin/env python3
"""Every resource the sources name is in a resource file.

usage: resources_present.py SOURCE_DIR RESOURCES_DIR

A name like ":/res/svg/x.svg" or "url(:res/svg/x.svg)" in a source file is
looked up among the <file> entries of every .qrc under SOURCE_DIR and
RESOURCES_DIR (with the .qrc's prefix). A name missing there draws nothing at run time, without
any message. Names built at run time (with %1 or "+") are not seen here.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

NAME = re.compile(r'[\'"(]:/?(res/[A-Za-z0-9_@./-]+\.(?:svg|png|gif|jpg|ico))')


def listed(*dirs):
    names = set()
    for folder, _, files in (w for d in dirs for w in os.walk(d)):
        for f in files:
            if not f.endswith(".qrc"):
                continue
            root = ET.parse(os.path.join(folder, f)).getroot()
            for res in root.iter("qresource"):
                prefix = res.get("prefix", "/").strip("/")
                for entry in res.iter("file"):
                    name = entry.get("alias") or entry.text.strip()
                    names.add(os.path.normpath(os.path.join(prefix, name)))
    return names


def named(source_dir):
    found = {}
    for folder, _, files in os.walk(source_dir):
        for f in files:
            if not f.endswith((".cpp", ".h", ".qss", ".ui")):
                continue
            path = os.path.join(folder, f)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    for match in NAME.finditer(line):
                        found.setdefault(os.path.normpath(match.group(1)), f"{path}:{number}")
    return found


def main():
    source_dir, resources_dir = sys.argv[1], sys.argv[2]
    have = listed(source_dir, resources_dir)
    wanted = named(source_dir)
    if not wanted:
        print("no resource names found in the sources: the pattern is wrong")
        return 1
    missing = sorted((where, name) for name, where in wanted.items() if name not in have)
    for where, name in missing:
        print(f"{where}: {name} is in no resource file")
    print(f"{len(wanted)} resource names, {len(missing)} missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
