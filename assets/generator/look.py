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
sys.path.insert(0, os.path.join(HERE, '..', 'painter'))
import png  # noqa: E402
import hair  # noqa: E402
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

def read_png(path):
    """Rows of (r, g, b, a) tuples."""
    w, h, ch, rows = png.read_png(path)
    return [[tuple(r[k:k + ch]) + ((255,) if ch == 3 else ())
             for k in range(0, w * ch, ch)] for r in rows]


class Texture:
    def __init__(self, rows):
        self.rows = rows
        self.n = len(rows)

    def sample(self, u, v):
        n = self.n
        x = min(n - 1, max(0, int(u * n)))
        y = min(n - 1, max(0, int(v * n)))
        return self.rows[y][x]


def hair_texture(path):
    """The hair image as the start-up shapes it (alpha ramp, colour scale)."""
    class Painted:
        pass
    cv = Painted()
    cv.px = [[list(p) for p in row] for row in read_png(path)]
    shaped = hair.shaped_preview(cv)
    return Texture([[tuple(int(c) for c in p) for p in row]
                    for row in shaped.px])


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
        png.write_png(path, self.w, self.h, self.px, channels=3)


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


def subdivide(pos, groups, level, rest=None):
    """Loop-refined triangles; quads split once, on the rest shape, as the
    loader splits them."""
    tri_groups = [(name, split(rest or pos, faces)) for name, faces in groups]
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


def add_hair(pos, tri_groups, normals, head_matrix=None):
    """Appends the hanging ribbons (both sides) as one more group, with the
    node normals the runtime sends to the lit hair."""
    pos, normals = list(pos), list(normals)
    tris = []
    hair_uv = {}
    seed = [12345]

    def draw():
        seed[0] = (seed[0] * 1103515245 + 12345) & 0x7fffffff
        return (seed[0] >> 16) % 1000
    for left, right, tip in ribbons.load(os.path.join(MESH, 'ribbons.obj')):
        u0 = draw() * 0.0004
        if head_matrix:
            left, right, tip = (_apply(head_matrix, p) for p in (left, right,
                                                                 tip))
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
            hair_uv[len(pos)] = (u0, 0.97 * i / 24)
            hair_uv[len(pos) + 1] = (u0 + 0.6, 0.97 * i / 24)
            pos += [ls[i], rs[i]]
            normals += [nodes[i], nodes[i]]
        for i in range(len(ls) - 1):
            l0, r0, l1, r1 = base + 2 * i, base + 2 * i + 1, base + 2 * i + 2, \
                base + 2 * i + 3
            tris += [(l0, l1, r0), (r0, l1, r1)]
    add_hair.uv = hair_uv
    return pos, tri_groups + [('r_hair', tris)], normals


def texture_looks(rest, tri_groups, eyes=(0.01, 0.51, 0.01, 0.51)):
    """Texture coordinates as the start-up computes them (from the rest
    shape, the letter set last wins) and the committed textures."""
    tex = os.path.join(HERE, '..', 'textures')
    letter = {}
    for name, ts in tri_groups:
        if name[0] in 'fec':
            for t in ts:
                for v in t:
                    letter[v] = 'c' if name[0] == 'c' else 'f'
    uv = {v: (face_uv(rest[v]) if l == 'f' else clothes_uv(rest[v]))
          for v, l in letter.items()}
    return {'face': Texture(read_png(os.path.join(tex, 'face.png'))),
            'clothes': Texture(read_png(os.path.join(tex, 'clothes.png'))),
            'hair': hair_texture(os.path.join(tex, 'hair.png')),
            'uv': uv, 'rest': rest, 'eyes': eyes}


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


def raster(img, pts, cols, uvs=None, tex=None):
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
        zrow = img.z[y]
        prow = img.px[y]
        for x in range(xmin, xmax + 1):
            px = x + 0.5
            w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
            w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
            w2 = 1 - w0 - w1
            if w0 < 0 or w1 < 0 or w2 < 0:
                continue
            z = w0 * z0 + w1 * z1 + w2 * z2
            if z <= zrow[x]:
                continue
            c = [w0 * cols[0][k] + w1 * cols[1][k] + w2 * cols[2][k]
                 for k in range(3)]
            a = 1.0
            if tex is not None:
                u = w0 * uvs[0][0] + w1 * uvs[1][0] + w2 * uvs[2][0]
                v = w0 * uvs[0][1] + w1 * uvs[1][1] + w2 * uvs[2][1]
                t = tex.sample(u, v)
                c = [c[k] * t[k] / 255 for k in range(3)]
                a = t[3] / 255
                if a <= 0:
                    continue
            zrow[x] = z
            if a < 1:
                old = prow[3 * x:3 * x + 3]
                c = [a * c[k] + (1 - a) * old[k] for k in range(3)]
            prow[3 * x:3 * x + 3] = bytes(max(0, min(255, int(q))) for q in c)


