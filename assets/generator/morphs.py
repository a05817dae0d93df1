"""The fifteen expression targets, written as displacements of head grid
vertices picked by (column angle, row). _r targets move the +x side."""

import math

from meshkit import fmt

NAMES = ['blink_r', 'blink_l', 'smile', 'mouth_open', 'mouth_o',
         'mouth_wide', 'brows_up', 'brows_down', 'brow_r_up', 'brow_l_up',
         'cheeks_up', 'jaw_left', 'jaw_right', 'pucker', 'mouth_sad']

# rows of the head grid
JAW, CHIN, UNDER_LIP, LOWER_LIP, UPPER_LIP, NOSE_BASE, NOSE = 0, 1, 2, 3, 4, \
    5, 6
EYE_LOW, EYE_MID, EYE_TOP, LID, BROW, FOREHEAD = 7, 8, 9, 10, 11, 12


def _out(t):
    """Unit direction along the surface away from the face's centre line."""
    th = math.radians(abs(t))
    return (math.copysign(math.cos(th), t) if t else 0.0, 0.0, -math.sin(th))


def _radial(t):
    th = math.radians(t)
    return (math.sin(th), 0.0, math.cos(th))


class Target:
    def __init__(self):
        self.d = {}

    def move(self, t, row, dx=0.0, dy=0.0, dz=0.0, out=0.0, radial=0.0):
        o, r = _out(t), _radial(t)
        v = (dx + out * o[0] + radial * r[0], dy,
             dz + out * o[2] + radial * r[2])
        old = self.d.get((t, row), (0.0, 0.0, 0.0))
        self.d[(t, row)] = tuple(a + b for a, b in zip(old, v))

    def both(self, t, row, **kw):
        self.move(t, row, **kw)
        if t:
            kw = dict(kw)
            if 'dx' in kw:
                kw['dx'] = -kw['dx']
            self.move(-t, row, **kw)


def blink(side):
    m = Target()
    for t, k in ((13.5, 0.75), (24.5, 1.0), (38.7, 0.75)):
        t *= side
        m.move(t, EYE_TOP, dy=-0.020 * k)
        m.move(t, EYE_MID, dy=-0.007 * k)
        m.move(t, EYE_LOW, dy=0.002 * k)
        m.move(t, LID, dy=-0.004 * k)
    for t in (6.5, 58):
        m.move(t * side, EYE_TOP, dy=-0.004)
    return m


def brows(sides, up):
    m = Target()
    for side in sides:
        for t, k in ((6.5, 0.7), (13.5, 1.0), (24.5, 1.0), (38.7, 1.0),
                     (58, 0.6)):
            t *= side
            if up:
                m.move(t, BROW, dy=0.006 * k)
                m.move(t, FOREHEAD, dy=0.003 * k)
                m.move(t, LID, dy=0.002 * k)
            else:
                inner = 1.2 if abs(t) < 20 else 1.0
                m.move(t, BROW, dy=-0.005 * k * inner, dz=0.001)
                m.move(t, FOREHEAD, dy=-0.002 * k)
                m.move(t, LID, dy=-0.001 * k)
    if not up:
        m.move(0, BROW, dy=-0.002)
    return m


