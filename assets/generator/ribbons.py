"""Hair ribbons for one side of the head (the loader adds the mirror image).

Each face is one ribbon: its shortest edge is the root on the scalp, the
opposite corner the direction the hair first takes; the runtime then hangs a
chain 2.6 times the root-to-tip distance from it, bending down at every node.
Faces are written (tip, right root, left root) with the left root on the -x
side of the right one, which turns the strips' lit side towards the audience.
The file is z up: a point (x, y, z) of the model is written as (x, -z, y)."""

import math

from meshkit import fmt, sub, add, mul, norm, length, cross
import head

NODES = 25


def scalp(theta, y, lift=0.004):
    """Point on the head's surface at angle theta (degrees from the front)
    and height y, lifted a little off it."""
    ys = head.ROW_Y
    if y >= ys[-1]:
        r0 = r1 = len(ys) - 1
        f = 0.0
    else:
        r1 = next(i for i, v in enumerate(ys) if v > y)
        r0 = r1 - 1
        f = (y - ys[r0]) / (ys[r1] - ys[r0])
    rho = head.radius(theta, r0) * (1 - f) + head.radius(theta, r1) * f
    if y > ys[-1]:
        # above the last row the crown closes over ~0.02
        rho *= max(0.2, 1 - (y - ys[-1]) / 0.024)
    rho += lift
    th = math.radians(theta)
    return (rho * math.sin(th), y, rho * math.cos(th))


# (theta, y, root width, root-to-tip distance L, azimuth of the first
# direction, its downward slope)
LOCKS = []
# The ribbons are drawn in file order, blended but writing depth: a ribbon
# hides whatever hair is drawn after it behind it, even where it is
# transparent. So the layers go from the back to the front as the audience
# sees them: nape, the long hair, crown, top, the locks by the face, fringe;
# within a layer from the back of the head to the front.


def layer(y, width, locks, slope, between=True):
    """One layer of locks (theta, azimuth, distance) round the head, with a
    thinner, slightly shorter lock between every two, so the hair reads as
    many strands rather than a few strips."""
    out = []
    locks = sorted(locks, reverse=True)
    for k, (t, az, dist) in enumerate(locks):
        out.append((t, y, width, dist, az, slope))
        if between and k + 1 < len(locks):
            t2, az2, dist2 = locks[k + 1]
            out.append(((t + t2) / 2, y - 0.004, width * 0.8,
                        (dist + dist2) / 2 * 0.93, (az + az2) / 2,
                        slope + 0.05))
    return out


# nape layer
LOCKS += layer(0.640, 0.040, [(t, t, 0.20) for t in (112, 136, 160, 176)],
               0.4)
# middle layer round the back: the long hair
LOCKS += layer(0.700, 0.042, [(t, t, 0.19) for t in (100, 122, 144, 167)],
               0.15)
# crown layer: parted at the front, falls to the sides and the back
LOCKS += layer(0.738, 0.036, [(22, 84, 0.10), (46, 92, 0.12), (70, 100, 0.14),
                              (94, 112, 0.15), (118, 128, 0.15),
                              (142, 146, 0.15), (166, 168, 0.15)], -0.05)
# top layer from round the crown, over the scalp
LOCKS += layer(0.754, 0.030, [(12, 80, 0.08), (40, 95, 0.10), (68, 105, 0.12),
                              (96, 118, 0.13), (124, 134, 0.13),
                              (152, 156, 0.13), (176, 178, 0.13)], 0.1,
               between=False)
# locks in front of the ears, framing the face
LOCKS += layer(0.705, 0.030, [(t, t + 8, 0.11) for t in (58, 74)], 0.25)
# fringe
LOCKS += layer(0.716, 0.024, [(t, t, 0.032) for t in (5, 16, 28, 41)], 1.05,
               between=False)


