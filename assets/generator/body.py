"""The dancer below the head: torso with neck, arms and hands, pelvis and legs,
shoes, the blouse over the torso and the flared skirt.

Rings run round their limb in one rotational sense; bands between rings are
quads (a, b, b', a') whose outward side is the side the ring turns
anticlockwise about. The writer reverses every face at the end, because the
runtime's face normal is (p2 - p0) x (p1 - p0)."""

import math

from meshkit import add, sub, mul, norm, cross, lerp, mirror


def band(faces, lo, hi, closed=True):
    """Quads between two rings of equal length, lo below hi."""
    n = len(lo)
    last = n if closed else n - 1
    for j in range(last):
        k = (j + 1) % n
        faces.append((lo[j], hi[j], hi[k], lo[k]))


def zip_rings(faces, lo, hi, tlo=None, thi=None):
    """Triangles between two closed rings of different lengths. t values give
    each vertex's place round the ring (0..1, ascending); both rings start at
    about the same place."""
    n, m = len(lo), len(hi)
    tlo = tlo or [j / n for j in range(n)]
    thi = thi or [j / m for j in range(m)]
    i = j = 0
    while i < n or j < m:
        ni = tlo[i + 1] if i + 1 < n else 1.0 + tlo[0]
        nj = thi[j + 1] if j + 1 < m else 1.0 + thi[0]
        a, b = lo[i % n], hi[j % m]
        if j >= m or (i < n and ni <= nj):
            faces.append((a, b, lo[(i + 1) % n]))
            i += 1
        else:
            faces.append((a, b, hi[(j + 1) % m]))
            j += 1


def fan(faces, ring, centre, outward_last=True):
    n = len(ring)
    for j in range(n):
        faces.append((ring[j], ring[(j + 1) % n], centre) if outward_last
                     else (ring[(j + 1) % n], ring[j], centre))


def sedge(c, e):
    """Superellipse component: sign(c) * |c|^e."""
    return math.copysign(abs(c) ** e, c)


def tucked(mesh, ring, scale, centre=(0.0, 0.0), dy=0.0, tag=None):
    """A copy of a ring scaled about a vertical axis through centre (x, z) and
    moved up by dy, for a part that meets another part of a different group:
    groups refined to different depths must not share an edge (the finer
    side's midpoints would leave T-junctions, cracks, along it), so one part
    tucks under or over the other instead."""
    cx, cz = centre
    out = []
    for i in ring:
        x, y, z = mesh.pos[i]
        out.append(mesh.v((cx + (x - cx) * scale, y + dy,
                           cz + (z - cz) * scale), tag or mesh.tag[i]))
    return out


def flip(faces):
    return [tuple(reversed(f)) for f in faces]


def mirrored(mesh, faces, tag_of):
    out = []
    for f in faces:
        g = tuple(mesh.v(mirror(mesh.pos[i]), tag_of(mesh.tag[i])) for i in f)
        out.append(tuple(reversed(g)))
    return out


def minus(tag):
    return tag[:-1] + '-' if tag.endswith('+') else tag


# --------------------------------------------------------------------------
# Torso: 12 columns, column j at angle 30 j degrees from +x towards +z.

COLS = 12
HOLE = (11, 0, 1)          # columns of the +x arm socket
HOLE_L = (7, 6, 5)         # the -x socket (mirror of 11, 0, 1)


def torso_point(j, y, a, bf, bb, e=0.8):
    phi = math.radians(30 * j)
    c, s = math.cos(phi), math.sin(phi)
    x = a * sedge(c, e)
    z = (bf if s > 0 else bb) * sedge(s, e)
    return (x, y, z)


# rows: y, half width, front depth, back depth, exponent
TORSO_ROWS = [
    (0.000, 0.100, 0.066, 0.074, 0.75),   # 0 crotch line, legs hang here
    (0.075, 0.118, 0.070, 0.082, 0.75),   # 1 hips
    (0.150, 0.100, 0.064, 0.068, 0.8),    # 2
    (0.220, 0.086, 0.060, 0.058, 0.85),   # 3 waist
    (0.290, 0.100, 0.074, 0.062, 0.8),    # 4 chest
    (0.345, 0.118, 0.068, 0.062, 0.8),    # 5 armpit row
    (0.395, 0.120, 0.060, 0.058, 0.8),    # 6
    (0.425, 0.110, 0.052, 0.052, 0.8),    # 7 shoulder line
]

