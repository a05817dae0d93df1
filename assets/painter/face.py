"""The face texture: one half-face (mirrored by the cylindrical projection), the
hair over the scalp and the back of the head, and the eye states in the free
strip at the bottom that the eye patches reach through their offsets."""
import math

from canvas import Canvas, clamp, edge, ellipse_sd, hash01, mix, smoothstep, value_noise

SIZE = 256
PIX = 1.0 / SIZE

SKIN = (255, 182, 142)
BLUSH = (255, 128, 128)
HAIR = (128, 58, 34)
HAIR_LIGHT = (196, 104, 58)
HAIR_DARK = (70, 30, 20)
BROW = (92, 44, 28)
LASH = (40, 22, 22)
LIP = (222, 92, 104)
LIP_DARK = (150, 44, 62)
IRIS_IN = (112, 182, 160)
IRIS_OUT = (26, 72, 78)
PUPIL = (14, 18, 26)
SCLERA = (252, 250, 248)
# The eyes are shaded towards grey where the face is shaded towards a warm
# dark red: skin in the eye strip is a little redder so that, at the usual
# shading, a shut eye matches the face round it.
EYE_SKIN = (252, 170, 133)

# Eye strip: centre line of the eye patch for the neutral offsets (0.01,
# 0.51), and the two painted states along u. The patch is about 0.14 wide and
# 0.10 high. The open eye is centred at u 0.16 with room for looking round;
# from u 0.25 on the eye is shut, the same all the way along, so any u offset
# from about 0.17 up (0.185 and 0.36 among them) shows it shut, however far
# the interpolation between poses overshoots.
EYE_V = 0.936
EYE_OPEN_U = 0.152     # the patch's middle column (the eye centre) lands here
EYE_INNER = 0.062      # half-widths of the opening towards the nose and outwards
EYE_OUTER = 0.082
SHUT_FROM_U = 0.25
STRIP_TOP = 0.85


def hair_edge(u):
    """v of the lower edge of the hair at u: fringe, side lock, over the ear."""
    pts = [(0.0, 0.238), (0.24, 0.248), (0.30, 0.30), (0.345, 0.56), (0.40, 0.62),
           (0.445, 0.60), (0.462, 0.40), (0.56, 0.40), (0.60, 1.2), (1.0, 1.2)]
    for (u0, v0), (u1, v1) in zip(pts, pts[1:]):
        if u <= u1:
            t = smoothstep(0.0, 1.0, (u - u0) / (u1 - u0))
            base = v0 + (v1 - v0) * t
            break
    else:
        base = pts[-1][1]
    # Fringe and side lock end in pointed locks of slightly different lengths.
    if u < 0.33:
        w = 0.052
        k = math.floor(u / w)
        t = u / w - k
        tip = 1.0 - abs(2.0 * t - 1.0) ** 0.6
        base += (0.026 + 0.014 * hash01(k, 3, 11)) * tip - 0.018
    elif 0.33 <= u < 0.45:
        w = 0.04
        k = math.floor(u / w)
        t = u / w - k
        tip = 1.0 - abs(2.0 * t - 1.0) ** 0.6
        base += (0.02 + 0.02 * hash01(k, 5, 11)) * tip - 0.015
    return base


def hair_colour(u, v):
    strands = value_noise(u * 110.0, v * 5.0, 21) * 0.6 + value_noise(u * 260.0, v * 9.0, 22) * 0.4
    # The crown's triangles span every u and the back of the head fills the
    # last columns by interpolation: there the hair is one colour per row.
    calm = max(smoothstep(0.07, 0.04, v), smoothstep(0.75, 0.85, u))
    strands = strands + (0.55 - strands) * calm
    c = mix(HAIR_DARK, HAIR, 0.45 + 0.55 * strands)
    # A band of sheen round the crown, broken up by the strands.
    sheen = math.exp(-((v - 0.09) / 0.035) ** 2) * (0.35 + 0.65 * strands)
    c = mix(c, HAIR_LIGHT, 0.35 * sheen)
    return c


