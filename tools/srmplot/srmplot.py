#!/usr/bin/env python3
"""srmplot.py RESULTS.csv REFERENCE.json FILE.mzML COMPONENTS.csv OUTDIR [COMPONENT ...]

Plots SRM transitions with two sets of peak bounds, to judge by eye where makebatch's
results (RESULTS.csv, written with --results) and a second opinion (REFERENCE.json, the
format of ../shared/data/srm) disagree: one PNG per component in OUTDIR, the raw trace in
black, the expected time and the window in magenta, the reference's bounds and apex in
green, ours (left, right, apex and the baseline under the peak is not known from the CSV)
in red. Without COMPONENT names, every component whose apex differs by more than 3 s or
whose area differs from the reference trapezoid by more than 10 % is plotted.

The trace comes from build/tools/rawdump/rawdump (relative to the current folder; --rawdump
PATH names another). Needs nothing beyond Python's standard library.
"""
import argparse
import csv
import json
import os
import struct
import subprocess
import zlib

FONT = {'0': "01110100011001110101110011000101110", '1': "00100011000010000100001000010001110",
        '2': "01110100010000100010001000100011111", '3': "11110000010000101110000010000111110",
        '4': "00010001100101010010111110001000010", '5': "11111100001111000001000011000101110",
        '6': "00110010001000011110100011000101110", '7': "11111000010001000100010000100001000",
        '8': "01110100011000101110100011000101110", '9': "01110100011000101111000010001001100",
        '.': "00000000000000000000000000110001100", '-': "00000000000000011111000000000000000",
        'e': "00000000000111010001111111000001110", '+': "00000001000010011111001000010000000"}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(b'\xff' * (w * h * 3))

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def line(self, x0, y0, x1, y1, c):
        # Only what can fall on the canvas is drawn (a bound far outside the window).
        if max(x0, x1) < 0 or min(x0, x1) >= self.w or max(y0, y1) < 0 or min(y0, y1) >= self.h:
            return
        x0, x1 = (min(max(v, -1.0), float(self.w)) for v in (x0, x1))
        y0, y1 = (min(max(v, -1.0), float(self.h)) for v in (y0, y1))
        x0, y0, x1, y1 = (int(round(v)) for v in (x0, y0, x1, y1))
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        e = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * e
            if e2 >= dy:
                e += dy
                x0 += sx
            if e2 <= dx:
                e += dx
                y0 += sy

    def text(self, x, y, s):
        for ch in s:
            g = FONT.get(ch)
            if g:
                for k, b in enumerate(g):
                    if b == '1':
                        self.dot(x + k % 5, y + k // 5, (0, 0, 0))
            x += 6

    def save(self, path):
        rows = b''.join(b'\x00' + bytes(self.px[y * self.w * 3:(y + 1) * self.w * 3]) for y in range(self.h))

        def chunk(t, d):
            return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def plot(path, pts, lo, hi, marks):
    """marks: (left, right, apex, colour) in seconds; pts (t_s, y)."""
    c = Canvas(900, 420)
    L, R, T, B = 60, 890, 20, 390
    view = [p for p in pts if lo <= p[0] <= hi] or pts
    top = max(y for _, y in view) * 1.05 or 1.0
    X = lambda t: L + (t - lo) / (hi - lo) * (R - L)
    Y = lambda v: B - v / top * (B - T)
    c.line(L, B, R, B, (0, 0, 0))
    c.line(L, T, L, B, (0, 0, 0))
    for k in range(6):
        t = lo + (hi - lo) * k / 5
        c.line(X(t), B, X(t), B + 4, (0, 0, 0))
        c.text(int(X(t)) - 12, B + 8, '%.1f' % t)
    c.text(2, T, '%.3g' % top)
    for a, b in zip(view, view[1:]):
        c.line(X(a[0]), Y(a[1]), X(b[0]), Y(b[1]), (40, 40, 40))
    for left, right, apex, col in marks:
        for t in (left, right):
            c.line(X(t), T, X(t), B, col)
        for d in range(-3, 4):
            c.line(X(apex) + d, T, X(apex) + d, T + 8, col)
    c.save(path)


def main():
    ap = argparse.ArgumentParser(usage=__doc__.splitlines()[0])
    ap.add_argument('results')
    ap.add_argument('reference')
    ap.add_argument('mzml')
    ap.add_argument('components')
    ap.add_argument('out')
    ap.add_argument('names', nargs='*')
    ap.add_argument('--rawdump', default=os.path.join('build', 'tools', 'rawdump', 'rawdump'))
    a = ap.parse_args()
    sample = os.path.splitext(os.path.basename(a.mzml))[0]
    comps = {r['name']: r for r in csv.DictReader(open(a.components))}
    ours = {r['component']: r for r in csv.DictReader(open(a.results)) if r['sample'] == sample}
    ref = {}
    for g in json.load(open(a.reference)).values():
        for t in g['transitions']:
            ref[t['id']] = (g['left_s'], g['right_s'], t)
    os.makedirs(a.out, exist_ok=True)
    for name, c in comps.items():
        if a.names and name not in a.names:
            continue
        cmd = [a.rawdump, a.mzml, '--trace', '--filter', 'SRM %.2f' % float(c['mz']), '--mass', c['product'],
               '--tolerance', c.get('tolerance') or '500', '--unit', (c.get('unit') or 'mmu').lower()]
        pts = [(float(x) * 60, float(y)) for x, y in
               (l.split()[:2] for l in subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines() if l)]
        if not pts:
            continue
        marks = []
        r = ref.get(name)
        if r and r[2]['area'] > 0:
            marks.append((r[0], r[1], r[2]['apex_s'], (0, 160, 0)))
        p = ours.get(name)
        if p and p['found'] == '1':
            ol, orr, oa = (float(p[k]) * 60 for k in ('start_min', 'end_min', 'rt_min'))
            marks.append((ol, orr, oa, (220, 0, 0)))
            if not a.names and r and r[2]['area'] > 0:
                seg = [q for q in pts if r[0] - 1e-6 <= q[0] <= r[1] + 1e-6]
                trap = sum((seg[i + 1][0] - seg[i][0]) * (seg[i + 1][1] + seg[i][1]) / 2 for i in range(len(seg) - 1))
                ratio = float(p['area']) / trap if trap > 0 else 0
                if abs(oa - r[2]['apex_s']) <= 3 and abs(ratio - 1) <= 0.1:
                    continue
        elif not a.names and not (r and r[2]['area'] > 0):
            continue
        expected = float(c['rt']) * 60
        half = float(c['window']) / 2
        marks.append((expected - half, expected + half, expected, (200, 0, 200)))
        plot(os.path.join(a.out, name + '.png'), pts, expected - half - 10, expected + half + 10, marks)
        print(os.path.join(a.out, name + '.png'))


if __name__ == '__main__':
    main()