DRAW_ORDER = 'efbhlscr'
PART_COLOURS = {   # lit, shadow, boost, as the render passes set them
    'e': ((255, 255, 255), (102, 102, 102), 1.0),
    'f': ((255, 255, 255), (93, 31, 32), 1.0),
    'b': SKIN, 'h': SKIN, 'l': SKIN,
    's': ((255, 255, 255), (0, 0, 0), 1.4),
    'c': ((255, 255, 255), (0, 0, 0), 1.0),
}


def view(pos, tri_groups, normals, yaw, size, centre, scale, pitch=0.0,
         looks=None):
    """Orthographic view from direction yaw (degrees, 0 = from the front).
    looks: texture coordinates and textures for the textured preview."""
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
    ordered = sorted(tri_groups, key=lambda g: DRAW_ORDER.index(g[0][0])
                     if g[0][0] in DRAW_ORDER else 9)
    for name, ts in ordered:
        letter = name[0]
        tex = None
        if looks and letter in 'efc':
            tex = looks['clothes' if letter == 'c' else 'face']
        if looks and letter == 'r':
            tex = looks['hair']
        for n, (a, b, c) in enumerate(ts):
            if letter == 'r':
                cols = [hair_colour(normals[v], light) for v in (a, b, c)]
                cols = cols if tex else [colour_for(name, sum(
                    normals[v][k] * light[k] for k in range(3)))
                    for v in (a, b, c)]
            elif looks:
                lit, dark, boost = PART_COLOURS[letter]
                cols = []
                for v in (a, b, c):
                    s = shade(normals[v], light) * (boost if not tex else 1)
                    cols.append([dark[k] + (lit[k] - dark[k]) * s
                                 for k in range(3)])
            else:
                cols = [colour_for(name, shade(normals[v], light))
                        for v in (a, b, c)]
            uvs = None
            if tex is not None:
                if letter == 'r':
                    uvs = [looks['hair_uv'][v] for v in (a, b, c)]
                else:
                    uvs = [looks['uv'][v] for v in (a, b, c)]
                    if letter == 'e':
                        eyes = looks['eyes']
                        du, dv = (eyes[0], eyes[1]) if \
                            looks['rest'][a][0] < 0 else (eyes[2], eyes[3])
                        uvs = [(u + du, v + dv) for u, v in uvs]
            raster(img, [proj[a], proj[b], proj[c]], cols, uvs, tex)
    return img


def hair_colour(n, light):
    d = max(0.0, sum(n[k] * light[k] for k in range(3)))
    return [255 * min(1.0, amb + 0.99 * d) for amb in (0.396, 0.297, 0.297)]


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


# --- posing: the runtime's bone matrices and rigid skinning -----------------

ORDER = [24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0,
         18, 19]
PARENT = {24: None, 1: 24, 2: 1, 3: 2, 4: 3, 5: 24, 6: 5, 7: 6, 8: 7, 9: 24,
          10: 9, 11: 10, 12: 11, 13: 12, 19: 13, 14: 9, 15: 14, 16: 15,
          17: 16, 18: 17, 0: 9}
BONE_NAMES = skeleton.NAMES + ['marker20', 'marker21', 'marker22',
                               'marker23', 'root']


def read_keyframes(path):
    frames = {}
    cur = None
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith('#'):
                continue
            if w[0] == 'keyframe':
                cur = {'title': ' '.join(w[2:]), 'angles': {}, 'morph': {}}
                frames[int(w[1])] = cur
            elif w[0] == 'end':
                cur = None
            elif w[0] == 'morph':
                for kv in w[1:]:
                    k, v = kv.split('=')
                    cur['morph'][k] = float(v)
            elif w[0] == 'eyes':
                cur['eyes'] = tuple(float(c) for c in w[1:5])
            elif w[0] in BONE_NAMES:
                cur['angles'][BONE_NAMES.index(w[0])] = tuple(
                    float(c) for c in w[1:4])
    return frames


