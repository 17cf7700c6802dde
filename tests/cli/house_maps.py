#!/usr/bin/env python3
# The house rules a newcomer relies on, held as the build holds the module
# order; each finding names a file and line:
# - every folder README of Orvelline (one per library folder) and of
#   platform/ui, windowserver, graphics and net (and any other platform
#   folder that has one) names each header of its folder by its full file
#   name;
# - no line of those READMEs, nor of Orvelline/README.md and
#   platform/README.md, runs over 120 words;
# - Orvelline/CMakeLists.txt and the READMEs' openings name subsystems by
#   their words alone, never by an outside number;
# - a source comes with a header of its own name (the sources without one
#   are listed below: the list only shrinks);
# - a thread of the process's own starts through platform/runloop/Ending.hpp
#   (`ending::startThread`), or is a queue's (the files still starting a raw
#   one are listed below: the list only shrinks).
# Usage: house_maps.py <source root>
import glob
import os
import re
import sys

MAX_WORDS = 120
# Platform folders that must have a map; any other with a README is held to it too.
PLATFORM_MAPPED = ["platform/ui", "platform/windowserver", "platform/graphics", "platform/net"]
TOP_READMES = ["Orvelline/README.md", "platform/README.md"]
SOURCE_FOLDERS = ["Orvelline", "platform", "QVMenuKit", "tools"]

# Numbering taken from outside the code: a part's number (whole or dotted),
# a subsystem's or a piece's number, a lettered section number, a ticket's
# number or round tag, and a bare number or range in parentheses beside a
# subsystem's name, as build comments once carried them. Ordinary numbers
# carry a unit or a word.
OUTSIDE_NUMBER = re.compile(
    r"\bParts? \d+(\.\d+)?\b|\bparts? \d+\.\d+\b"
    r"|\b[Ss]ubsystems? \d+"
    r"|\b[Pp]ieces?[- ]?\d+\b"
    r"|\bS\.\d{2,}\b"
    r"|\b[Ii]ssues? #?\d+|\[g\d+\]"
    r"|(?:^|(?<=[\s(#]))\(\d{1,2}(?:[-\u2013]\d{1,2})?\)")

# Sources without a header of their own name. A file leaves the list when it
# gains its header (the check fails until it does); none joins it. A program's
# main.cpp needs none.
SOURCES_WITHOUT_HEADER = {
    "Orvelline/app/ShellBluetooth.cpp",
    "Orvelline/app/ShellCombined.cpp",
    "Orvelline/app/ShellInvariant.cpp",
    "Orvelline/app/ShellLogo.cpp",
    "Orvelline/app/ShellPlacement.cpp",
    "Orvelline/app/ShellRules.cpp",
    "Orvelline/app/ShellSettings.cpp",
    "Orvelline/app/ShellUpdater.cpp",
    "Orvelline/battery/AccessoryReaders.cpp",
    "Orvelline/battery/BatteryGlyphDrawing.cpp",
    "Orvelline/battery/BatteryLiveChecks.cpp",
    "Orvelline/battery/DeviceNamesSelfTest.cpp",
    "Orvelline/bluetooth/BluetoothSelfTest.cpp",
    "Orvelline/boards/BucketSelfTestBoard.cpp",
    "Orvelline/boards/BucketSelfTestPlan.cpp",
    "Orvelline/carryover/LegacySelfTest.cpp",
    "Orvelline/conceal27/ButtonSide27Passes.cpp",
    "Orvelline/curtain/HideConceal.cpp",
    "Orvelline/feedback/records/FailureRecordsBody.cpp",
    "Orvelline/foundation/StallLedgerFormat.cpp",
    "Orvelline/foundation/StallLedgerRecords.cpp",
    "Orvelline/foundation/StallLedgerSpans.cpp",
    "Orvelline/foundation/StallLedgerWatch.cpp",
    "Orvelline/migration/ReconnectSelfTest.cpp",
    "Orvelline/mover/ItemMoverGeometry.cpp",
    "Orvelline/mover/MoveProbe.cpp",
    "Orvelline/mover/PointerRoute.cpp",
    "Orvelline/panels/PanelHeroes.cpp",
    "Orvelline/permissions/SurvivalClocks.cpp",
    "Orvelline/permissions/SurvivalSelfTest.cpp",
    "Orvelline/permissions/TestMacRules.cpp",
    "Orvelline/power/ChargeSelfTest.cpp",
    "Orvelline/profiles/PersonaArrange.cpp",
    "Orvelline/profiles/PersonaUpkeep.cpp",
    "Orvelline/restore/LayoutRestoreSelfTest.cpp",
    "Orvelline/restore/LayoutRestoreVerb.cpp",
    "Orvelline/restore/RestoreArming.cpp",
    "Orvelline/restore/RestoreAwaitSelfTest.cpp",
    "Orvelline/restore/RestoreOutcome.cpp",
    "Orvelline/settings/ArrangementActions.cpp",
    "Orvelline/settings/PaneInspection.cpp",
    "Orvelline/settings/SettingsRender.cpp",
    "Orvelline/settings/SettingsWindow.cpp",
    "Orvelline/settings/StyleActions.cpp",
    "Orvelline/settingssync/DedupeSelfTest.cpp",
    "Orvelline/settingssync/ReadFreeSelfTest.cpp",
    "Orvelline/system/LoginItemDoctor.cpp",
    "Orvelline/system/LoginItemSwitch.cpp",
    "Orvelline/updater/Card.cpp",
    "Orvelline/wifi/WiFiJoin.cpp",
    "Orvelline/wifi/WiFiSelfTest.cpp",
    "Orvelline/wizard/StaleSelfTest.cpp",
    "platform/fs/LogLines.cpp",
    "platform/fs/OwnFiles.cpp",
    "platform/graphics/RecordedPng.cpp",
    "platform/net/AccountServiceRoutes.cpp",
    "platform/net/FeedbackServiceHost.cpp",
    "platform/runloop/WallTimers.cpp",
    "platform/simstate/Discard.cpp",
    "platform/windowserver/AgentAssertions.cpp",
    "platform/windowserver/AppWindows.cpp",
    "platform/windowserver/Apps.cpp",
    "platform/windowserver/Boot.cpp",
    "platform/windowserver/CommandDrag.cpp",
    "platform/windowserver/Displays.cpp",
    "platform/windowserver/Input.cpp",
    "platform/windowserver/OpenURL.cpp",
    "platform/windowserver/PermissionPrompts.cpp",
    "platform/windowserver/Session.cpp",
    "platform/windowserver/SettingsPane.cpp",
    "platform/windowserver/StatusItems.cpp",
    "platform/windowserver/WindowList.cpp",
    "platform/windowserver/control/ControlPanel.cpp",
    "tools/simmac/PasskeyCommand.cpp",
    "tools/simmac/Tool.cpp",
    "tools/simmac/Usage.cpp",
}

