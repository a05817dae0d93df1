"""The clothes texture: a polka-dot blouse with a lace neckline and a sash at
the waist, for the planar front projection (u = 0.505 - 4x, the same front and
back; v 0.116 at the shoulders to 0.351 at the waist), and the shoes' colour
in the bottom rows where the feet are squeezed (v 0.89-0.94)."""
import math

from canvas import Canvas, clamp, edge, mix, smoothstep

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
SASH_TOP, SASH_BOTTOM = 0.305, 0.36   # the blouse ends at the waist, v 0.351
SHOE_TOP = 0.86
LACE_WIDTH = 0.03


def neckline(u):
    """v of the blouse's top edge round the neck: low at the front, higher
    towards the shoulders."""
    d = (u - CENTRE_U) / 0.475
    return 0.152 + 0.03 * max(0.0, 1.0 - d * d)


def blouse_colour(u, v):
    col = BLOUSE
    # Gathered folds towards the waist.
    fold = 0.5 + 0.5 * math.sin(u * math.pi * 2 * 9.0 + 0.8 * math.sin(v * 40.0))
    col = mix(col, BLOUSE_DARK, 0.22 * fold * smoothstep(0.22, 0.33, v))
    # Darker towards the sides of the torso (and the sleeves in the edge columns).
    col = mix(col, BLOUSE_DARK, 0.3 * smoothstep(0.3, 0.5, abs(u - CENTRE_U)))
    # Polka dots on a staggered grid, round on the body (u runs four times
    # faster than v there).
    gv = 0.042
    row = math.floor((v - 0.02) / gv)
    cv = (row + 0.5) * gv + 0.02
    gu = 0.15
    off = 0.5 * gu if row % 2 else 0.0
    k = math.floor((u - off) / gu)
    cu = (k + 0.5) * gu + off
    d = math.hypot((u - cu) / 0.034, (v - cv) / 0.009)
    if 0.04 < u < 0.97:
        col = mix(col, DOT, edge((d - 1.0) * 0.009, PIX))
    return col


def lace(u, v, col):
    """Lace trim below the top edge: scalloped lower border and eyelets where
    the skin beneath shows through. Returns (colour, alpha)."""
    inside = v - neckline(u)
    if inside > LACE_WIDTH + PIX:
        return col, 255.0
    k = math.floor((u - CENTRE_U) / 0.04)
    t = (u - CENTRE_U) / 0.04 - k
    scallop = LACE_WIDTH - 0.009 * (1.0 - math.sin(t * math.pi))
    cover = edge(inside - scallop, PIX)
    hole = edge(math.hypot((t - 0.5) / 0.2, (inside - 0.014) / 0.005) - 1.0, 0.25)
    picot = edge(math.hypot((t - 0.5) / 0.12, (inside - 0.005) / 0.003) - 1.0, 0.25)
    alpha = 255.0 - 150.0 * max(hole, 0.6 * picot) * cover
    return mix(col, LACE, cover), alpha


def paint_clothes():
    cv = Canvas(SIZE, BLOUSE, 255)

    def fn(u, v, p):
        if v >= SHOE_TOP - 0.02:
            t = smoothstep(SHOE_TOP - 0.02, SHOE_TOP + 0.005, v)
            shoe = mix(SHOE, SHOE_DARK, 0.45 * smoothstep(0.91, 0.945, v))
            # A bright band over the instep, the top of the squeezed shoe.
            shoe = mix(shoe, (242, 92, 108), 0.4 * math.exp(-((v - 0.9) / 0.006) ** 2))
            col = mix(blouse_colour(u, v), shoe, t)
            return [col[0], col[1], col[2], 255]
        col = blouse_colour(u, v)
        top = neckline(u)
        # Placket and buttons down the front, from the lace to the sash.
        du = abs(u - CENTRE_U)
        if top + LACE_WIDTH < v < SASH_TOP:
            col = mix(col, mix(BLOUSE, BLOUSE_DARK, 0.5), edge(du - 0.022, PIX))
            for bv in (0.232, 0.272):
                d = math.hypot(du / 0.034, (v - bv) / 0.0095)
                col = mix(col, (250, 236, 210), edge((d - 1.0) * 0.008, PIX))
                col = mix(col, (200, 170, 130), edge(abs(d - 0.55) * 0.008 - 0.0012, PIX) * 0.6)
        # Sash round the waist.
        if SASH_TOP - PIX < v < SASH_BOTTOM + PIX:
            s = edge(max(SASH_TOP - v, v - SASH_BOTTOM), PIX)
            sc = mix(SASH, SASH_DARK, 0.5 * smoothstep(0.0, 1.0, abs(v - 0.33) / 0.028))
            sc = mix(sc, (255, 230, 140), 0.4 * math.exp(-((v - 0.318) / 0.004) ** 2))
            col = mix(col, sc, s)
        alpha = 255.0
        # The lace runs along the neckline; the edge columns are the sleeves.
        if 0.04 < u < 0.975:
            col, alpha = lace(u, v, col)
        return [col[0], col[1], col[2], alpha]
    cv.paint(fn)

    # The bow on the sash, at x of about -0.06: two loops and a knot.
    def bow(u, v):
        bu, bv = 0.745, 0.33
        knot = math.hypot((u - bu) / 0.022, (v - bv) / 0.014) - 1.0
        l1 = math.hypot((u - bu + 0.05) / 0.05, (v - bv + 0.004) / 0.02) - 1.0
        l2 = math.hypot((u - bu - 0.05) / 0.05, (v - bv + 0.004) / 0.02) - 1.0
        return edge(min(knot, l1, l2) * 0.015, PIX)
    cv.blend(SASH_DARK, lambda u, v: edge(min(math.hypot((u - 0.695) / 0.056, (v - 0.326) / 0.026),
                                              math.hypot((u - 0.795) / 0.056, (v - 0.326) / 0.026)) * 0.02 - 0.02, PIX),
             (0.62, 0.28, 0.87, 0.37))
    cv.blend(SASH, bow, (0.66, 0.29, 0.83, 0.37))
    # Folds in the loops, towards the knot.
    cv.blend(SASH_DARK, lambda u, v: 0.6 * edge(abs(v - 0.326 - 0.25 * abs(u - 0.745)) - 0.0016, PIX)
             * smoothstep(0.02, 0.03, abs(u - 0.745)) * smoothstep(0.095, 0.07, abs(u - 0.745)),
             (0.64, 0.3, 0.85, 0.36))
    cv.blend(SASH_DARK, lambda u, v: edge(abs(math.hypot((u - 0.745) / 0.022, (v - 0.33) / 0.014) - 1.0) * 0.014 - 0.0015, PIX),
             (0.7, 0.31, 0.79, 0.35), 0.8)
    return cv
