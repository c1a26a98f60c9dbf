#!/usr/bin/env python3
"""Checks the --json lines of a vistrel command against its tab-separated
lines for the same input, read back with Python's own JSON parser.

  json_lines.py scan TAB_OUT JSON_OUT [--time]
  json_lines.py gesture TAB_OUT JSON_OUT
  json_lines.py track TAB_OUT JSON_OUT FRAME...
  json_lines.py gyro TAB_OUT JSON_OUT FRAME...

FRAME... names the file of every frame (by index), or one name for all.
Every JSON line must be strict UTF-8 and strict JSON (no NaN or Infinity),
one object with the documented keys in the documented order, and say what
the tab line says: texts unescaped from the tab form and decoded as UTF-8
with U+FFFD for each maximal ill-formed subsequence, numbers equal to the
printed ones, - as null, 1/0 as true/false. Prints each difference and
exits 1 when there is one.
"""
import json
import math
import sys

failures = []


def fail(message):
    failures.append(message)


def unescape(field):
    """The bytes of a tab-output text: \\\\, \\t, \\n, \\r and \\xHH undone."""
    out = bytearray()
    i = 0
    while i < len(field):
        c = field[i]
        if c == 0x5C and i + 1 < len(field):
            e = field[i + 1]
            if e == ord("x"):
                out.append(int(field[i + 2:i + 4], 16))
                i += 4
                continue
            out.append({ord("\\"): 0x5C, ord("t"): 9, ord("n"): 10, ord("r"): 13}[e])
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def text(field):
    return unescape(field).decode("utf-8", "replace")


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def parse(line, where):
    try:
        value = json.loads(line.decode("utf-8"), parse_constant=reject_constant)
    except (UnicodeDecodeError, ValueError) as error:
        fail(f"{where}: not strict JSON in UTF-8 ({error}): {line!r}")
        return None
    if not isinstance(value, dict):
        fail(f"{where}: not an object: {line!r}")
        return None
    return value


def number(field):
    """A printed number, or None for what JSON cannot hold."""
    value = float(field)
    return None if math.isnan(value) or math.isinf(value) else value


def expect(where, got, wanted):
    if got != wanted:
        fail(f"{where}: {got!r}, expected {wanted!r}")


def expect_keys(where, obj, keys):
    expect(f"{where}: keys", list(obj), keys)


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def check_scan(tab, obj, where, timed):
    if tab[1] == b"ERROR":
        expect_keys(where, obj, ["file", "error"])
        expect(f"{where}: error", obj.get("error"), text(tab[2]))
        return
    keys = ["file", "format", "text", "points"] + (["microseconds"] if timed else [])
    expect_keys(where, obj, keys)
    found = tab[1] != b"-"
    expect(f"{where}: format", obj.get("format"), tab[1].decode() if found else None)
    expect(f"{where}: text", obj.get("text"), text(tab[2]))
    points = obj.get("points")
    if not isinstance(points, list) or not all(
            isinstance(p, list) and len(p) == 2 and all(is_number(v) for v in p) for p in points):
        fail(f"{where}: points are not [[x,y],...]: {points!r}")
    elif found != bool(points):
        fail(f"{where}: {len(points)} points for a result {'found' if found else 'not found'}")
    if timed:
        us = obj.get("microseconds")
        if not is_number(us) or us < 0:
            fail(f"{where}: microseconds {us!r}")
        if len(tab) != 4:
            fail(f"{where}: the tab line has no time column")


def check_gesture(tab, obj, where):
    if tab[1] == b"ERROR":
        expect_keys(where, obj, ["file", "error"])
        expect(f"{where}: error", obj.get("error"), text(tab[2]))
        return
    expect_keys(where, obj, ["file", "detection"])
    detection = obj.get("detection")
    if tab[1] == b"-":
        expect(f"{where}: detection", detection, None)
        return
    if not isinstance(detection, dict):
        fail(f"{where}: detection {detection!r}")
        return
    expect_keys(where + ": detection", detection, ["x", "y", "width", "height", "score"])
    for key, field in zip(["x", "y", "width", "height"], tab[1:5]):
        value = detection.get(key)
        if not isinstance(value, int) or value != int(field):
            fail(f"{where}: {key} {value!r}, expected {int(field)}")
    expect(f"{where}: score", detection.get("score"), number(tab[5]))


def check_track(tab, obj, where, frame_name):
    expect_keys(where, obj, ["index", "file", "id", "box", "correlation", "visible"])
    expect(f"{where}: index", obj.get("index"), int(tab[0]))
    expect(f"{where}: file", obj.get("file"), frame_name(int(tab[0])))
    expect(f"{where}: id", obj.get("id"), text(tab[1]))
    box = obj.get("box")
    if not isinstance(box, dict):
        fail(f"{where}: box {box!r}")
    else:
        expect_keys(where + ": box", box, ["left", "top", "right", "bottom"])
        for key, field in zip(["left", "top", "right", "bottom"], tab[2:6]):
            expect(f"{where}: {key}", box.get(key), number(field))
    expect(f"{where}: correlation", obj.get("correlation"), number(tab[6]))
    expect(f"{where}: visible", obj.get("visible"), {b"1": True, b"0": False}[tab[7]])


def check_gyro(tab, obj, where, frame_name):
    expect_keys(where, obj, ["index", "file", "transform"])
    expect(f"{where}: index", obj.get("index"), int(tab[0]))
    expect(f"{where}: file", obj.get("file"), frame_name(int(tab[0])))
    values = [number(f) for f in tab[1:10]]
    expect(f"{where}: transform", obj.get("transform"), [values[0:3], values[3:6], values[6:9]])


def main():
    command, tab_path, json_path = sys.argv[1:4]
    extra = sys.argv[4:]
    with open(tab_path, "rb") as f:
        tab_lines = f.read().split(b"\n")
    with open(json_path, "rb") as f:
        json_lines = f.read().split(b"\n")
    for name, lines in (("tab", tab_lines), ("json", json_lines)):
        if lines[-1] != b"":
            fail(f"the {name} output does not end in a newline")
        del lines[-1]
    if len(tab_lines) != len(json_lines):
        fail(f"{len(json_lines)} JSON lines for {len(tab_lines)} tab lines")
    if not tab_lines:
        fail("no lines to compare")

    def frame_name(index):
        return extra[0] if len(extra) == 1 else extra[index]

    for n, (tab_line, json_line) in enumerate(zip(tab_lines, json_lines), 1):
        where = f"{command} line {n}"
        obj = parse(json_line, where)
        if obj is None:
            continue
        tab = tab_line.split(b"\t")
        if command in ("scan", "gesture"):
            expect(f"{where}: file", obj.get("file"), text(tab[0]))
        try:
            if command == "scan":
                check_scan(tab, obj, where, "--time" in extra)
            elif command == "gesture":
                check_gesture(tab, obj, where)
            elif command == "track":
                check_track(tab, obj, where, frame_name)
            elif command == "gyro":
                check_gyro(tab, obj, where, frame_name)
            else:
                sys.exit(f"unknown command {command}")
        except (IndexError, KeyError, ValueError) as error:
            fail(f"{where}: the tab line {tab_line!r} does not fit ({error!r})")

    for message in failures:
        print(message, file=sys.stderr)
    sys.exit(1 if failures else 0)


main()
