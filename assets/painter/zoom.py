#!/usr/bin/env python3
"""Enlarges a texture for inspection, over a checkerboard so alpha shows, with
optional guide lines at given v values: zoom.py in.png out.png scale [v ...]."""
import sys

sys.dont_write_bytecode = True

from png import read_png, write_png


def main():
    src, dst, scale = sys.argv[1], sys.argv[2], int(sys.argv[3])
    guides = [float(x) for x in sys.argv[4:]]
    w, h, ch, rows = read_png(src)
    out = []
    guide_rows = {int(g * h) for g in guides}
    for r in range(h):
        line = bytearray()
        for c in range(w):
            p = rows[r][c * ch:(c + 1) * ch]
            a = p[3] / 255.0 if ch == 4 else 1.0
            for k in range(scale):
                checker = 200 if ((c * scale + k) // 8 + (r * scale) // 8) % 2 else 120
                px = [int(p[i] * a + checker * (1 - a)) for i in range(3)]
                line.extend(px)
        for k in range(scale):
            l2 = bytearray(line)
            if r in guide_rows and k == 0:
                for i in range(0, len(l2), 3):
                    l2[i:i + 3] = b"\x00\xff\x00"
            out.append(bytes(l2))
    write_png(dst, w * scale, h * scale, out, 3)


if __name__ == "__main__":
    main()