def paint_skin_and_hair(cv):
    def fn(u, v, p):
        if v >= STRIP_TOP:
            return None
        col = SKIN
        # A warm shadow under the jaw line, gone again by the neck ring
        # (v 0.816), which must match the body drawn below it.
        jaw = smoothstep(0.755, 0.785, v) * smoothstep(0.812, 0.795, v) * (1.0 - smoothstep(0.45, 0.6, u))
        col = mix(col, (236, 156, 122), 0.45 * jaw)
        he = hair_edge(u)
        cov = clamp(0.5 + (he - v) / (1.5 * PIX))
        if cov > 0.0:
            hc = hair_colour(u, v)
            # The hair darkens a little where it meets the skin (its shadow).
            hc = mix(hc, HAIR_DARK, 0.35 * smoothstep(he - 0.05, he, v))
            col = mix(col, hc, cov)
            # Soft shadow that the fringe casts on the forehead.
        shadow = smoothstep(he + 0.03, he, v) * (1.0 - cov)
        col = mix(col, (222, 142, 112), 0.35 * shadow)
        return [col[0], col[1], col[2], 255]
    cv.paint(fn)


def paint_features(cv):
    # Cheeks: soft blush.
    cv.blend(BLUSH, lambda u, v: 0.42 * smoothstep(1.0, 0.0, math.hypot((u - 0.205) / 0.075, (v - 0.55) / 0.04)),
             (0.12, 0.5, 0.29, 0.6))

    # Brows: a soft arch, thicker near the nose, tapering outwards.
    def brow(u, v):
        if u < 0.055 or u > 0.27:
            return 0.0
        t = (u - 0.055) / 0.215
        centre = 0.35 - 0.022 * math.sin(math.pi * min(1.0, t * 1.15))
        half = 0.0105 * (1.0 - 0.6 * t) + 0.0025
        fade = smoothstep(0.0, 0.08, t) * smoothstep(1.0, 0.85, t)
        return edge(abs(v - centre) - half, PIX) * fade
    cv.blend(BROW, brow, (0.05, 0.31, 0.28, 0.37), 0.95)

    # Lids round the eye patch (u 0.08-0.22, v 0.375-0.476). The band
    # between the crease row (v 0.358) and the top of the patch is lid skin,
    # which a blink stretches down over the eye; its lower edge carries the
    # lash line, which meets the painted eye's own lash in the middle.
    def lid(u, v):
        n = (u - 0.141) / (0.085 if u > 0.141 else 0.065)
        if abs(n) > 1.25:
            return 0.0
        return smoothstep(0.35, 0.36, v) * smoothstep(0.385, 0.377, v) * smoothstep(1.25, 0.9, abs(n))
    cv.blend((238, 150, 134), lid, (0.05, 0.34, 0.27, 0.39), 0.5)

    def lash(u, v):
        n = (u - 0.141) / (0.085 if u > 0.141 else 0.065)
        if abs(n) > 1.0:
            return 0.0
        return edge(abs(v - 0.3715) - 0.0035, PIX) * smoothstep(1.0, 0.55, abs(n))
    cv.blend(LASH, lash, (0.06, 0.36, 0.24, 0.38), 0.9)
    cv.blend((206, 124, 106), lambda u, v: edge(abs(v - 0.358) - 0.0015, PIX)
             * smoothstep(1.0, 0.6, abs((u - 0.145) / 0.075)), (0.06, 0.35, 0.23, 0.365), 0.45)
    cv.blend((226, 150, 130), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.15) / 0.08, (v - 0.482) / 0.01)),
             (0.06, 0.47, 0.24, 0.5), 0.35)

    # Nose: a soft shadow under the tip and a hint of the nostril.
    cv.blend((226, 140, 112), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.04) / 0.03, (v - 0.527) / 0.012)),
             (0.0, 0.5, 0.08, 0.55), 0.55)
    cv.blend((190, 104, 90), lambda u, v: edge(ellipse_sd(u, v, 0.058, 0.526, 0.009, 0.0055), PIX),
             (0.04, 0.51, 0.08, 0.54), 0.5)
    cv.blend((255, 205, 175), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.035) / 0.02, (v - 0.505) / 0.012)),
             (0.0, 0.48, 0.07, 0.53), 0.5)

    # Mouth: the interior fills the band between the lip rows (v 0.626-0.645,
    # which opening the mouth stretches), the lips lie just outside it, and
    # the corners at u 0.08 curl up a little.
    def lips(u, v):
        t = u / 0.088
        if t > 1.15:
            return 0.0
        top = 0.626 - 0.019 * max(0.0, 1.0 - t ** 2) - 0.003
        bottom = 0.645 + 0.024 * max(0.0, 1.0 - t ** 2.2) + 0.002
        return edge(max(top - v, v - bottom), PIX) * smoothstep(1.12, 0.95, t)
    cv.blend(LIP, lips, (0.0, 0.59, 0.11, 0.68))
    # Highlight on the lower lip.
    cv.blend((246, 156, 156), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.035) / 0.03, (v - 0.655) / 0.006))
             * lips(u, v), (0.0, 0.64, 0.08, 0.67), 0.7)

    def interior(u, v):
        t = u / 0.085
        if t > 1.1:
            return 0.0
        mid = 0.6355 - 0.006 * t ** 2
        half = 0.0085 * max(0.0, 1.0 - t ** 3) + 0.0015
        return edge(abs(v - mid) - half, PIX) * smoothstep(1.08, 0.95, t)
    cv.blend(LIP_DARK, interior, (0.0, 0.61, 0.1, 0.66))
    # A hint of teeth in the upper part of the opening.
    cv.blend((250, 240, 236), lambda u, v: edge(abs(v - 0.6305) - 0.0016, PIX) * smoothstep(0.055, 0.025, u),
             (0.0, 0.62, 0.07, 0.64), 0.6)
    # Dimples at the corners of the smile.
    cv.blend((214, 130, 110), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.1) / 0.008, (v - 0.622) / 0.007)),
             (0.08, 0.6, 0.12, 0.64), 0.45)
    # Chin: a hint of roundness.
    cv.blend((255, 200, 165), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.03) / 0.05, (v - 0.715) / 0.02)),
             (0.0, 0.69, 0.09, 0.74), 0.35)

    # Ear, tucked in front of the hair: rim, and the shadowed inner curve.
    cv.blend((248, 168, 132), lambda u, v: edge(ellipse_sd(u, v, 0.5, 0.478, 0.036, 0.072), PIX),
             (0.46, 0.4, 0.54, 0.56))
    cv.blend((206, 118, 96), lambda u, v: edge(abs(ellipse_sd(u, v, 0.5, 0.47, 0.022, 0.05)) - 0.0035, PIX)
             * smoothstep(0.512, 0.49, u), (0.47, 0.41, 0.53, 0.53), 0.8)
    cv.blend((226, 140, 112), lambda u, v: edge(ellipse_sd(u, v, 0.497, 0.48, 0.012, 0.028), PIX),
             (0.48, 0.45, 0.52, 0.52), 0.5)
    # A small gold stud on the lobe.
    cv.blend((250, 214, 96), lambda u, v: edge(ellipse_sd(u, v, 0.5, 0.535, 0.006, 0.0048), PIX),
             (0.49, 0.52, 0.51, 0.55))