SOCKET = (0.168, 0.400, 0.0)   # centre of the +x arm socket ring
SOCKET_R = (0.047, 0.050)      # y, z radii


def arm_ring_point(cx, cy, cz, ry, rz, k):
    """Arm ring vertex k (0 top, 2 front, 4 bottom, 6 back)."""
    psi = math.radians(45 * k)
    return (cx, cy + ry * math.cos(psi), cz + rz * math.sin(psi))


# socket ring order (top, top-front, front, bottom-front, bottom,
# bottom-back, back, top-back) as (row, column)
SOCKET_CELLS = [(7, 0), (7, 1), (6, 1), (5, 1), (5, 0), (5, 11), (6, 11),
                (7, 11)]


def torso_rings(mesh, inflate=0.0, lift=0.0, rows=None, tag='torso'):
    """The torso grid (rows x 12 columns) with the two arm sockets; returns
    grid[row][col] of vertex indices (None for the socket centres)."""
    rows = rows if rows is not None else range(len(TORSO_ROWS))
    socket = {}
    for k, (r, c) in enumerate(SOCKET_CELLS):
        p = arm_ring_point(SOCKET[0] + inflate * 0.3, SOCKET[1] + lift * 0.5,
                           SOCKET[2], SOCKET_R[0] + inflate,
                           SOCKET_R[1] + inflate, k)
        socket[(r, c)] = p
    grid = {}
    for r in rows:
        y, a, bf, bb, e = TORSO_ROWS[r]
        line = []
        for j in range(COLS):
            jm = (6 - j) % COLS
            if (r, j) in socket:
                p = socket[(r, j)]
            elif (r, jm) in socket:
                p = mirror(socket[(r, jm)])
            elif r == 6 and j in (0, 6):
                line.append(None)
                continue
            else:
                p = torso_point(j, y, a + inflate, bf + inflate, bb + inflate,
                                e)
                p = shape_torso(r, j, p)
                if inflate and r >= 6:
                    lift_j = lift * abs(math.cos(math.radians(30 * j)))
                    p = (p[0], p[1] + lift_j, p[2])
            line.append(mesh.v(p, 'pelvis' if r == 0 else tag))
        grid[r] = line
    return grid


def shape_torso(r, j, p):
    x, y, z = p
    phi = math.radians(30 * j)
    s = math.sin(phi)
    if r == 4 and s > 0.4:              # bust
        z += 0.014 * (1 - abs(math.cos(phi)) * 0.6)
    if r == 5 and s > 0.4:
        z += 0.006
    if r == 7:
        # shoulder line: dips at the collar front and back, rises to the
        # socket at the sides
        y = 0.385 + 0.03 * abs(math.cos(phi))
    if r == 0:
        # crotch line rises towards the hip sides
        y = -0.012 + 0.03 * abs(math.cos(phi)) ** 2
    return (x, y, z)


def grid_bands(faces, grid, rlo, rhi):
    lo, hi = grid[rlo], grid[rhi]
    for j in range(COLS):
        k = (j + 1) % COLS
        q = (lo[j], hi[j], hi[k], lo[k])
        if None in q:
            continue
        faces.append(q)


NECK_BASE_Y = 0.395
NECK_TOP_Y = 0.53


def neck_ring(mesh, y, r, zc, tag, rise=0.0):
    out = []
    for m in range(8):
        phi = math.radians(22.5 + 45 * m)
        yy = y + rise * abs(math.cos(phi))
        out.append(mesh.v((r * math.cos(phi), yy, zc + r * math.sin(phi)),
                          tag))
    return out


