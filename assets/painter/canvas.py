"""Float RGBA canvas with anti-aliased soft shapes and deterministic noise."""
import math

from png import write_png


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hash01(ix, iy, seed):
    """Integer lattice hash to [0, 1): the same on every platform and Python."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


def value_noise(x, y, seed):
    """Smooth value noise on the integer lattice."""
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(ix, iy, seed)
    b = hash01(ix + 1, iy, seed)
    c = hash01(ix, iy + 1, seed)
    d = hash01(ix + 1, iy + 1, seed)
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy


def ellipse_sd(u, v, cu, cv, ru, rv):
    """Approximate signed distance (in v units scaled by rv) to an ellipse."""
    du, dv = (u - cu) / ru, (v - cv) / rv
    r = math.hypot(du, dv)
    return (r - 1.0) * min(ru, rv)


class Canvas:
    def __init__(self, size, colour=(0, 0, 0), alpha=255):
        self.size = size
        self.px = [[list(colour) + [alpha] for _ in range(size)] for _ in range(size)]

    def uv(self, col, row):
        return (col + 0.5) / self.size, (row + 0.5) / self.size

    def paint(self, fn, box=(0.0, 0.0, 1.0, 1.0)):
        """fn(u, v, rgba) -> new rgba list or None, over a (u0, v0, u1, v1) box."""
        n = self.size
        c0, r0 = max(0, int(box[0] * n) - 1), max(0, int(box[1] * n) - 1)
        c1, r1 = min(n, int(box[2] * n) + 2), min(n, int(box[3] * n) + 2)
        for row in range(r0, r1):
            line = self.px[row]
            v = (row + 0.5) / n
            for col in range(c0, c1):
                out = fn((col + 0.5) / n, v, line[col])
                if out is not None:
                    line[col] = out

    def blend(self, colour, coverage_fn, box=(0.0, 0.0, 1.0, 1.0), opacity=1.0):
        """Paints colour over the canvas with coverage_fn(u, v) in [0, 1]."""
        def fn(u, v, p):
            c = coverage_fn(u, v) * opacity
            if c <= 0.0:
                return None
            return [p[0] + (colour[0] - p[0]) * c, p[1] + (colour[1] - p[1]) * c,
                    p[2] + (colour[2] - p[2]) * c, p[3]]
        self.paint(fn, box)

    def save(self, path):
        rows = []
        for line in self.px:
            b = bytearray()
            for p in line:
                b.extend(int(round(clamp(ch, 0, 255))) for ch in p)
            rows.append(bytes(b))
        write_png(path, self.size, self.size, rows, 4)


def edge(sd, pixel):
    """Anti-aliased coverage of the inside (sd < 0) of a shape."""
    return clamp(0.5 - sd / pixel)
