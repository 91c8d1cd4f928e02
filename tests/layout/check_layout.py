#!/usr/bin/env python3
"""Checks the house drawn from the product's includes.

Every library folder has a floor; a file may include headers of its own folder and of folders on
lower floors only, so no include runs upwards and no two folders include each other. Libraries
without widgets include no widget header, and the window's headers stay with the window.
Usage: check_layout.py SOURCE_DIR [RECORDER_BINARY]
"""
import os
import re
import subprocess
import sys

# Lowest first. Folders on one floor do not include each other.
FLOORS = [
    ["protocol", "version", "base", "args"],
    ["framework", "sound", "devices"],
    ["comm", "trends", "res"],
    ["settings", "record", "monitor", "publish"],
    ["devices/ui", "trends/ui", "record/ui", "publish/ui", "tools/common", "board"],
    ["app", "tools/sim", "tools/rec", "board/ui"],
    ["tools/board"],
]
WIDGET_FREE = ["protocol", "comm", "devices", "settings", "sound", "record", "trends", "tools",
               "publish", "board"]
WINDOW_HEADERS = ("monitor/MonitorState.h", "monitor/RefreshCore.h", "monitor/MonitorDlg.h")
PRODUCT_DIRS = sorted({folder.split("/")[0] for floor in FLOORS for folder in floor})
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_WIDGET_INCLUDE = re.compile(r'^\s*#\s*include\s+<Qt(Widgets|Gui)/|^\s*#\s*include\s+<Q(Widget|Dialog|Painter|Image|Action|Menu|Label|PushButton|ComboBox|CheckBox|ProgressBar|MessageBox)\b')


def folder_of(path):
    """The library folder a source path belongs to: the deepest listed folder holding it."""
    best = None
    for floor in FLOORS:
        for folder in floor:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
    return best


def floor_of(folder):
    return next(index for index, floor in enumerate(FLOORS) if folder in floor)


def main():
    source = sys.argv[1]
    faults = []
    for top in PRODUCT_DIRS:
        for root, _, files in os.walk(os.path.join(source, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(root, name), source)
                here = folder_of(path)
                with open(os.path.join(source, path), encoding="utf-8") as text:
                    lines = text.read().splitlines()
                for number, line in enumerate(lines, 1):
                    where = f"{path}:{number}"
                    if any(path.startswith(f + "/") for f in WIDGET_FREE) and "/ui/" not in path \
                            and QT_WIDGET_INCLUDE.search(line):
                        faults.append(f"{where}: a library without widgets includes {line.strip()}")
                    if here == "protocol" and re.match(r'^\s*#\s*include\s+<Q', line):
                        faults.append(f"{where}: the protocol library includes Qt: {line.strip()}")
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if "/" not in included:
                        faults.append(f"{where}: include \"{included}\" does not name its folder")
                        continue
                    there = folder_of(included)
                    if there is None or there == here:
                        continue
                    if included in WINDOW_HEADERS and here not in ("monitor", "app"):
                        faults.append(f"{where}: {here} includes the window's {included}")
                    if floor_of(there) >= floor_of(here):
                        faults.append(f"{where}: {here} (floor {floor_of(here)}) includes "
                                      f"{included} of {there} (floor {floor_of(there)})")
    if len(sys.argv) > 2:
        libraries = subprocess.run(["ldd", sys.argv[2]], capture_output=True, text=True,
                                   check=True).stdout
        for library in ("libQt6Gui", "libQt6Widgets"):
            if library in libraries:
                faults.append(f"{sys.argv[2]} links {library}")
    for fault in faults:
        print(fault)
    print(f"layout: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
