"""The head: a grid of latitude rows and meridian columns, so that the face
texture's cylindrical mapping (u by the angle from the front, v by height)
sees straight rows and columns. Rows and columns are placed where the
features are: the eye patches are exactly the 2 x 2 cells between the eye
rows and columns, the mouth is the thin row pair at y 0.542 / 0.548."""

import math

from body import zip_rings, fan

# columns: angle theta from the front (+z) towards +x, in degrees; listed in
# the rings' rotational order (from +x through the front to -x and round the
# back), none straight behind, where the mapping would fold
THETAS = [90, 58, 38.7, 24.5, 13.5, 6.5, 0, -6.5, -13.5, -24.5, -38.7, -58,
          -90, -125, -160, 160, 125]

# rows: y, half width, front depth, back depth, exponent
ROWS = [
    (0.488, 0.053, 0.046, 0.046, 2.2),   # under the jaw
    (0.505, 0.063, 0.062, 0.058, 2.3),   # chin, jaw line
    (0.525, 0.072, 0.071, 0.068, 2.5),
    (0.542, 0.076, 0.077, 0.076, 2.6),   # lower lip
    (0.548, 0.076, 0.078, 0.079, 2.6),   # upper lip
    (0.565, 0.080, 0.081, 0.086, 2.6),
    (0.585, 0.083, 0.083, 0.092, 2.6),   # nose tip
    (0.597, 0.085, 0.084, 0.096, 2.6),   # eye bottom
    (0.609, 0.086, 0.084, 0.099, 2.5),   # eyelid line
    (0.630, 0.087, 0.082, 0.101, 2.5),   # eye top
    (0.636, 0.087, 0.0815, 0.101, 2.5),  # eyelid crease, under the brow
    (0.655, 0.087, 0.079, 0.101, 2.4),   # brows
    (0.685, 0.083, 0.073, 0.097, 2.3),   # forehead
    (0.715, 0.073, 0.063, 0.086, 2.2),
    (0.740, 0.054, 0.045, 0.064, 2.2),
]
ROW_Y = [r[0] for r in ROWS]
EYE_ROWS = (7, 8, 9)
EYE_THETAS = (13.5, 24.5, 38.7)
MOUTH_ROWS = (3, 4)


def radius(theta, row):
    y, a, bf, bb, n = ROWS[row]
    s, c = math.sin(math.radians(theta)), math.cos(math.radians(theta))
    b = bf if c > 0 else bb
    rho = 1.0 / ((abs(s) / a) ** n + (abs(c) / b) ** n) ** (1.0 / n)
    return rho + features(abs(theta), y)


def bump(v, centre, half):
    d = abs(v - centre) / half
    return 0.0 if d >= 1 else 0.5 * (1 + math.cos(math.pi * d))


def features(t, y):
    d = 0.0
    # nose: a ridge from between the eyes to the tip, then tucked under
    if y >= 0.585:
        ny = max(0.0, 1 - (y - 0.585) / 0.045)
    else:
        ny = max(0.0, 1 - (0.585 - y) / 0.028)
    d += 0.018 * ny * ny * math.exp(-(t / 5.5) ** 2)
    # lips, with small dimples at the corners
    if y in (0.542, 0.548):
        d += 0.0025 * math.exp(-(t / 9) ** 2) - 0.001 * bump(t, 13.5, 5)
    # chin
    if y == 0.505:
        d += 0.005 * math.exp(-(t / 12) ** 2)
    if y == 0.525:
        d -= 0.0015 * math.exp(-(t / 10) ** 2)
    # cheeks
    d += 0.005 * bump(t, 40, 22) * bump(y, 0.572, 0.03)
    # eye sockets sit a little back, brows a little forward
    d -= 0.002 * bump(t, 26, 16) * bump(y, 0.612, 0.022)
    d += 0.0025 * bump(t, 26, 22) * bump(y, 0.655, 0.02)
    # ears
    d += 0.018 * bump(t, 90, 30) * bump(y, 0.603, 0.045)
    # jaw narrows towards the neck at the sides and back
    if y <= 0.505:
        d -= 0.006 * bump(t, 100, 60) * (1 if y < 0.5 else 0.5)
    return d


def point(theta, row):
    rho = radius(theta, row)
    th = math.radians(theta)
    return (rho * math.sin(th), ROW_Y[row], rho * math.cos(th))


def build_head(mesh, neck_top):
    """Returns grid[(theta, row)] -> vertex for the morph targets."""
    head = mesh.group('f_head', 2)
    eyes = mesh.group('e_eyes', 2)
    grid = {}
    rings = []
    for r in range(len(ROWS)):
        ring = []
        for t in THETAS:
            i = mesh.v(point(t, r), 'head')
            grid[(t, r)] = i
            ring.append(i)
        rings.append(ring)
    phis = [((90 - t) % 360) / 360 for t in THETAS]
    # under the jaw down to the neck
    zip_rings(head, neck_top, rings[0],
              [(22.5 + 45 * m) / 360 for m in range(8)], phis)
    n = len(THETAS)
    for r in range(len(ROWS) - 1):
        lo, hi = rings[r], rings[r + 1]
        for j in range(n):
            k = (j + 1) % n
            q = (lo[j], hi[j], hi[k], lo[k])
            in_eye = (r in EYE_ROWS[:2] and
                      abs(THETAS[j]) in EYE_THETAS and
                      abs(THETAS[k]) in EYE_THETAS and
                      THETAS[j] * THETAS[k] > 0)
            (eyes if in_eye else head).append(q)
    # crown: eight vertices, then a 2 x 2 patch
    crown = []
    for m in range(8):
        phi = math.radians(45 * m)
        rr = 0.029 * (1.2 if m % 2 else 1.0)
        crown.append(mesh.v((rr * math.cos(phi), 0.756,
                             -0.006 + rr * math.sin(phi)), 'head'))
    zip_rings(head, rings[-1], crown, phis, [m / 8 for m in range(8)])
    top = mesh.v((0.0, 0.763, -0.006), 'head')
    for m in (1, 3, 5, 7):
        head.append((top, crown[(m + 1) % 8], crown[m], crown[m - 1]))
    return grid