# A thread started by hand rather than through ending::startThread.
THREAD_START = re.compile(
    r"std::thread\s*[({]|std::thread\s+[A-Za-z_]\w*\s*[({]|std::jthread\b"
    r"|std::async\s*\(|\bpthread_create\s*\(")
# Where such a start belongs: startThread itself and the queues' own threads.
THREAD_HOMES = {"platform/runloop/Ending.cpp", "platform/runloop/Queue.cpp"}
# Files that still start a thread by hand, with how many starts each holds.
# A count only falls: moving a start onto startThread lowers it here too.
RAW_THREADS = {
    # The end's own: its timers stop after every other thread.
    "platform/runloop/MainLoop.cpp": 1,
    "platform/runloop/WallTimers.cpp": 1,
}

findings = []


def find(where, line, text):
    findings.append(f"{where}:{line}: {text}")


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def library_folders():
    """Each folder of Orvelline with a library, headers or a README of its own."""
    folders = set()
    for line in read_lines("Orvelline/CMakeLists.txt"):
        m = re.match(r"\s*orv_module\(\s*\S+\s+(Orvelline/\S+)", line)
        if m:
            folders.add(m.group(1).rstrip("/"))
    for top, dirs, files in os.walk("Orvelline"):
        dirs.sort()
        if top != "Orvelline" and any(f.endswith(".hpp") or f == "README.md" for f in files):
            folders.add(top)
    return sorted(folders)


def check_map(folder):
    """The folder's README names each of the folder's own headers."""
    readme = os.path.join(folder, "README.md")
    if not os.path.isfile(readme):
        find(folder, 1, "the folder has no README.md; add one that says what it is and maps each of its headers")
        return
    lines = read_lines(readme)
    text = "\n".join(lines)
    # A missing name belongs in the map: its heading, else the first heading.
    headings = [i + 1 for i, l in enumerate(lines) if l.startswith("## ")]
    mapped = [i + 1 for i, l in enumerate(lines) if re.match(r"## .*(Files|Headers)", l)]
    at = (mapped or headings or [1])[0]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".hpp") or not os.path.isfile(os.path.join(folder, name)):
            continue
        # The bare name, or the name under this folder; not another folder's header of that name.
        own = re.compile(r"(?:^|(?<=[^\w/])|(?<=%s/))%s(?![\w.])"
                         % (re.escape(os.path.basename(folder)), re.escape(name)), re.M)
        if not own.search(text):
            find(readme, at, f"the map does not name {name} (a header of {folder}); add a line saying what it holds")


