#!/usr/bin/env python3
"""A quick look at the dancer without the real renderer: reads the committed
OBJ files the way the loader reads them (exact-coordinate merging, the same
quad split), refines them with Loop subdivision, shades every vertex with the
runtime's light and shading rule and rasterises flat views to PNG; also draws
the face and clothes texture coordinates over a 256 x 256 grid.

    python3 assets/generator/look.py [--level N] [--out DIR] [--pose NAME]
"""

import math
import os
import struct
import sys
import zlib
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from meshkit import quad_split  # noqa: E402
import skeleton  # noqa: E402
import ribbons  # noqa: E402

MESH = os.path.normpath(os.path.join(HERE, '..', 'mesh'))
LIGHT = (0.0, 0.2756384, 0.9612614)

SKIN = ((232, 136, 106), (93, 31, 32), 1.4)
COLOURS = {            # lit, shadow, boost (untextured parts are boosted)
    'b': SKIN, 'h': SKIN, 'l': SKIN,
    'f': ((255, 182, 142), (93 * 255 // 255, 31, 32), 1.0),
    'e': ((250, 250, 255), (102, 102, 102), 1.0),
    's': ((255, 255, 255), (0, 0, 0), 1.4),
    'c': ((80, 150, 230), (0, 0, 0), 1.0),
}
SHOE = ((150, 40, 90), (0, 0, 0), 1.0)


# --- PNG -------------------------------------------------------------------

def write_png(path, w, h, rows):
    raw = b''.join(b'\x00' + bytes(r) for r in rows)

    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


class Image:
    def __init__(self, w, h, bg=(40, 40, 52)):
        self.w, self.h = w, h
        self.px = [bytearray(bg * w) for _ in range(h)]
        self.z = [[-1e9] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            r = self.px[y]
            r[3 * x:3 * x + 3] = bytes(c)

    def line(self, x0, y0, x1, y1, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.put(int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            self.px[oy + y][3 * ox:3 * (ox + other.w)] = other.px[y]

    def save(self, path):
        write_png(path, self.w, self.h, self.px)


# --- loading as the runtime does ---------------------------------------------

def load():
    pos, groups = [], []
    index = []          # index map: vertex line -> vertex slot
    slot_of = {}
    for fl in (1, 2):
        first = len(index)
        with open(os.path.join(MESH, 'character_%d.obj' % fl)) as f:
            for line in f:
                line = line.rstrip('\n')
                if line.startswith('v') and not line.startswith('vn'):
                    p = tuple(float(c) for c in line[2:].split())
                    key = tuple(struct.unpack('<3f', struct.pack('<3f', *p)))
                    if key in slot_of:
                        index.append(slot_of[key])
                    else:
                        slot_of[key] = len(pos)
                        index.append(len(pos))
                        pos.append(key)
                elif line.startswith('g'):
                    groups.append([line[2:].split()[0], []])
                elif line.startswith('f'):
                    ids = [index[first + int(c) - 1] for c in line[2:].split()]
                    groups[-1][1].append(ids)
    return pos, groups


def split(pos, faces):
    class P:
        pass
    m = P()
    m.pos = pos
    out = []
    for f in faces:
        out.extend([tuple(f)] if len(f) == 3 else quad_split(m, f))
    return out


# --- Loop subdivision (preview quality: group borders are not creased) ------

def loop(pos, tris):
    edges = defaultdict(list)
    nb = defaultdict(set)
    for t in tris:
        for a, b, c in ((t[0], t[1], t[2]), (t[1], t[2], t[0]),
                        (t[2], t[0], t[1])):
            edges[frozenset((a, b))].append(c)
            nb[a].add(b)
            nb[b].add(a)
    boundary = defaultdict(list)
    for e, opp in edges.items():
        if len(opp) == 1:
            a, b = tuple(e)
            boundary[a].append(b)
            boundary[b].append(a)
    newpos = list(pos)
    for v, ns in nb.items():
        p = pos[v]
        if v in boundary:
            bs = boundary[v]
            if len(bs) == 2:
                q = [0.75 * p[k] + 0.125 * (pos[bs[0]][k] + pos[bs[1]][k])
                     for k in range(3)]
                newpos[v] = tuple(q)
            continue
        n = len(ns)
        beta = (0.625 - (0.375 + 0.25 * math.cos(2 * math.pi / n)) ** 2) / n
        s = [sum(pos[u][k] for u in ns) for k in range(3)]
        newpos[v] = tuple((1 - n * beta) * p[k] + beta * s[k] for k in range(3))
    mid = {}
    for e, opp in edges.items():
        a, b = tuple(e)
        if len(opp) == 2:
            q = tuple(0.375 * (pos[a][k] + pos[b][k]) + 0.125 *
                      (pos[opp[0]][k] + pos[opp[1]][k]) for k in range(3))
        else:
            q = tuple(0.5 * (pos[a][k] + pos[b][k]) for k in range(3))
        mid[e] = len(newpos)
        newpos.append(q)
    return newpos, mid


def subdivide(pos, groups, level):
    tri_groups = [(name, split(pos, faces)) for name, faces in groups]
    for _ in range(level):
        alltris = [t for _, ts in tri_groups for t in ts]
        pos, mid = loop(pos, alltris)
        out = []
        for name, ts in tri_groups:
            nt = []
            for a, b, c in ts:
                ab, bc, ca = (mid[frozenset(e)] for e in ((a, b), (b, c),
                                                          (c, a)))
                nt += [(a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca)]
            out.append((name, nt))
        tri_groups = out
    return pos, tri_groups


# --- shading and rasterising -------------------------------------------------

def vertex_normals(pos, tri_groups):
    acc = [[0.0, 0.0, 0.0] for _ in pos]
    for _, ts in tri_groups:
        for a, b, c in ts:
            p0, p1, p2 = pos[a], pos[b], pos[c]
            e1 = [p2[k] - p0[k] for k in range(3)]
            e2 = [p1[k] - p0[k] for k in range(3)]
            n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0])
            for v in (a, b, c):
                for k in range(3):
                    acc[v][k] += n[k]
    out = []
    for n in acc:
        ln = math.sqrt(sum(c * c for c in n)) or 1.0
        out.append(tuple(c / ln for c in n))
    return out


def shade(n, light):
    s = sum(n[k] * light[k] for k in range(3))
    return s if s >= 0.8 else 0.8 - (0.8 - s) * 0.7


HAIR = (120, 62, 40)


def add_hair(pos, tri_groups, normals):
    """Appends the hanging ribbons (both sides) as one more group, with the
    node normals the runtime sends to the lit hair."""
    pos, normals = list(pos), list(normals)
    tris = []
    for left, right, tip in ribbons.load(os.path.join(MESH, 'ribbons.obj')):
        ls, rs = ribbons.chain(left, right, tip)
        seg = []
        for i in range(len(ls) - 1):
            a = [ls[i][k] - ls[i + 1][k] for k in range(3)]
            b = [ls[i][k] - rs[i][k] for k in range(3)]
            n = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                 a[0] * b[1] - a[1] * b[0])
            ln = math.sqrt(sum(c * c for c in n)) or 1.0
            seg.append(tuple(c / ln for c in n))
        nodes = [seg[0]] + [tuple((seg[i - 1][k] + seg[i][k]) * 0.5
                                  for k in range(3))
                            for i in range(1, len(seg))] + [seg[-1]]
        base = len(pos)
        for i in range(len(ls)):
            pos += [ls[i], rs[i]]
            normals += [nodes[i], nodes[i]]
        for i in range(len(ls) - 1):
            l0, r0, l1, r1 = base + 2 * i, base + 2 * i + 1, base + 2 * i + 2, \
                base + 2 * i + 3
            tris += [(l0, l1, r0), (r0, l1, r1)]
    return pos, tri_groups + [('r_hair', tris)], normals


def colour_for(name, s):
    if name == 'r_hair':
        # lit by the graphics library: ambient plus diffuse, one-sided
        k = 0.2 + 0.99 * max(0.0, s if s >= 0 else 0.0)
        return tuple(min(255, int(c * k * 1.3)) for c in HAIR)
    lit, dark, boost = SHOE if name == 'c_shoes' else COLOURS.get(
        name[0], SKIN)
    s *= boost
    return tuple(max(0, min(255, int(dark[k] + (lit[k] - dark[k]) * s)))
                 for k in range(3))


def raster(img, pts, cols):
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = pts
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    if abs(area) < 1e-12:
        return
    xmin = max(0, int(min(x0, x1, x2)))
    xmax = min(img.w - 1, int(max(x0, x1, x2)) + 1)
    ymin = max(0, int(min(y0, y1, y2)))
    ymax = min(img.h - 1, int(max(y0, y1, y2)) + 1)
    for y in range(ymin, ymax + 1):
        py = y + 0.5
        for x in range(xmin, xmax + 1):
            px = x + 0.5
            w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
            w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
            w2 = 1 - w0 - w1
            if w0 < 0 or w1 < 0 or w2 < 0:
                continue
            z = w0 * z0 + w1 * z1 + w2 * z2
            if z <= img.z[y][x]:
                continue
            img.z[y][x] = z
            c = tuple(int(w0 * cols[0][k] + w1 * cols[1][k] +
                          w2 * cols[2][k]) for k in range(3))
            img.put(x, y, c)


def view(pos, tri_groups, normals, yaw, size, centre, scale, pitch=0.0):
    """Orthographic view from direction yaw (degrees, 0 = from the front)."""
    w, h = size
    img = Image(w, h)
    cy, sy = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    cp, sp = math.cos(math.radians(pitch)), math.sin(math.radians(pitch))

    def cam(p):
        x = p[0] - centre[0]
        y = p[1] - centre[1]
        z = p[2] - centre[2]
        x, z = cy * x - sy * z, sy * x + cy * z
        y, z = cp * y - sp * z, sp * y + cp * z
        # the real views show the dancer's +x side on the left
        return (w / 2 - x * scale, h / 2 - y * scale, z)

    # the light turns with the view, so every view is lit from the camera's
    # side as the dancer is lit towards the audience
    light = (sy * LIGHT[2], LIGHT[1], cy * LIGHT[2])
    proj = [cam(p) for p in pos]
    for name, ts in tri_groups:
        for a, b, c in ts:
            if name == 'r_hair':
                cols = [colour_for(name, sum(normals[v][k] * light[k]
                                             for k in range(3)))
                        for v in (a, b, c)]
            else:
                cols = [colour_for(name, shade(normals[v], light))
                        for v in (a, b, c)]
            raster(img, [proj[a], proj[b], proj[c]], cols)
    return img


# --- texture coordinate layouts ----------------------------------------------

def face_uv(p):
    x, y, z = p
    v = 1 - (1570 * y - 669) / 512
    if z == 0 or x == 0:
        a = 0.0 if z != 0 or x == 0 else 90.0
        if z == 0 and x == 0:
            a = float('nan')
    else:
        a = math.degrees(math.atan(x / z))
        if x > 0 and z < 0:
            a += 180
        elif x < 0 and z > 0:
            a = -a
        elif x < 0 and z < 0:
            a = 180 - a
    u = a / 180 + 0.005
    return clamp_uv(u, v)


def clothes_uv(p):
    x, y, _ = p
    return clamp_uv(0.5 - 4 * x + 0.005, 1 - (500 * y + 222.5) / 512)


def clamp_uv(u, v):
    if not v >= 0.01:
        v = 0.01
    if not u >= 0.03125:
        u = 0.03125
    if v > 0.8:
        v = 0.8 + (v - 0.8) * 0.2
    if u > 0.99:
        u = 0.99
    return u, v


def uv_sheet(pos, tri_groups, letters, fn, scale=3, offsets=None):
    n = 256 * scale
    img = Image(n, n, (24, 24, 24))
    for i in range(0, n, 16 * scale):
        for j in range(n):
            img.put(i, j, (60, 60, 60))
            img.put(j, i, (60, 60, 60))
    lo = {}
    for name, ts in tri_groups:
        if name[0] not in letters:
            continue
        col = (255, 210, 120) if name[0] == 'e' else (120, 200, 255)
        if name == 'c_shoes':
            col = (255, 120, 200)
        for t in ts:
            uv = [fn(pos[v]) for v in t]
            if name[0] == 'e':
                for u, v in uv:
                    lo.setdefault('u', []).append(u)
                    lo.setdefault('v', []).append(v)
            for k in range(3):
                (u0, v0), (u1, v1) = uv[k], uv[(k + 1) % 3]
                img.line(u0 * n, v0 * n, u1 * n, v1 * n, col)
                if name[0] == 'e' and offsets:
                    img.line((u0 + offsets[0]) * n, (v0 + offsets[1]) * n,
                             (u1 + offsets[0]) * n, (v1 + offsets[1]) * n,
                             (255, 120, 60))
    return img, lo


def main():
    args = sys.argv[1:]
    level = int(args[args.index('--level') + 1]) if '--level' in args else 1
    out = args[args.index('--out') + 1] if '--out' in args else os.path.join(
        HERE, 'look')
    os.makedirs(out, exist_ok=True)
    pos, groups = load()
    spos, tri_groups = subdivide(pos, groups, level)
    normals = vertex_normals(spos, tri_groups)
    body_groups = tri_groups
    if '--bald' not in args:
        spos, tri_groups, normals = add_hair(spos, tri_groups, normals)

    w, h = 480, 540
    sheet = Image(4 * w, h)
    for k, yaw in enumerate((0, 90, 180, 35)):
        sheet.blit(view(spos, tri_groups, normals, yaw, (w, h),
                        (0, -0.04, 0), 300), k * w, 0)
    sheet.save(os.path.join(out, 'mesh-views.png'))

    hw = 360
    heads = Image(3 * hw, hw)
    for k, yaw in enumerate((0, 90, 30)):
        heads.blit(view(spos, tri_groups, normals, yaw, (hw, hw),
                        (0, 0.6, 0), 1000), k * hw, 0)
    heads.save(os.path.join(out, 'mesh-head.png'))

    # texture coordinates from the shape the start-up computes them on
    face, eye = uv_sheet(spos if level else pos, body_groups if level else
                         [(n, split(pos, f)) for n, f in groups], 'fe',
                         face_uv, offsets=(0.01, 0.51))
    face.save(os.path.join(out, 'mesh-face-uv.png'))
    clothes, _ = uv_sheet(spos, body_groups, 'c', clothes_uv)
    clothes.save(os.path.join(out, 'mesh-clothes-uv.png'))
    if eye:
        print('eye patches: u %.3f-%.3f v %.3f-%.3f (level %d)' % (
            min(eye['u']), max(eye['u']), min(eye['v']), max(eye['v']),
            level))


if __name__ == '__main__':
    main()