def targets():
    out = {}
    out['blink_r'] = blink(1)
    out['blink_l'] = blink(-1)

    m = Target()
    for row in (LOWER_LIP, UPPER_LIP):
        m.both(13.5, row, dy=0.004, out=0.003, dz=-0.001)
        m.both(6.5, row, dy=0.0015, out=0.001)
    m.both(13.5, NOSE_BASE, dy=0.002)
    m.both(24.5, NOSE_BASE, dy=0.002, radial=0.0015)
    m.both(24.5, NOSE, dy=0.002, radial=0.0015)
    m.both(38.7, NOSE_BASE, dy=0.0015, radial=0.001)
    m.both(24.5, EYE_LOW, dy=0.001)
    out['smile'] = m

    m = Target()
    for t, k in ((0, 1.0), (6.5, 0.9), (13.5, 0.45)):
        m.both(t, LOWER_LIP, dy=-0.011 * k)
    for t, k in ((0, 1.0), (6.5, 0.9), (13.5, 0.6), (24.5, 0.3)):
        m.both(t, UNDER_LIP, dy=-0.010 * k, dz=-0.002 * k)
    for t, k in ((0, 1.0), (6.5, 1.0), (13.5, 0.75), (24.5, 0.5),
                 (38.7, 0.25)):
        m.both(t, CHIN, dy=-0.008 * k, dz=-0.002 * k)
    for t, k in ((0, 1.0), (6.5, 1.0), (13.5, 1.0), (24.5, 0.6)):
        m.both(t, JAW, dy=-0.005 * k, dz=-0.002 * k)
    m.both(0, UPPER_LIP, dy=0.0015)
    m.both(6.5, UPPER_LIP, dy=0.0015)
    out['mouth_open'] = m

    m = Target()
    for row in (LOWER_LIP, UPPER_LIP):
        m.both(13.5, row, out=-0.005, dz=0.002)
    for t in (0, 6.5):
        m.both(t, LOWER_LIP, dy=-0.005, dz=0.002)
        m.both(t, UPPER_LIP, dy=0.002, dz=0.002)
        m.both(t, UNDER_LIP, dy=-0.003)
    out['mouth_o'] = m

    m = Target()
    for row in (LOWER_LIP, UPPER_LIP):
        m.both(13.5, row, out=0.006, dy=-0.0005)
        m.both(6.5, row, out=0.002)
    m.both(0, LOWER_LIP, dy=-0.002)
    m.both(6.5, LOWER_LIP, dy=-0.002)
    out['mouth_wide'] = m

    out['brows_up'] = brows((1, -1), True)
    out['brows_down'] = brows((1, -1), False)
    out['brow_r_up'] = brows((1,), True)
    out['brow_l_up'] = brows((-1,), True)

    m = Target()
    for t in (24.5, 38.7, 58):
        for row in (NOSE_BASE, NOSE):
            m.both(t, row, dy=0.004, radial=0.002)
    for t in (24.5, 38.7):
        m.both(t, EYE_LOW, dy=0.003)
    out['cheeks_up'] = m

    for name, side in (('jaw_left', -1), ('jaw_right', 1)):
        m = Target()
        for t in (0, 6.5, 13.5, 24.5, 38.7):
            for row, k in ((JAW, 1.0), (CHIN, 1.0), (UNDER_LIP, 0.9),
                           (LOWER_LIP, 0.6)):
                fall = 1.0 if abs(t) < 30 else 0.6
                m.both(t, row, dx=0.006 * side * k * fall)
        # both() mirrors dx; undo that so the whole jaw moves one way
        for key in list(m.d):
            t, row = key
            dx, dy, dz = m.d[key]
            m.d[key] = (math.copysign(abs(dx), side), dy, dz)
        out[name] = m

    m = Target()
    for t in (0, 6.5):
        m.both(t, LOWER_LIP, dz=0.006)
        m.both(t, UPPER_LIP, dz=0.006)
        m.both(t, UNDER_LIP, dz=0.002)
        m.both(t, NOSE_BASE, dz=0.0015)
    for row in (LOWER_LIP, UPPER_LIP):
        m.both(13.5, row, out=-0.006, dz=0.003)
    out['pucker'] = m

    m = Target()
    for row in (LOWER_LIP, UPPER_LIP):
        m.both(13.5, row, dy=-0.005)
    m.both(0, LOWER_LIP, dy=0.001)
    m.both(13.5, NOSE_BASE, dy=-0.002)
    m.both(6.5, BROW, dy=0.003)
    m.both(13.5, BROW, dy=0.003)
    m.both(38.7, BROW, dy=-0.002)
    m.both(58, BROW, dy=-0.002)
    out['mouth_sad'] = m
    return out


def write(mesh, grid, numbers, path):
    lines = ['# Expression targets: vertex line B:N of character block B',
             '# moves by dx dy dz (model units) at weight 1.']
    ts = targets()
    for k, name in enumerate(NAMES):
        lines.append('target %d %s' % (k, name))
        rows = []
        for key, d in ts[name].d.items():
            if max(abs(c) for c in d) < 5e-7:
                continue
            n = numbers[2][grid[key]]
            rows.append((n, '2:%d %s' % (n, ' '.join(fmt(c) for c in d))))
        lines += [r for _, r in sorted(rows)]
    with open(path, 'w', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    return lines


def check(mesh, lines, numbers):
    """Every listed vertex must be a corner of a face or eye triangle, listed
    once per target, with the targets in their fixed order."""
    errors = []
    morph_vertices = set()
    for name, fl, faces in mesh.groups:
        if name[0] in 'fe':
            for f in faces:
                morph_vertices.update(f)
    by_line = {n: i for i, n in numbers[2].items()}
    seen = []
    listed = set()
    for line in lines:
        if line.startswith('target'):
            seen.append(line.split()[2])
            listed = set()
        elif line.startswith('2:'):
            n = int(line.split()[0][2:])
            if by_line.get(n) not in morph_vertices:
                errors.append('morph moves 2:%d, not a face vertex' % n)
            if n in listed:
                errors.append('morph lists 2:%d twice' % n)
            listed.add(n)
    if seen != NAMES:
        errors.append('morph targets out of order')
    return errors