def _rot(axis, deg):
    """Rotation of the runtime's sense: clockwise seen from the positive end
    of the axis."""
    a = deg * 0.01745327777777778
    c, s = math.cos(a), math.sin(a)
    if axis == 'z':
        return [[c, s, 0], [-s, c, 0], [0, 0, 1]]
    if axis == 'x':
        return [[1, 0, 0], [0, c, s], [0, -s, c]]
    return [[c, 0, -s], [0, 1, 0], [s, 0, c]]


def _mm(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)]
            for i in range(3)]


def _apply(m, p):
    r, t = m
    return tuple(sum(r[i][k] * p[k] for k in range(3)) + t[i]
                 for i in range(3))


def bone_matrices(angles):
    """Affine (rotation, translation) per bone for a pose {bone: (x, y, z)}."""
    mats, posed = {}, {}
    ident = ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, 0.0, 0.0])
    for b in ORDER:
        x, y, z = angles.get(b, (0.0, 0.0, 0.0))
        if b == 24:
            x, y, z = (max(-85, min(85, c)) for c in (x, y, z))
            s = sum(abs(int(c)) for c in (x, y, z))
            if s > 80:
                x, y, z = (c * 80 / s for c in (x, y, z))
        parent = mats[PARENT[b]] if PARENT[b] is not None else ident
        p = posed.get(skeleton.START[b], (0.0, 0.0, 0.0)) if b != 24 else \
            skeleton.JOINTS[24]
        rot = _mm(_rot('y', y), _mm(_rot('x', x), _rot('z', z)))
        pr, pt = parent
        r = _mm(rot, pr)
        q = [pt[i] - p[i] for i in range(3)]
        t = [sum(rot[i][k] * q[k] for k in range(3)) + p[i] for i in range(3)]
        mats[b] = (r, t)
        posed[b] = _apply(mats[b], skeleton.JOINTS[b])
    low = min(posed[b][1] for b in posed)
    return mats, -low


def pose_mesh(pos, groups, frame):
    import morphs
    weights = frame['morph']
    moved = list(pos)
    # morph displacements from the committed table, by block line number
    disp = defaultdict(lambda: [0.0, 0.0, 0.0])
    target = None
    line_slot = {}
    n = 0
    key_slot = {p: i for i, p in enumerate(pos)}
    with open(os.path.join(MESH, 'character_2.obj')) as f:
        for line in f:
            if line.startswith('v'):
                n += 1
                p = tuple(float(c) for c in line[2:].split())
                line_slot[n] = key_slot[tuple(struct.unpack(
                    '<3f', struct.pack('<3f', *p)))]
    with open(os.path.join(MESH, 'morphs.txt')) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith('#'):
                continue
            if w[0] == 'target':
                target = w[2]
            elif weights.get(target):
                slot = line_slot[int(w[0][2:])]
                for k in range(3):
                    disp[slot][k] += weights[target] * float(w[1 + k])
    for slot, d in disp.items():
        moved[slot] = tuple(moved[slot][k] + d[k] for k in range(3))
    mats, lift = bone_matrices(frame['angles'])
    out = []
    for i, p in enumerate(moved):
        bone, _ = skeleton.bind(pos[i])
        q = _apply(mats[bone], p)
        out.append((q[0], q[1] + lift - 0.84, q[2]))
    return out


def main():
    args = sys.argv[1:]
    level = int(args[args.index('--level') + 1]) if '--level' in args else 1
    out = args[args.index('--out') + 1] if '--out' in args else os.path.join(
        HERE, 'look')
    os.makedirs(out, exist_ok=True)
    pos, groups = load()
    if '--sheet' in args:
        return pose_sheet(pos, groups, level, out)
    if '--morphs' in args:
        return morph_sheet(pos, groups, level, out)
    if '--pose' in args:
        return pose_views(pos, groups, level, out,
                          [int(k) for k in args[args.index('--pose') + 1]
                           .split(',')])
    spos, tri_groups = subdivide(pos, groups, level)
    normals = vertex_normals(spos, tri_groups)
    body_groups = tri_groups
    looks = None
    if '--plain' not in args:
        looks = texture_looks(spos, tri_groups)
    if '--bald' not in args:
        spos, tri_groups, normals = add_hair(spos, tri_groups, normals)
        if looks:
            looks['hair_uv'] = add_hair.uv

    w, h = 480, 540
    sheet = Image(4 * w, h)
    for k, yaw in enumerate((0, 90, 180, 35)):
        sheet.blit(view(spos, tri_groups, normals, yaw, (w, h),
                        (0, -0.04, 0), 300, looks=looks), k * w, 0)
    sheet.save(os.path.join(out, 'mesh-views.png'))

    hw = 360
    heads = Image(3 * hw, hw)
    for k, yaw in enumerate((0, 90, 30)):
        heads.blit(view(spos, tri_groups, normals, yaw, (hw, hw),
                        (0, 0.6, 0), 1000, looks=looks), k * hw, 0)
    heads.save(os.path.join(out, 'mesh-head.png'))

    dw = 300
    details = Image(4 * dw, dw)
    for k, (yaw, pitch, c, sc) in enumerate((
            (0, 0, (0.66, 0.42, 0.0), 1400), (0, 70, (0.66, 0.42, 0.0), 1400),
            (90, 0, (0.07, -0.78, 0.07), 1400), (0, 20, (0.0, -0.78, 0.05),
                                                  900))):
        details.blit(view(spos, tri_groups, normals, yaw, (dw, dw), c, sc,
                          pitch=pitch, looks=looks), k * dw, 0)
    details.save(os.path.join(out, 'mesh-details.png'))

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