# arm rings along +x: x, centre y, centre z, radius y, radius z
ARM_RINGS = [
    (0.228, 0.400, 0.002, 0.043, 0.044),
    (0.290, 0.400, 0.005, 0.041, 0.041),
    (0.350, 0.400, 0.008, 0.036, 0.036),
    (0.400, 0.402, 0.009, 0.032, 0.033),   # elbow
    (0.450, 0.405, 0.007, 0.034, 0.035),
    (0.520, 0.411, 0.004, 0.031, 0.033),
    (0.580, 0.417, 0.001, 0.026, 0.030),
    (0.604, 0.420, 0.000, 0.022, 0.028),   # wrist
]

# hand rings along +x beyond the wrist: x, centre y, centre z, half
# thickness (y), half width (z); the palm faces down in the T-pose
HAND_RINGS = [
    (0.640, 0.420, 0.002, 0.018, 0.036),
    (0.675, 0.420, 0.003, 0.017, 0.039),
    (0.710, 0.419, 0.002, 0.014, 0.037),
    (0.734, 0.418, 0.001, 0.010, 0.030),
]
FINGER_TIP = (0.747, 0.418, 0.001)

# leg rings below the crotch: y, centre x, centre z, radius x, radius z
LEG_RINGS = [
    (-0.070, 0.069, 0.006, 0.068, 0.070),
    (-0.190, 0.075, 0.020, 0.061, 0.062),
    (-0.320, 0.080, 0.036, 0.047, 0.048),   # knee
    (-0.440, 0.077, 0.030, 0.050, 0.053),   # calf
    (-0.580, 0.074, 0.028, 0.040, 0.042),
    (-0.700, 0.071, 0.028, 0.030, 0.031),
    (-0.760, 0.070, 0.030, 0.029, 0.030),   # ankle, the shoe's opening
]


def leg_ring(mesh, y, cx, cz, rx, rz, tag):
    out = []
    for m in range(8):
        phi = math.radians(45 * m)
        out.append(mesh.v((cx + rx * math.cos(phi), y,
                           cz + rz * math.sin(phi)), tag))
    return out


def build_body(mesh):
    body = mesh.group('b_body', 1)
    hands = mesh.group('h_hands', 1)
    legs = mesh.group('l_legs', 1)
    blouse = mesh.group('c_blouse', 1)
    shoes = mesh.group('c_shoes', 1)
    skirt = mesh.group('s_skirt', 1)

    # torso and shoulders
    grid = torso_rings(mesh)
    for r in range(len(TORSO_ROWS) - 1):
        grid_bands(body, grid, r, r + 1)

    # neck: base ring on the shoulders, then a ring the head bone carries
    base = neck_ring(mesh, NECK_BASE_Y, 0.045, -0.004, 'neck', rise=0.02)
    top = neck_ring(mesh, NECK_TOP_Y, 0.039, -0.004, 'neck')
    ring7 = grid[7]
    zip_rings(body, ring7, base, [j / 12 for j in range(12)],
              [(22.5 + 45 * m) / 360 for m in range(8)])
    band(body, base, top)
    # the head's underside starts from a ring of its own round the neck, a
    # little below the neck tube's top, which stays hidden inside the head
    neck_top = neck_ring(mesh, 0.463, 0.041, -0.004, 'neck')

    # +x arm from the socket to the wrist, then the hand
    arm = [[grid[r][c] for r, c in SOCKET_CELLS]]
    for x, cy, cz, ry, rz in ARM_RINGS:
        arm.append([mesh.v(arm_ring_point(x, cy, cz, ry, rz, k), 'arm+')
                    for k in range(8)])
    arm_faces = []
    for a, b in zip(arm, arm[1:]):
        band(arm_faces, b, a)
    hand = [arm[-1]]
    for x, cy, cz, ry, rz in HAND_RINGS:
        hand.append([mesh.v(arm_ring_point(x, cy, cz, ry, rz, k), 'hand+')
                     for k in range(8)])
    hand_faces = []
    for a, b in zip(hand, hand[1:]):
        band(hand_faces, b, a)
    tip = mesh.v(FINGER_TIP, 'hand+')
    fan(hand_faces, hand[-1], tip)
    hand_faces += thumb(mesh, hand)

    # +x leg from the crotch line to the ankle
    p = grid[0]
    inner = mesh.v((0.012, -0.034, 0.0), 'pelvis')
    # the legs' top ring sits just inside the torso's lowest ring
    hips = dict(zip((0, 1, 2, 3, 9, 10, 11),
                    tucked(mesh, [p[j] for j in (0, 1, 2, 3, 9, 10, 11)],
                           0.96, dy=0.004)))
    top_ring = [hips[0], hips[1], hips[2], hips[3], inner, hips[9], hips[10],
                hips[11]]
    leg = [top_ring]
    for y, cx, cz, rx, rz in LEG_RINGS:
        leg.append(leg_ring(mesh, y, cx, cz, rx, rz, 'leg+'))
    leg_faces = []
    for a, b in zip(leg, leg[1:]):
        band(leg_faces, b, a)
    # the crotch between the two legs
    inner_l = mesh.v((-0.012, -0.034, 0.0), 'pelvis')
    legs += [(hips[3], inner_l, inner), (hips[9], inner, inner_l)]

    y, cx, cz, rx, rz = LEG_RINGS[-1]
    shoe_faces = shoe(mesh, tucked(mesh, leg[-1], 1.12, (cx, cz), 0.008))

    body += arm_faces + mirrored(mesh, arm_faces, minus)
    hands += hand_faces + mirrored(mesh, hand_faces, minus)
    legs += leg_faces + mirrored(mesh, leg_faces, minus)
    shoes += shoe_faces + mirrored(mesh, shoe_faces, minus)

    build_blouse(mesh, blouse, skirt)
    return neck_top