def check_words(readme):
    for n, line in enumerate(read_lines(readme), 1):
        words = len(line.split())
        if words > MAX_WORDS:
            find(readme, n, f"{words} words on one line (at most {MAX_WORDS}); split it by behaviour, keeping its facts")


def check_numbers(path, lines):
    for n, line in enumerate(lines, 1):
        found = [m.group(0).strip() for m in OUTSIDE_NUMBER.finditer(line)]
        if found:
            find(path, n, f"outside numbering {', '.join(repr(f) for f in found)}; "
                 "name the subsystem by its words alone")


def opening(readme):
    """The lines before the README's first section."""
    lines = read_lines(readme)
    for i, line in enumerate(lines):
        if line.startswith("## "):
            return lines[:i]
    return lines


def sources():
    for top in SOURCE_FOLDERS:
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".hpp", ".ipp")):
                    yield os.path.join(folder, name)


def check_headers():
    for path in sources():
        if not path.endswith(".cpp"):
            continue
        has = os.path.isfile(path[:-len(".cpp")] + ".hpp")
        if path in SOURCES_WITHOUT_HEADER and has:
            find(path, 1, "now has a header of its own name; take it off SOURCES_WITHOUT_HEADER in this check")
        elif not has and path not in SOURCES_WITHOUT_HEADER and os.path.basename(path) != "main.cpp":
            find(path, 1, f"a source without a header of its own name; add {os.path.basename(path)[:-4]}.hpp")
    for path in sorted(SOURCES_WITHOUT_HEADER):
        if not os.path.isfile(path):
            find(path, 1, "is gone; take it off SOURCES_WITHOUT_HEADER in this check")


def code_part(line):
    """The line without its comment (a line inside a block comment is all comment)."""
    stripped = line.lstrip()
    if stripped.startswith("/*") or re.match(r"\*(\s|/|$)", stripped):
        return ""
    return line.split("//", 1)[0]


def check_threads():
    seen = set()
    for path in sources():
        if path in THREAD_HOMES:
            continue
        starts = [(n, line.strip()) for n, line in enumerate(read_lines(path), 1)
                  if THREAD_START.search(code_part(line))]
        allowed = RAW_THREADS.get(path, 0)
        if starts or allowed:
            seen.add(path)
        if len(starts) > allowed:
            for n, text in starts:
                find(path, n, f"a thread started by hand ({len(starts)} in this file, {allowed} listed); "
                     f"start it with ending::startThread (platform/runloop/Ending.hpp): {text}")
        elif allowed and not starts:
            find(path, 1, "starts no thread by hand any more; take it off RAW_THREADS in this check")
        elif len(starts) < allowed:
            find(path, starts[0][0], f"{len(starts)} threads started by hand where RAW_THREADS lists {allowed}; "
                 "lower it there")
    for path in sorted(set(RAW_THREADS) - seen):
        find(path, 1, "is gone; take it off RAW_THREADS in this check")


def main():
    if len(sys.argv) != 2:
        print("usage: house_maps.py <source root>", file=sys.stderr)
        return 2
    root = sys.argv[1]
    if not os.path.isfile(os.path.join(root, "Orvelline", "CMakeLists.txt")):
        print(f"FAIL: {root} is not a source root (no Orvelline/CMakeLists.txt)")
        return 2
    os.chdir(root)

    readmes = []
    platform_maps = sorted(set(PLATFORM_MAPPED) | {os.path.dirname(r) for r in glob.glob("platform/*/README.md")})
    for folder in library_folders() + platform_maps:
        check_map(folder)
        readme = os.path.join(folder, "README.md")
        if os.path.isfile(readme):
            readmes.append(readme)
    for readme in readmes + TOP_READMES:
        check_words(readme)
    check_numbers("Orvelline/CMakeLists.txt", read_lines("Orvelline/CMakeLists.txt"))
    for readme in readmes + TOP_READMES:
        check_numbers(readme, opening(readme))
    check_headers()
    check_threads()

    if findings:
        print(f"FAIL: {len(findings)} break the house rules (tests/cli/house_maps.py says why each holds):")
        print("\n".join(findings))
        return 1
    print(f"PASS: {len(readmes)} folder READMEs map their headers in lines of at most {MAX_WORDS} words "
          f"without outside numbers; sources have their headers and threads start through startThread "
          f"({len(SOURCES_WITHOUT_HEADER)} sources without a header, {sum(RAW_THREADS.values())} raw thread starts listed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