def ribbon(t, y, width, dist, azimuth, down):
    root = scalp(t, y)
    th = math.radians(t)
    az = math.radians(azimuth)
    radial = (math.sin(az), 0.0, math.cos(az))
    tangent = (math.cos(th), 0.0, -math.sin(th))
    # the left root lies on the -x side of the right one
    if tangent[0] > 0 or (tangent[0] == 0 and tangent[2] < 0):
        tangent = mul(tangent, -1)
    left = add(root, mul(tangent, width / 2))
    right = sub(root, mul(tangent, width / 2))
    d = norm(add(radial, (0.0, -down, 0.0)))
    tip = add(root, mul(d, dist))
    return tip, right, left


def chain(left, right, tip):
    """The runtime's hanging shape: node edge points along the chain."""
    m = mul(add(left, right), 0.5)
    d = sub(tip, m)
    ll = length(d)
    dirs = [mul(d, 1 / ll)]
    seg = 2.6 * ll / (NODES - 1)
    g = 2 * (1.4225 / NODES) * 2.6 * ll
    for i in range(1, NODES - 1):
        dirs.append(norm(add(dirs[-1], (0.0, -9.8 * g, 0.0))))
    lefts, rights = [left], [right]
    for i in range(1, NODES):
        lefts.append(add(lefts[-1], mul(dirs[i - 1], seg)))
        rights.append(add(rights[-1], mul(dirs[i - 1], seg)))
    return lefts, rights


def to_file(p):
    return (p[0], -p[2], p[1])


def from_file(p):
    return (p[0], p[2], -p[1])


def write(path):
    errors = []
    lines = ['# Quavertix hair, one side, z up.',
             '# Face: tip, right root, left root.']
    verts, faces = [], []
    for lock in LOCKS:
        tip, right, left = ribbon(*lock)
        base = len(verts)
        for p in (tip, right, left):
            verts.append(' '.join(fmt(c) for c in to_file(p)))
        faces.append((base + 1, base + 2, base + 3))
    lines += ['v ' + v for v in verts]
    lines += ['f %d %d %d' % f for f in faces]
    if len(verts) > 300 or len(faces) > 100:
        errors.append('ribbons.obj: too many vertices or faces')
    for n, line in enumerate(lines, 1):
        if len(line) > 39:
            errors.append('ribbons.obj:%d: line longer than 39' % n)
    pts = [from_file(tuple(float(c) for c in v.split())) for v in verts]
    for k, (a, b, c) in enumerate(faces):
        p1, p2, p3 = pts[a - 1], pts[b - 1], pts[c - 1]
        d23, d12, d13 = length(sub(p2, p3)), length(sub(p1, p2)), \
            length(sub(p1, p3))
        if not (d23 < d12 and d23 < d13):
            errors.append('ribbons.obj: face %d root is not the strictly '
                          'shortest edge' % (k + 1))
        if p3[0] >= p2[0]:
            errors.append('ribbons.obj: face %d left root not towards -x'
                          % (k + 1))
    with open(path, 'w', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    return errors


def load(path):
    """Both passes of the runtime's loader: (left, right, tip) per ribbon."""
    verts, faces = [], []
    with open(path) as f:
        for line in f:
            if line.startswith('v'):
                verts.append(tuple(float(c) for c in line[2:].split()))
            elif line.startswith('f'):
                faces.append(tuple(int(c) for c in line[2:].split()))
    out = []
    for mirror in (False, True):
        vs = [(-x if mirror else x, z, -y) for x, y, z in verts]
        for i1, i2, i3 in faces:
            k1, k2, k3 = i1 - 1, (i3 if mirror else i2) - 1, \
                (i2 if mirror else i3) - 1
            v1, v2, v3 = vs[k1], vs[k2], vs[k3]
            d23, d12, d13 = length(sub(v2, v3)), length(sub(v1, v2)), \
                length(sub(v1, v3))
            if d23 < d12 and d23 < d13:
                out.append((v3, v2, v1))
            elif d12 < d23 and d12 < d13:
                out.append((v2, v1, v3))
            else:
                out.append((v1, v3, v2))
    return out