def thumb(mesh, hand):
    """A small closed thumb on the front edge of the palm, pointing forward
    and out; it sits in the palm like a finger in a mitten. Its base cap lies
    wholly inside the palm (it came through the skin at the wrist as a dot
    when it reached back to the wrist ring)."""
    root = (0.650, 0.416, 0.018)
    axis = norm((0.55, -0.12, 0.83))
    side = norm(cross(axis, (0.0, 1.0, 0.0)))
    up = cross(side, axis)
    rings = []
    for dist, r in ((0.004, 0.0105), (0.036, 0.0095)):
        c = add(root, mul(axis, dist))
        ring = []
        for m in range(4):
            phi = math.radians(45 + 90 * m)
            p = add(c, add(mul(side, r * math.cos(phi)),
                           mul(up, -r * 0.8 * math.sin(phi))))
            ring.append(mesh.v(p, 'hand+'))
        rings.append(ring)
    faces = []
    for a, b in zip(rings, rings[1:]):
        band(faces, b, a)
    fan(faces, rings[-1], mesh.v(add(root, mul(axis, 0.049)), 'hand+'))
    fan(faces, rings[0], mesh.v(add(root, mul(axis, -0.004)), 'hand+'),
        outward_last=False)
    return faces


def shoe(mesh, ankle):
    """The shoe as a tube that turns from the ankle down and forward to the
    toe, with a flat sole."""
    faces = []
    rings = [ankle]
    # (angle of the tube from straight down towards +z, centre y, centre z,
    # half width x, half height in the tube's plane)
    steps = [
        (35, -0.795, 0.045, 0.034, 0.034),
        (70, -0.815, 0.075, 0.035, 0.029),
        (90, -0.820, 0.110, 0.036, 0.024),
        (90, -0.823, 0.145, 0.033, 0.020),
    ]
    for ang, cy, cz, ax, aw in steps:
        a = math.radians(ang)
        w = (0.0, math.sin(a), math.cos(a))   # ring's 'front' direction
        ring = []
        for m in range(8):
            phi = math.radians(45 * m)
            c, s = math.cos(phi), math.sin(phi)
            x = 0.071 + ax * sedge(c, 0.7)
            y = cy + aw * sedge(s, 0.7) * w[1]
            z = cz + aw * sedge(s, 0.7) * w[2]
            # ring vertices behind the turn make the heel
            if ang < 80 and s < 0:
                z -= 0.012 * (-s)
            ring.append(mesh.v((x, max(y, -0.843), z), 'foot+'))
        rings.append(ring)
    for a, b in zip(rings, rings[1:]):
        band(faces, b, a)
    tip = mesh.v((0.071, -0.828, 0.172), 'foot+')
    fan(faces, rings[-1], tip)
    return faces


