#!/usr/bin/env python3
"""Reference CELP decoder for the tests, in double precision.

Written from the algorithm description alone, without sharing code or tables
with the C++ decoder: it reads the FS-1016 quantiser tables from their text
form, decodes a file of 18-byte frames and writes 16-bit little-endian samples.

usage: celp_reference.py TABLES FRAMES OUTPUT
"""

import math
import struct
import sys

FRAME_BYTES = 18
SUBFRAME = 60
HISTORY = 147

LSP_WIDTHS = [3, 4, 4, 4, 4, 3, 3, 3, 3, 3]
SUBFRAME_WIDTHS = [(8, 5, 9, 5), (6, 5, 9, 5), (8, 5, 9, 5), (6, 5, 9, 5)]
TRAILING_WIDTHS = [1, 4, 1]


def read_tables(path):
    sections = {}
    name = None
    with open(path) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            if line.startswith("["):
                name = line.strip("[]")
                sections[name] = []
            else:
                sections[name].append([float(v) for v in line.split()])
    lsp_rows = sections["lsp_levels_hz"]
    flat = lambda rows: [v for row in rows for v in row]
    return (lsp_rows, flat(sections["pitch_gain"]), flat(sections["codebook_gain"]),
            [int(v) for v in flat(sections["stochastic_codebook"])])


def pitch_table():
    table = []
    for d in range(20, 26):
        table += [d, d + 0.33334, d + 0.66667]
    table += [26.0 + 0.25 * i for i in range(32)]
    for d in range(34, 80):
        table += [d, d + 0.33334, d + 0.66667]
    table += list(range(80, 148))
    assert len(table) == 256
    # Each entry is stored in single precision.
    return [struct.unpack("<f", struct.pack("<f", v))[0] for v in table]


def unpack(frame):
    words = [frame[2 * w] + 256 * frame[2 * w + 1] for w in range(9)]
    bits = [(words[j // 16] >> (15 - j % 16)) & 1 for j in range(144)]
    pos = 0

    def take(width):
        nonlocal pos
        value = 0
        for k in range(width):
            value |= bits[pos] << k
            pos += 1
        return value

    lsp = [take(w) for w in LSP_WIDTHS]
    subframes = [tuple(take(w) for w in widths) for widths in SUBFRAME_WIDTHS]
    for w in TRAILING_WIDTHS:
        take(w)
    assert pos == 144
    return lsp, subframes


def lsp_to_pc(f):
    p = [-2.0 * math.cos(2.0 * math.pi * f[2 * k]) for k in range(5)]
    q = [-2.0 * math.cos(2.0 * math.pi * f[2 * k + 1]) for k in range(5)]
    a, a1, a2 = [0.0] * 6, [0.0] * 6, [0.0] * 6
    b, b1, b2 = [0.0] * 6, [0.0] * 6, [0.0] * 6
    c = [0.0] * 10
    xf = 0.0
    for n in range(11):
        xx = 1.0 if n == 0 else 0.0
        a[0] = xx + xf
        b[0] = xx - xf
        xf = xx
        for k in range(5):
            a[k + 1] = a[k] + p[k] * a1[k] + a2[k]
            b[k + 1] = b[k] + q[k] * b1[k] + b2[k]
            a2[k] = a1[k]
            a1[k] = a[k]
            b2[k] = b1[k]
            b1[k] = b[k]
        if n >= 1:
            c[n - 1] = -0.5 * (a[5] + b[5])
    return [1.0] + [-v for v in c]


def to_sample(v):
    if v > 32767:
        return 32767
    if v < -32768:
        return -32768
    if math.isnan(v):
        return 0
    return int(v)  # truncates toward zero


class Decoder:
    def __init__(self, tables):
        self.lsp_rows, self.pitch_gain, self.codebook_gain, self.codebook = tables
        self.pitch = pitch_table()
        self.old_lsp = [0.03, 0.05, 0.09, 0.13, 0.19, 0.23, 0.29, 0.33, 0.39, 0.44]
        self.memory = [0.0] * (HISTORY + SUBFRAME)
        self.synth = [0.0] * 10  # y[t-1] .. y[t-10]
        self.hp_in = [0.0, 0.0]  # y[t-1], y[t-2]
        self.hp_out = [0.0, 0.0]  # z[t-1], z[t-2]

    def delay(self, subframes, s):
        index = subframes[s][0]
        if s % 2 == 1:
            p = subframes[s - 1][0]
            base = p - 31
            if base < 0:
                base = 0
            if p + 32 > 255:
                base = 192
            index = base + index
        return self.pitch[index]

    def frame(self, data):
        lsp_index, subframes = unpack(data)
        new = [self.lsp_rows[i][lsp_index[i]] * 0.000125 for i in range(10)]
        for j in range(9):
            if not new[j + 1] > new[j]:
                new[j], new[j + 1] = self.old_lsp[j], self.old_lsp[j + 1]
        if any(not new[j + 1] > new[j] for j in range(9)):
            new = list(self.old_lsp)
        w = [0.875, 0.625, 0.375, 0.125]
        out = []
        for s in range(4):
            lsp = [new[i] * w[3 - s] + self.old_lsp[i] * w[s] for i in range(10)]
            out += self.subframe(subframes, s, lsp)
        self.old_lsp = new
        return [to_sample(v) for v in out]

    def subframe(self, subframes, s, lsp):
        _, gain_index, word, cb_gain_index = subframes[s]
        gain = self.codebook_gain[cb_gain_index]
        start = 2 * (511 - word)
        stochastic = [gain * self.codebook[start + i] for i in range(SUBFRAME)]

        mem = self.memory
        mem[0:HISTORY] = mem[SUBFRAME:HISTORY + SUBFRAME]
        delay = self.delay(subframes, s)
        d = int(delay)
        if d == delay:
            for i in range(SUBFRAME):
                mem[HISTORY + i] = mem[HISTORY + i - d]
        pitch_gain = self.pitch_gain[gain_index]
        for i in range(SUBFRAME):
            mem[HISTORY + i] = pitch_gain * mem[HISTORY + i] + stochastic[i]

        pc = lsp_to_pc(lsp)
        result = []
        for i in range(SUBFRAME):
            y = mem[HISTORY + i]
            for j in range(10, 0, -1):
                y -= pc[j] * self.synth[j - 1]
            self.synth = [y] + self.synth[:9]
            h = 0.946 * y - 1.892 * self.hp_in[0] + 0.946 * self.hp_in[1]
            self.hp_in = [y, self.hp_in[0]]
            z = h + 1.889033 * self.hp_out[0] - 0.8948743 * self.hp_out[1]
            self.hp_out = [z, self.hp_out[0]]
            result.append(z)
        return result


def main():
    tables_path, frames_path, output_path = sys.argv[1:4]
    decoder = Decoder(read_tables(tables_path))
    with open(frames_path, "rb") as f:
        data = f.read()
    samples = []
    for offset in range(0, len(data) - FRAME_BYTES + 1, FRAME_BYTES):
        samples += decoder.frame(data[offset:offset + FRAME_BYTES])
    with open(output_path, "wb") as f:
        f.write(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
