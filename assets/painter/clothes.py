"""The clothes texture: a polka-dot blouse with a lace neckline and a sash, for
the planar front projection (u = 0.505 - 4x, v from the shoulders down), and
the shoes' colour in the bottom rows where the feet are squeezed."""
import math

from canvas import Canvas, clamp, edge, hash01, mix, smoothstep

SIZE = 256
PIX = 1.0 / SIZE

BLOUSE = (58, 96, 206)
BLOUSE_DARK = (34, 58, 150)
DOT = (246, 246, 240)
LACE = (252, 250, 242)
SASH = (244, 192, 64)
SASH_DARK = (196, 128, 30)
SHOE = (204, 34, 58)
SHOE_DARK = (120, 16, 32)

CENTRE_U = 0.505
NECK_HALF = 0.25   # neckline half-width in u (about 0.06 model units)
SASH_TOP, SASH_BOTTOM = 0.468, 0.512
SHOE_TOP = 0.86


def neckline(u):
    """v of the neckline at u; above it the blouse is open (alpha 0)."""
    d = abs(u - CENTRE_U) / NECK_HALF
    if d >= 1.0:
        return -1.0
    return 0.13 + 0.095 * math.cos(d * math.pi / 2) ** 1.5


def blouse_colour(u, v):
    col = BLOUSE
    # Gathered folds below the chest, fading out towards the shoulders.
    fold = 0.5 + 0.5 * math.sin(u * math.pi * 2 * 9.0 + 0.8 * math.sin(v * 40.0))
    col = mix(col, BLOUSE_DARK, 0.22 * fold * smoothstep(0.28, 0.46, v))
    # Darker towards the sides of the torso and on the sleeves' undersides.
    side = smoothstep(0.3, 0.5, abs(u - CENTRE_U))
    col = mix(col, BLOUSE_DARK, 0.3 * side)
    # Polka dots on a staggered grid, round in model units.
    gv = 0.046
    row = math.floor(v / gv)
    cv = (row + 0.5) * gv
    gu = 0.15
    off = 0.5 * gu if row % 2 else 0.0
    k = math.floor((u - off) / gu)
    cu = (k + 0.5) * gu + off
    d = math.hypot((u - cu) / 0.036, (v - cv) / 0.0095)
    if 0.04 < u < 0.97:
        col = mix(col, DOT, edge((d - 1.0) * 0.0095, PIX))
    return col


def paint_clothes():
    cv = Canvas(SIZE, BLOUSE, 255)

    def fn(u, v, p):
        if v >= SHOE_TOP - 0.02:
            t = smoothstep(SHOE_TOP - 0.02, SHOE_TOP + 0.005, v)
            shoe = mix(SHOE, SHOE_DARK, 0.35 * smoothstep(0.92, 1.0, v))
            # A bright band where the toes' tops land (v about 0.91).
            shoe = mix(shoe, (240, 80, 96), 0.35 * math.exp(-((v - 0.905) / 0.01) ** 2))
            col = mix(blouse_colour(u, v), shoe, t)
            return [col[0], col[1], col[2], 255]
        col = blouse_colour(u, v)
        alpha = 255.0
        nl = neckline(u)
        if nl > 0.0:
            # Open above the neckline; a lace trim with scallops and eyelets below.
            lace_w = 0.03
            inside = v - nl
            if inside < lace_w + 0.01:
                k = math.floor((u - CENTRE_U) / 0.04)
                t = (u - CENTRE_U) / 0.04 - k
                scallop = lace_w - 0.009 * (1.0 - math.sin(t * math.pi))
                cover = edge(-(inside), PIX) * 0.0
                in_lace = edge(max(-inside, inside - scallop), PIX)
                hole = edge(math.hypot((t - 0.5) / 0.2, (inside - 0.013) / 0.005) - 1.0, 0.25)
                lace_alpha = 235.0 - 175.0 * hole
                col = mix(col, LACE, in_lace)
                if inside < 0:
                    alpha = 255.0 * clamp(0.5 + inside / PIX) + cover
                else:
                    alpha = 255.0 + (lace_alpha - 255.0) * in_lace
        # Placket and buttons down the front.
        du = abs(u - CENTRE_U)
        if nl < 0.0 or v > nl:
            col = mix(col, mix(BLOUSE, BLOUSE_DARK, 0.5), edge(du - 0.022, PIX) * (1 if max(nl, 0) + 0.028 < v < SASH_TOP else 0))
            for bv in (0.29, 0.35, 0.41):
                d = math.hypot(du / 0.034, (v - bv) / 0.0095)
                col = mix(col, (250, 236, 210), edge((d - 1.0) * 0.008, PIX))
                col = mix(col, (200, 170, 130), edge(abs(d - 0.55) * 0.008 - 0.0012, PIX) * 0.6)
        # Sash at the waist with a bow on the dancer's left side.
        if SASH_TOP - 0.005 < v < SASH_BOTTOM + 0.005:
            s = edge(max(SASH_TOP - v, v - SASH_BOTTOM), PIX)
            sc = mix(SASH, SASH_DARK, 0.5 * smoothstep(0.0, 1.0, abs(v - 0.49) / 0.022))
            sc = mix(sc, (255, 230, 140), 0.4 * math.exp(-((v - 0.481) / 0.004) ** 2))
            col = mix(col, sc, s)
        return [col[0], col[1], col[2], alpha]
    cv.paint(fn)

    # The bow: two loops and a knot at x of about -0.06.
    def bow(u, v):
        bu, bv = 0.745, 0.49
        knot = math.hypot((u - bu) / 0.022, (v - bv) / 0.014) - 1.0
        l1 = math.hypot((u - bu + 0.05) / 0.05, (v - bv + 0.004) / 0.022) - 1.0
        l2 = math.hypot((u - bu - 0.05) / 0.05, (v - bv + 0.004) / 0.022) - 1.0
        return edge(min(knot, l1, l2) * 0.015, PIX)
    cv.blend(SASH, bow, (0.66, 0.45, 0.83, 0.53))
    cv.blend(SASH_DARK, lambda u, v: edge(abs(math.hypot((u - 0.745) / 0.022, (v - 0.49) / 0.014) - 1.0) * 0.014 - 0.0015, PIX),
             (0.7, 0.47, 0.79, 0.51), 0.8)

    # Ribbon tails of the bow hanging over the hip.
    def tails(u, v):
        if not 0.49 < v < 0.6:
            return 0.0
        t = (v - 0.49) / 0.11
        c1 = 0.73 - 0.03 * t
        c2 = 0.76 + 0.035 * t
        w = 0.012 + 0.006 * t
        return max(edge(abs(u - c1) - w, PIX), edge(abs(u - c2) - w, PIX)) * edge(v - (0.6 - 0.012 * math.sin((u - 0.7) * 120)), PIX)
    cv.blend(SASH, tails, (0.66, 0.49, 0.83, 0.62))
    return cv
