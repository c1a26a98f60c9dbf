#!/usr/bin/env python3
"""Writes the seed inputs under fuzz/corpus/TARGET/.

The symbols come from independent encoders (zint for the module grids,
dmtxwrite for Data Matrix codewords); the QR Code bit streams are put
together here segment by segment. Each seed follows the input layout of its
target (fuzz/fuzz_input.h and the comment at the top of each target).
Run from anywhere; needs zint and dmtxwrite (scripts/setup.sh --fixtures).
The output is committed, so fuzzing needs neither encoder.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def zint_modules(args, data):
    """The module rows of a zint symbol: lists of 0/1, no quiet zone."""
    out = subprocess.run(["zint", *args, "--dump", "-d", data], check=True,
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        digits = line.replace(" ", "").strip()
        if not digits:
            continue
        bits = []
        for c in digits:
            v = int(c, 16)
            bits.extend((v >> b) & 1 for b in (3, 2, 1, 0))
        rows.append(bits)
    return rows


def trim(rows, columns):
    return [r[:columns] for r in rows]


def qr(version, data):
    rows = zint_modules(["-b", "58", "--vers=%d" % version], data)
    return trim(rows, len(rows))


def dm(vers, columns, data):
    return trim(zint_modules(["-b", "71", "--vers=%d" % vers], data), columns)


def pack_bits(bits):
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        if b:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def word(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def side_word(side):
    """The two size bytes that ImageSide() turns into `side` (1..700)."""
    assert 1 <= side <= 700
    return word(side - 1)


def render(rows, module_px, quiet):
    """Upright pixel rows of a symbol, 1 dark, with a light quiet zone."""
    columns = len(rows[0])
    size_x = (columns + 2 * quiet) * module_px
    size_y = (len(rows) + 2 * quiet) * module_px
    pixels = [[0] * size_x for _ in range(size_y)]
    for y, row in enumerate(rows):
        for x, m in enumerate(row):
            if not m:
                continue
            for dy in range(module_px):
                for dx in range(module_px):
                    pixels[(y + quiet) * module_px + dy][(x + quiet) * module_px + dx] = 1
    return pixels


def bars(modules, module_px, quiet, height):
    """A one-row symbol as `height` equal pixel rows with a quiet zone."""
    row = [0] * (quiet * module_px)
    for m in modules:
        row += [m] * module_px
    row += [0] * (quiet * module_px)
    return [list(row) for _ in range(height)]


def centre(pixels, width, height):
    """pixels placed in the middle of a light width x height frame."""
    frame = [[0] * width for _ in range(height)]
    top = (height - len(pixels)) // 2
    left = (width - len(pixels[0])) // 2
    for y, row in enumerate(pixels):
        frame[top + y][left:left + len(row)] = row
    return frame


def bit_image(pixels):
    """The reader targets' layout: width, height, rows of (w + 7) / 8 bytes."""
    width, height = len(pixels[0]), len(pixels)
    out = side_word(width) + side_word(height)
    for row in pixels:
        out += pack_bits(row)
    return out


def grey_frame_bits(pixels):
    """The recognizer's layout in mode 1: one bit per pixel, no row padding."""
    width, height = len(pixels[0]), len(pixels)
    flat = [p for row in pixels for p in row]
    return side_word(width) + side_word(height) + b"\x01" + pack_bits(flat)


def grid(rows):
    return pack_bits([m for row in rows for m in row])


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits.extend((value >> (count - 1 - i)) & 1 for i in range(count))
        return self

    def codewords(self, total):
        bits = self.bits + [0] * ((-len(self.bits)) % 8)
        out = bytearray(pack_bits(bits))
        pad = [0xEC, 0x11]
        while len(out) < total:
            out.append(pad[len(out) % 2])
        return bytes(out)


ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"


def qr_stream(version, segments, total=26):
    """A version byte for qr_bitstream_fuzz, then the data codewords of the
    segments, (mode, payload) each, with terminator and pad codewords."""
    wide = 0 if version <= 9 else 1 if version <= 26 else 2
    count_bits = {1: (10, 12, 14), 2: (9, 11, 13), 4: (8, 16, 16), 8: (8, 10, 12), 13: (8, 10, 12)}
    b = Bits()
    for mode, payload in segments:
        b.put(mode, 4)
        if mode == 1:
            b.put(len(payload), count_bits[1][wide])
            for i in range(0, len(payload) - 2, 3):
                b.put(int(payload[i:i + 3]), 10)
            rest = len(payload) % 3
            if rest == 2:
                b.put(int(payload[-2:]), 7)
            elif rest == 1:
                b.put(int(payload[-1:]), 4)
        elif mode == 2:
            b.put(len(payload), count_bits[2][wide])
            for i in range(0, len(payload) - 1, 2):
                b.put(ALNUM.index(payload[i]) * 45 + ALNUM.index(payload[i + 1]), 11)
            if len(payload) % 2:
                b.put(ALNUM.index(payload[-1]), 6)
        elif mode == 4:
            b.put(len(payload), count_bits[4][wide])
            for c in payload:
                b.put(c, 8)
        elif mode == 8:  # payload: 13-bit values
            b.put(len(payload), count_bits[8][wide])
            for v in payload:
                b.put(v, 13)
        elif mode == 13:  # payload: 13-bit values, subset 1
            b.put(1, 4)
            b.put(len(payload), count_bits[13][wide])
            for v in payload:
                b.put(v, 13)
        elif mode == 7:  # payload: the ECI value below 128
            b.put(payload, 8)
        elif mode == 3:
            b.put(payload, 16)
        # 5 and 9 carry nothing here
    b.put(0, 4)
    return bytes([version - 1]) + b.codewords(total)