# The sleeve's middle ring lies on the shoulder's side of the shoulder joint,
# so it stays with the shoulder: the sleeve bends between it and its end ring
# when the arm lifts (when the middle ring went with the upper arm, it swung
# over the socket's ring and folded the sleeve into a spike on the shoulder).
SLEEVE_MID_X = 0.195
SLEEVE_END = (0.262, 0.400, 0.003, 0.058, 0.060)
BLOUSE_INFLATE = 0.010
SKIRT_LINING = 0.95            # the lining's size against the skirt
# The lining's ring above the hem sits a little lower than the skirt's: the
# fold at the hem is then tighter, and where a kick turns the hem up its
# underside no longer rounds past the edge seen from below into a dark
# one-pixel line between the skirt and the lit lining.
SKIRT_LINING_DROP = -0.008

# skirt rows below the waist: y, half width, front depth, back depth, pleat
SKIRT_ROWS = [
    (0.160, 0.112, 0.084, 0.086, 0.000),
    (0.070, 0.142, 0.106, 0.112, 0.004),
    (-0.030, 0.176, 0.142, 0.146, 0.009),
    (-0.125, 0.206, 0.180, 0.182, 0.014),
]


def build_blouse(mesh, blouse, skirt):
    rows = range(3, len(TORSO_ROWS))
    grid = torso_rings(mesh, inflate=BLOUSE_INFLATE, lift=0.006, rows=rows)
    for r in range(3, len(TORSO_ROWS) - 1):
        grid_bands(blouse, grid, r, r + 1)
    # short puffed sleeves
    sock = [grid[r][c] for r, c in SOCKET_CELLS]
    x, cy, cz, ry, rz = ARM_RINGS[0]
    mid = [mesh.v(arm_ring_point(SLEEVE_MID_X, cy, cz, ry + 0.013,
                                 rz + 0.013, k), 'arm+') for k in range(8)]
    x, cy, cz, ry, rz = SLEEVE_END
    end = [mesh.v(arm_ring_point(x, cy, cz, ry, rz, k), 'arm+')
           for k in range(8)]
    sleeve = []
    band(sleeve, mid, sock)
    band(sleeve, end, mid)
    blouse += sleeve + mirrored(mesh, sleeve, minus)

    # the skirt hangs from the blouse's waist ring
    rings = []
    for y, a, bf, bb, pleat in SKIRT_ROWS:
        ring = []
        for k in range(24):
            phi = math.radians(7.5 + 15 * k)
            c, s = math.cos(phi), math.sin(phi)
            pl = pleat if k % 2 == 0 else -pleat
            x = (a + pl) * sedge(c, 0.9)
            z = ((bf if s > 0 else bb) + pl) * sedge(s, 0.9)
            ring.append(mesh.v((x, y, z), 'skirt'))
        rings.append(ring)
    waist = tucked(mesh, grid[3], 0.965, tag='skirt')
    zip_rings(skirt, rings[0], waist, [(7.5 + 15 * k) / 360 for k in range(24)],
              [j / 12 for j in range(12)])
    for a, b in zip(rings, rings[1:]):
        band(skirt, b, a)

    # the lining, just inside the skirt: seen from inside (a kick, the floor
    # reflection) it faces the viewer and takes the light, where the skirt's
    # own back would only show its shadow colour. It is the skirt's own rings
    # scaled in, so it has the skirt's rows, bones and neighbours: the Loop
    # rules then smooth both layers alike and the lining, whose outer side is
    # black, never comes through the skirt in a pose. The two meet at the
    # hem, folded like cloth: no edge of the skirt's black inner side shows
    # between them.
    lining = []
    for ring in rings[:-1]:
        inner = []
        for i in ring:
            x, y, z = mesh.pos[i]
            dy = SKIRT_LINING_DROP if ring is rings[-2] else 0.0
            inner.append(mesh.v((x * SKIRT_LINING, y + dy,
                                 z * SKIRT_LINING), 'skirt'))
        lining.append(inner)
    lining.append(rings[-1])
    inside = []
    for a, b in zip(lining, lining[1:]):
        band(inside, b, a)
    skirt += flip(inside)