def pose_sheet(pos, groups, level, out):
    """Front views of every choreographed keyframe, with the hair."""
    frames = read_keyframes(os.path.join(HERE, '..', 'choreography',
                                         'keyframes.txt'))
    keys = sorted(frames)
    cols = 11
    w, h = 200, 260
    sheet = Image(cols * w, ((len(keys) + cols - 1) // cols) * h)
    rest, rest_groups = subdivide(pos, groups, level)
    looks = texture_looks(rest, rest_groups)
    for n, k in enumerate(keys):
        hp, ht, hn = posed_scene(pos, groups, level, frames[k], looks)
        img = view(hp, ht, hn, 0, (w, h), (0, -0.04, 0), 130, looks=looks)
        sheet.blit(img, (n % cols) * w, (n // cols) * h)
    sheet.save(os.path.join(out, 'mesh-poses.png'))


def pose_views(pos, groups, level, out, keys):
    frames = read_keyframes(os.path.join(HERE, '..', 'choreography',
                                         'keyframes.txt'))
    w, h = 420, 520
    sheet = Image(2 * w, len(keys) * h)
    rest, rest_groups = subdivide(pos, groups, level)
    looks = texture_looks(rest, rest_groups)
    for n, k in enumerate(keys):
        hp, ht, hn = posed_scene(pos, groups, level, frames[k], looks)
        for j, yaw in enumerate((0, 40)):
            sheet.blit(view(hp, ht, hn, yaw, (w, h), (0, -0.2, 0), 280,
                            looks=looks), j * w, n * h)
    sheet.save(os.path.join(out, 'mesh-pose.png'))


def morph_sheet(pos, groups, level, out):
    """The face at rest and under each expression target at full weight."""
    import morphs
    names = ['rest'] + morphs.NAMES
    rest, rest_groups = subdivide(pos, groups, level)
    looks = texture_looks(rest, rest_groups)
    s = 240
    cols = 8
    sheet = Image(cols * s, 2 * s)
    for n, name in enumerate(names):
        frame = {'angles': {}, 'morph': {name: 1.0}}
        hp, ht, hn = posed_scene(pos, groups, level, frame, looks)
        img = view(hp, ht, hn, 0 if n % 2 == 0 else 25, (s, s),
                   (0, 0.585 - 0.84 + 0.829, 0), 1500, looks=looks)
        for x in range(len(name) * 6):
            img.put(4 + x, 4, (255, 255, 255))
        sheet.blit(img, (n % cols) * s, (n // cols) * s)
    sheet.save(os.path.join(out, 'mesh-morphs.png'))


def posed_scene(pos, groups, level, frame, looks):
    """The dancer in a keyframe's pose, refined, with the hair following the
    head; sets the pose's eye offsets and the hair coordinates in looks."""
    posed = pose_mesh(pos, groups, frame)
    spos, tri_groups = subdivide(posed, groups, level, pos)
    normals = vertex_normals(spos, tri_groups)
    out = add_hair(spos, tri_groups, normals, posed_head(frame))
    looks['hair_uv'] = add_hair.uv
    looks['eyes'] = frame.get('eyes', (0.01, 0.51, 0.01, 0.51))
    return out


def posed_head(frame):
    mats, lift = bone_matrices(frame['angles'])
    r, t = mats[0]
    return (r, [t[0], t[1] + lift - 0.84, t[2]])


if __name__ == '__main__':
    main()