def dmtx_codewords(text, scheme):
    out = subprocess.run(["dmtxwrite", "-c", "-e", scheme], input=text.encode(), check=True,
                         capture_output=True).stdout.decode()
    return bytes(int(line[2:]) for line in out.split() if line.startswith("d:"))


# dm_decoder_fuzz's size table: the choice byte c picks DM_SIZES[c % 21]
# below 160 and DM_SIZES[c % 30] from 160 to 223.
DM_SIZES = [(18, 8), (32, 8), (26, 12), (36, 12), (36, 16), (48, 16), (10, 10), (12, 12),
            (14, 14), (16, 16), (18, 18), (20, 20), (22, 22), (24, 24), (26, 26), (32, 32),
            (36, 36), (40, 40), (44, 44), (48, 48), (52, 52), (64, 64), (72, 72), (80, 80),
            (88, 88), (96, 96), (104, 104), (120, 120), (132, 132), (144, 144)]


def dm_size_byte(columns, rows):
    index = DM_SIZES.index((columns, rows))
    if index < 21:
        return index
    return next(c for c in range(160, 224) if c % 30 == index)


def dm_grid_seed(vers, columns, rows, text):
    symbol = dm(vers, columns, text)
    assert len(symbol) == rows and len(symbol[0]) == columns
    return bytes([dm_size_byte(columns, rows)]) + grid(symbol)


def main():
    for tool in ("zint", "dmtxwrite"):
        if shutil.which(tool) is None:
            sys.exit("make_corpus: %s not found (scripts/setup.sh --fixtures)" % tool)

    qr1 = qr(1, "HELLO WORLD")
    qr2 = qr(2, "https://example.com/q")
    qr3 = qr(3, "01234567890123456789")
    qr7 = qr(7, "version seven needs version information bits")
    dm12 = dm(2, 12, "AB12")
    dm16 = dm(4, 16, "Data Matrix 16")
    ean13 = zint_modules(["-b", "13"], "400638133393")[0]
    ean13 = ean13[:max(i for i, m in enumerate(ean13) if m) + 1]

    seeds = {
        "qr_reader_fuzz": {
            "v1_3px": bit_image(render(qr1, 3, 4)),
            "v2_2px": bit_image(render(qr2, 2, 4)),
            "v3_2px_in_frame": bit_image(centre(render(qr3, 2, 2), 120, 100)),
        },
        "dm_reader_fuzz": {
            "dm12_5px": bit_image(render(dm12, 5, 2)),
            "dm16_4px_in_frame": bit_image(centre(render(dm16, 4, 2), 110, 96)),
        },
        "qr_decoder_fuzz": {
            "v1": bytes([0]) + grid(qr1),
            "v2": bytes([1]) + grid(qr2),
            "v7": bytes([6]) + grid(qr7),
            "odd_dimension_23": bytes([224, 22]) + grid(qr1),
        },
        "dm_decoder_fuzz": {
            "s10": dm_grid_seed(1, 10, 10, "12"),
            "s16": dm_grid_seed(4, 16, 16, "Data Matrix 16"),
            "r18x8": dm_grid_seed(25, 18, 8, "AB"),
            "r36x16": dm_grid_seed(29, 36, 16, "rectangle"),
            "s64": dm_grid_seed(16, 64, 64, "four regions " * 8),
            "odd_11x13": bytes([224, 10, 12]) + grid(dm12),
        },
        "qr_bitstream_fuzz": {
            "numeric": qr_stream(1, [(1, "01234567")]),
            "alnum": qr_stream(1, [(2, "AC-42 $%*")]),
            "byte": qr_stream(1, [(4, b"hello\x80\x7f")]),
            "kanji": qr_stream(1, [(8, [0x0D9F, 0x1AAA])]),
            "gb2312": qr_stream(1, [(13, [0x03BE, 0x0001])]),
            "eci_byte": qr_stream(1, [(7, 26), (4, b"eci")]),
            "fnc1_alnum": qr_stream(1, [(5, None), (2, "A%%B%C")]),
            "append_mixed": qr_stream(1, [(3, 0x1234), (1, "12"), (2, "X"), (4, b"z")]),
            "v10_numeric": qr_stream(10, [(1, "9876543210")], 60),
            "v27_byte": qr_stream(27, [(4, b"long counts")], 40),
        },
        "dm_bitstream_fuzz": {
            "ascii": dmtx_codewords("Hello 123456", "a"),
            "c40": dmtx_codewords("HELLO WORLD 2024", "c"),
            "text": dmtx_codewords("hello world, text", "t"),
            "x12": dmtx_codewords("ABC*123>XYZ\r", "x"),
            "edifact": dmtx_codewords("EDIFACT: @ABC", "e"),
            "base256": dmtx_codewords("bytes \x01\x02\xff", "8"),
            "macro05": bytes([236, 66, 67, 129]),
            "shifts": bytes([235, 66, 232, 241, 27, 142, 164, 254]),
        },
        "recognizer_fuzz": {
            "qr_v2": grey_frame_bits(centre(render(qr2, 2, 4), 72, 72)),
            "dm16": grey_frame_bits(centre(render(dm16, 3, 2), 72, 72)),
            "ean13": grey_frame_bits(bars(ean13, 2, 10, 24)),
            "tiny_3x2": side_word(3) + side_word(2) + b"\x00" + bytes([0, 255, 0, 255, 0, 255]),
        },
    }

    for target, files in seeds.items():
        directory = os.path.join(CORPUS, target)
        if os.path.isdir(directory):
            shutil.rmtree(directory)
        os.makedirs(directory)
        for name, content in files.items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(content)


if __name__ == "__main__":
    main()