def open_eye(du, dv):
    """Colour of the open eye at offsets (du, dv) from its centre. The opening
    is an almond inside the eye patch: wider outwards, where the head turns
    away and u grows faster."""
    n = du / (EYE_OUTER if du > 0 else EYE_INNER)
    lidv = -0.047 + 0.016 * n * n
    lowv = 0.037 - 0.012 * n * n
    col = EYE_SKIN
    inside = min(dv - lidv, lowv - dv, (1.0 - abs(n)) * 0.03)
    if inside > -PIX:
        eye = SCLERA
        # The upper lid shades the white.
        eye = mix(eye, (196, 190, 206), smoothstep(0.018, 0.0, dv - lidv) * 0.8)
        ir = math.hypot(du / 0.033, (dv - 0.002) / 0.029)
        if ir < 1.05:
            t = clamp(ir)
            ic = mix(IRIS_IN, IRIS_OUT, t ** 1.5)
            ic = mix(ic, (150, 214, 190), 0.45 * smoothstep(-0.2, 0.9, (dv - 0.002) / 0.029) * (1 - t))
            ic = mix(ic, (16, 40, 48), smoothstep(0.82, 0.98, ir))
            ic = mix(ic, PUPIL, smoothstep(0.48, 0.42, ir))
            ic = mix(ic, (10, 20, 26), 0.6 * smoothstep(0.014, 0.0, dv - lidv))
            eye = mix(eye, ic, clamp((1.05 - ir) / 0.08))
        hl = math.hypot((du - 0.011) / 0.009, (dv + 0.010) / 0.0075)
        eye = mix(eye, (255, 255, 255), clamp((1.0 - hl) / 0.25))
        hl2 = math.hypot((du + 0.012) / 0.005, (dv - 0.013) / 0.004)
        eye = mix(eye, (235, 250, 250), 0.85 * clamp((1.0 - hl2) / 0.3))
        col = mix(col, eye, clamp(0.5 + inside / PIX))
    # Lash line along the upper lid, heavier towards the outer corner.
    if -1.1 < n < 1.1:
        thick = 0.0055 + 0.0035 * smoothstep(-0.3, 0.8, n)
        col = mix(col, LASH, edge(abs(dv - lidv + 0.002) - thick, PIX) * smoothstep(1.1, 0.9, abs(n)))
    # Lashes flicking up and out at the outer corner.
    for s0, ang in ((0.04, 0.95), (0.056, 0.7), (0.07, 0.45)):
        m = s0 / EYE_OUTER
        bx, by = s0, -0.047 + 0.016 * m * m - 0.004
        ex, ey = bx + 0.014 * math.cos(ang), by - 0.010 * math.sin(ang)
        col = mix(col, LASH, _stroke(du, dv, bx, by, ex, ey, 0.0026))
    # Soft lower lash line.
    if abs(n) < 1.0:
        col = mix(col, (150, 86, 76), 0.55 * edge(abs(dv - lowv - 0.0025) - 0.0016, PIX) * smoothstep(1.0, 0.3, abs(n)))
    return col


