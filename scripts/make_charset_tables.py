#!/usr/bin/env python3
"""Writes src/barcode/common/charset_tables.cc: the mapping of every legacy
character set that charsets.cc decodes, dumped from glibc's iconv tool.

Usage: scripts/make_charset_tables.py [OUTPUT]

Single-byte sets become 128-entry tables for the bytes 0x80..0xFF (U+FFFD
where iconv has no character). Multi-byte sets become sorted runs: a first
code, a count and either the code point of the first code (consecutive
codes map to consecutive code points) or, for the irregular rest, an
offset into a flat array of BMP code points. GB18030's four-byte codes are
runs over their linear index. Every mapping is checked by decoding all of
it once more in one strict iconv call. The script prints the tables' size.
"""
import os
import re
import shutil
import subprocess
import sys

DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "barcode",
                           "common", "charset_tables.cc")


def iconv(data, charset, lenient):
    args = ["iconv"] + (["-c"] if lenient else []) + ["-f", charset, "-t", "UTF-32BE"]
    p = subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if not lenient and p.returncode != 0:
        raise SystemExit("iconv failed on %s" % charset)
    raw = p.stdout
    return [int.from_bytes(raw[i:i + 4], "big") for i in range(0, len(raw), 4)]


def decode_lines(codes, charset):
    data = b"".join(c + b"\n" for c in codes)
    cps = iconv(data, charset, True)
    lines, cur = [], []
    for cp in cps:
        if cp == 0x0A:
            lines.append(cur)
            cur = []
        else:
            cur.append(cp)
    if cur or len(lines) != len(codes):
        raise SystemExit("unexpected line structure from iconv for %s" % charset)
    return lines


