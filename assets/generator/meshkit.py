"""Mesh building blocks for the dancer: a vertex pool keyed by the exact text
the OBJ will carry (so shared vertices merge in the loader exactly as they
merge here), groups of quads and triangles, and the OBJ writer."""

import math
import struct


def f32(x):
    """Round a double to the nearest single-precision value."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fmt(c):
    s = '%.6f' % c
    if s.startswith('-') and float(s) == 0.0:
        s = s[1:]
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    if s in ('', '-'):
        s = '0'
    return s


class Mesh:
    """All vertices of the dancer (both character files share one pool, as the
    loader's store does) and the groups in file order."""

    def __init__(self):
        self.pos = []      # rounded positions, as the loader reads them
        self.text = []     # 'x y z' as written
        self.tag = []      # which body region created the vertex
        self.key = {}
        self.groups = []   # [name, file, faces]

    def v(self, p, tag):
        t = ' '.join(fmt(c) for c in p)
        i = self.key.get(t)
        if i is not None:
            return i
        i = len(self.pos)
        self.key[t] = i
        self.text.append(t)
        self.pos.append(tuple(float(s) for s in t.split()))
        self.tag.append(tag)
        return i

    def group(self, name, file):
        g = [name, file, []]
        self.groups.append(g)
        return g[2]


def quad_split(mesh, q):
    """The two triangles the loader makes of quad q, decided from the corners'
    x and y as single-precision numbers."""
    p = [mesh.pos[i] for i in q]
    x = [f32(c[0]) for c in p]
    y = [f32(c[1]) for c in p]

    def slope(a, b):
        dy = f32(y[a] - y[b])
        dx = f32(x[a] - x[b])
        if dx == 0.0:
            if dy == 0.0:
                return float('nan')
            return math.copysign(float('inf'), dy) * math.copysign(1.0, dx)
        return f32(dy / dx)

    s13 = slope(0, 2)
    s24 = slope(1, 3)
    ax = [abs(c) for c in x]
    if ax[0] >= max(ax[1], ax[2], ax[3]):
        t = x[0]
    elif ax[1] >= max(ax[0], ax[2], ax[3]):
        t = x[1]
    elif ax[2] >= max(ax[0], ax[1], ax[3]):
        t = x[2]
    else:
        t = x[3]
    if t > 0:
        one = s13 > s24
    elif t < 0:
        one = s13 < s24
    else:
        one = not (s13 == s24)
    a, b, c, d = q
    if one:
        return [(a, c, d), (c, a, b)]
    return [(b, d, a), (d, b, c)]


def triangles(mesh, faces):
    out = []
    for f in faces:
        if len(f) == 3:
            out.append(tuple(f))
        else:
            out.extend(quad_split(mesh, f))
    return out


def write_obj(mesh, file, path, header):
    """Writes the groups of one character file; returns the vertex line
    number (1-based) of every pooled vertex the file uses."""
    order = []
    number = {}
    for name, fl, faces in mesh.groups:
        if fl != file:
            continue
        for f in faces:
            for i in f:
                if i not in number:
                    number[i] = len(order) + 1
                    order.append(i)
    lines = ['# ' + h for h in header]
    lines += ['v ' + mesh.text[i] for i in order]
    for name, fl, faces in mesh.groups:
        if fl != file:
            continue
        lines.append('g ' + name)
        for f in faces:
            lines.append('f ' + ' '.join(str(number[i]) for i in f))
    with open(path, 'w', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')
    return number, lines


# --- small vector helpers -------------------------------------------------

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 0 else (0.0, 0.0, 0.0)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
            a[2] + (b[2] - a[2]) * t)


def mirror(p):
    return (-p[0], p[1], p[2])