def shut_eye(dv):
    """Shut: lid skin, the same at every u of the shut range, so the eye reads
    as shut wherever in that range the offsets land. The blink squashes the
    patch under the face's lid, whose lash line is then the closed lid's edge;
    only a faint lower lash is painted here."""
    col = mix(EYE_SKIN, (236, 146, 124), 0.6 * smoothstep(0.05, -0.03, dv))
    col = mix(col, (170, 100, 86), 0.35 * edge(abs(dv - 0.02) - 0.0015, PIX))
    return col


def _stroke(px, py, ax, ay, bx, by, half):
    """Coverage of a tapered line segment from a (thick) to b (thin)."""
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    d = math.hypot(px - (ax + dx * t), py - (ay + dy * t))
    return edge(d - half * (1.0 - 0.7 * t), PIX)


def paint_eye_strip(cv):
    def fn(u, v, p):
        if v < STRIP_TOP:
            return None
        dv = v - EYE_V
        col = open_eye(u - EYE_OPEN_U, dv) if u < SHUT_FROM_U else shut_eye(dv)
        return [col[0], col[1], col[2], 255]
    cv.paint(fn, (0.0, STRIP_TOP, 1.0, 1.0))


def paint_face():
    cv = Canvas(SIZE, SKIN, 255)
    paint_skin_and_hair(cv)
    paint_features(cv)
    paint_eye_strip(cv)
    return cv