def decode_each(codes, charset):
    """Decodes every byte string of codes on its own line; None where iconv
    does not give exactly one non-ASCII character for it. Candidates are then
    decoded together without -c: where strict iconv stops (iconv -c had
    skipped an invalid lead byte and decoded what followed), the candidate is
    dropped and the check goes on after it."""
    lines = decode_lines(codes, charset)
    result = [line[0] if len(line) == 1 and line[0] >= 0x80 else None for line in lines]
    todo = [i for i, cp in enumerate(result) if cp is not None]
    while todo:
        data = b"".join(codes[i] for i in todo)
        p = subprocess.run(["iconv", "-f", charset, "-t", "UTF-32BE"], input=data,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        raw = p.stdout
        got = [int.from_bytes(raw[k:k + 4], "big") for k in range(0, len(raw), 4)]
        if p.returncode == 0:
            if got != [result[i] for i in todo]:
                raise SystemExit("strict decoding disagrees for %s" % charset)
            break
        m = re.search(r"position (\d+)", p.stderr.decode(errors="replace"))
        if not m:
            raise SystemExit("iconv failed on %s" % charset)
        pos = int(m.group(1))
        offset, k = 0, 0
        while offset + len(codes[todo[k]]) <= pos:
            offset += len(codes[todo[k]])
            k += 1
        if offset != pos or got[:k] != [result[i] for i in todo[:k]]:
            raise SystemExit("strict decoding disagrees for %s" % charset)
        result[todo[k]] = None
        todo = todo[k + 1:]
    return result


def version():
    p = subprocess.run(["iconv", "--version"], stdout=subprocess.PIPE, text=True)
    return p.stdout.splitlines()[0].strip()


SINGLE = [
    ("kIso8859_2Table", "ISO-8859-2"), ("kIso8859_3Table", "ISO-8859-3"),
    ("kIso8859_4Table", "ISO-8859-4"), ("kIso8859_5Table", "ISO-8859-5"),
    ("kIso8859_6Table", "ISO-8859-6"), ("kIso8859_7Table", "ISO-8859-7"),
    ("kIso8859_8Table", "ISO-8859-8"), ("kIso8859_9Table", "ISO-8859-9"),
    ("kIso8859_10Table", "ISO-8859-10"), ("kIso8859_11Table", "ISO-8859-11"),
    ("kIso8859_13Table", "ISO-8859-13"), ("kIso8859_14Table", "ISO-8859-14"),
    ("kIso8859_15Table", "ISO-8859-15"), ("kIso8859_16Table", "ISO-8859-16"),
    ("kWindows1250Table", "WINDOWS-1250"), ("kWindows1251Table", "WINDOWS-1251"),
    ("kWindows1252Table", "WINDOWS-1252"), ("kWindows1256Table", "WINDOWS-1256"),
]


def two_byte_codes(leads, trails):
    return [(l << 8) | t for l in leads for t in trails]


def rng(a, b):
    return list(range(a, b + 1))


MULTI = [
    # name, iconv charset, lead bytes, trail bytes
    ("kShiftJis", "SHIFT_JIS", rng(0x81, 0x9F) + rng(0xE0, 0xFC), rng(0x40, 0x7E) + rng(0x80, 0xFC)),
    ("kGb18030", "GB18030", rng(0x81, 0xFE), rng(0x40, 0x7E) + rng(0x80, 0xFE)),
    ("kGb2312", "EUC-CN", rng(0xA1, 0xFE), rng(0xA1, 0xFE)),
    ("kBig5", "BIG5", rng(0x81, 0xFE), rng(0x40, 0x7E) + rng(0xA1, 0xFE)),
    ("kEucKr", "EUC-KR", rng(0xA1, 0xFE), rng(0xA1, 0xFE)),
]

# EUC-CN is GB18030's GB2312 area but for a few characters: its table lists
# which codes it has and defers to GB18030 for them.
BASE = {"EUC-CN": "GB18030"}

SPLIT_MIN = 9   # a consecutive stretch this long gets its own run
GAP_FILL = 4    # undefined codes bridged with U+FFFD inside an irregular run


def make_runs(pairs, flat):
    """pairs: sorted (code, cp). Returns runs (first, count, value, irregular)
    and appends irregular code points to flat."""
    # Maximal consecutive stretches.
    stretches = []
    for code, cp in pairs:
        if stretches and stretches[-1][0] + stretches[-1][2] == code and \
                stretches[-1][1] + stretches[-1][2] == cp:
            stretches[-1][2] += 1
        else:
            stretches.append([code, cp, 1])
    runs = []
    pending = []  # (code, cp) of the current irregular run

    def flush():
        if not pending:
            return
        first = pending[0][0]
        count = pending[-1][0] - first + 1
        if count == 1:
            runs.append((first, 1, pending[0][1], False))
        else:
            offset = len(flat)
            cells = [0xFFFD] * count
            for code, cp in pending:
                cells[code - first] = cp
            flat.extend(cells)
            runs.append((first, count, offset, True))
        pending.clear()

    for code, cp, n in stretches:
        if n >= SPLIT_MIN or any(cp + i > 0xFFFF for i in range(n)):
            flush()
            runs.append((code, n, cp, False))
            continue
        if pending and code - pending[-1][0] - 1 > GAP_FILL:
            flush()
        for i in range(n):
            pending.append((code + i, cp + i))
    flush()
    return runs


def gb18030_index(b1, b2, b3, b4):
    return (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30)



def emit_single_byte_tables(lines):
    """Appends the 128-entry tables of the single-byte sets; returns their
    size in bytes."""
    size = 0
    for name, cs in SINGLE:
        codes = [bytes([b]) for b in range(0x80, 0x100)]
        cps = decode_each(codes, cs)
        cells = [cp if cp is not None else 0xFFFD for cp in cps]
        assert all(c <= 0xFFFF for c in cells)
        size += 2 * len(cells)
        lines.append("// %s, bytes 0x80..0xFF." % cs)
        lines.append("const uint16_t %s[128] = {" % name)
        for i in range(0, 128, 8):
            lines.append("    " + " ".join("0x%04X," % c for c in cells[i:i + 8]))
        lines.append("};")
        lines.append("")
    return size


def emit_two_byte_tables(lines, summary):
    """Appends the runs and flat arrays of the multi-byte sets' two-byte
    codes and a summary line per set; returns their size in bytes."""
    size = 0
    decoded = {}
    for name, cs, leads, trails in MULTI:
        codes = two_byte_codes(leads, trails)
        cps = decode_each([bytes([c >> 8, c & 0xFF]) for c in codes], cs)
        pairs = [(c, cp) for c, cp in zip(codes, cps) if cp is not None]
        decoded[cs] = dict(pairs)
        flat = []
        base = BASE.get(cs)
        if base:
            # Codes that decode as in the base set become runs that defer to it;
            # the rest is tabled here.
            same = [(c, cp) for c, cp in pairs if decoded[base].get(c) == cp]
            rest = [(c, cp) for c, cp in pairs if decoded[base].get(c) != cp]
            runs = []
            for c, _ in same:
                if runs and runs[-1][0] + runs[-1][1] == c:
                    runs[-1][1] += 1
                else:
                    runs.append([c, 1])
            runs = [(first, count, 0, "base") for first, count in runs] + make_runs(rest, flat)
            runs.sort()
        else:
            runs = make_runs(pairs, flat)
        nbytes = 8 * len(runs) + 2 * len(flat)
        size += nbytes
        summary.append("%s: %d codes, %d runs, %d flat, %d bytes"
                       % (cs, len(pairs), len(runs), len(flat), nbytes))
        lines.append("// %s two-byte codes: %d characters." % (cs, len(pairs)))
        lines.append("const uint16_t %sFlat[] = {" % name)
        for i in range(0, len(flat), 8):
            lines.append("    " + " ".join("0x%04X," % c for c in flat[i:i + 8]))
        if not flat:
            lines.append("    0xFFFD,")
        lines.append("};")
        lines.append("const CodeRun %sRuns[] = {" % name)
        for first, count, value, irregular in runs:
            if irregular == "base":
                lines.append("    {0x%04X, %d, kFromBase}," % (first, count))
            elif irregular:
                lines.append("    {0x%04X, %d, kIrregular | %d}," % (first, count, value))
            else:
                lines.append("    {0x%04X, %d, 0x%04X}," % (first, count, value))
        lines.append("};")
        base_name = "&" + dict((c, n) for n, c, _, _ in MULTI)[base] + "Table" if base else "nullptr"
        lines.append("const CodeTable %sTable = {%sRuns, sizeof(%sRuns) / sizeof(%sRuns[0]), %sFlat, %s};"
                     % (name, name, name, name, name, base_name))
        lines.append("")
    return size


def emit_gb18030_four_byte_runs(lines, summary):
    """Appends the runs of GB18030's four-byte codes, by linear index: the
    BMP part (first byte 0x81..0x84) and the supplementary planes (first
    byte 0x90..0xE3), and their summary line; returns their size in bytes."""
    four = []
    for b1 in rng(0x81, 0x84) + rng(0x90, 0xE3):
        for b2 in rng(0x30, 0x39):
            for b3 in rng(0x81, 0xFE):
                for b4 in rng(0x30, 0x39):
                    four.append((b1, b2, b3, b4))
    cps = decode_each([bytes(q) for q in four], "GB18030")
    pairs = [(gb18030_index(*q), cp) for q, cp in zip(four, cps) if cp is not None]
    runs = []
    for idx, cp in pairs:
        if runs and runs[-1][0] + runs[-1][1] == idx and runs[-1][2] + runs[-1][1] == cp:
            runs[-1][1] += 1
        else:
            runs.append([idx, 1, cp])
    nbytes = 12 * len(runs)
    summary.append("GB18030 four-byte: %d codes, %d runs, %d bytes" % (len(pairs), len(runs), nbytes))
    lines.append("// GB18030 four-byte codes by linear index: %d characters." % len(pairs))
    lines.append("const LinearRun kGb18030FourByteRuns[] = {")
    for idx, count, cp in runs:
        lines.append("    {%d, %d, 0x%04X}," % (idx, count, cp))
    lines.append("};")
    lines.append("const int kGb18030FourByteRunCount = "
                 "sizeof(kGb18030FourByteRuns) / sizeof(kGb18030FourByteRuns[0]);")
    return nbytes


def main():
    if len(sys.argv) > 2:
        raise SystemExit("usage: scripts/make_charset_tables.py [OUTPUT]")
    out_path = sys.argv[1] if len(sys.argv) == 2 else DEFAULT_OUT
    if shutil.which("iconv") is None:
        raise SystemExit("iconv not found")
    # The first line names the script's documented entry point, the .sh
    # wrapper that runs this one.
    lines = [
        "// Generated by scripts/make_charset_tables.sh from %s; do not edit." % version(),
        "#include \"barcode/common/charset_tables.h\"",
        "",
        "namespace quillon {",
        "namespace charset_tables {",
        "",
    ]
    summary = []
    size = emit_single_byte_tables(lines)
    size += emit_two_byte_tables(lines, summary)
    size += emit_gb18030_four_byte_runs(lines, summary)
    lines += ["", "}  // namespace charset_tables", "}  // namespace quillon"]

    summary.append("total table size: %d bytes" % size)
    lines[1:1] = ["// " + x for x in summary]
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    for s in summary:
        print(s)


if __name__ == "__main__":
    main()
