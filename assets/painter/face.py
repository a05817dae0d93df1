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

# Eye strip: centre line of the eye patch for the neutral offsets, and the
# centres of the three painted states along u. The patch is about 0.14 wide
# and 0.10 high; each state owns the u range half-way to its neighbours.
EYE_V = 0.9355
EYE_OPEN_U = 0.16
EYE_HALF_U = 0.335
EYE_SHUT_U = 0.51
STRIP_TOP = 0.85


def hair_edge(u):
    """v of the lower edge of the hair at u: fringe, side lock, over the ear."""
    pts = [(0.0, 0.262), (0.24, 0.272), (0.30, 0.32), (0.345, 0.56), (0.40, 0.62),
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
    c = mix(HAIR_DARK, HAIR, 0.45 + 0.55 * strands)
    # A band of sheen round the crown, broken up by the strands.
    sheen = math.exp(-((v - 0.12) / 0.04) ** 2) * (0.35 + 0.65 * strands)
    c = mix(c, HAIR_LIGHT, 0.8 * sheen)
    return c


def paint_skin_and_hair(cv):
    def fn(u, v, p):
        if v >= STRIP_TOP:
            return None
        col = SKIN
        # A touch of warmth down the neck shadow under the jaw line.
        jaw = smoothstep(0.755, 0.80, v) * (1.0 - smoothstep(0.45, 0.6, u))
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
        centre = 0.352 - 0.024 * math.sin(math.pi * min(1.0, t * 1.15))
        half = 0.0085 * (1.0 - 0.65 * t) + 0.002
        fade = smoothstep(0.0, 0.08, t) * smoothstep(1.0, 0.85, t)
        return edge(abs(v - centre) - half, PIX) * fade
    cv.blend(BROW, brow, (0.05, 0.31, 0.28, 0.37), 0.9)

    # Upper lid line and a little lid colour round the eye socket, so the
    # face frames the eye patch even where its edge does not meet the eye.
    def lid(u, v):
        sd = ellipse_sd(u, v, 0.148, 0.428, 0.078, 0.048)
        return smoothstep(0.02, 0.0, abs(sd)) * smoothstep(0.44, 0.40, v)
    cv.blend((226, 146, 136), lid, (0.06, 0.37, 0.24, 0.48), 0.35)

    # Nose: a soft shadow under the tip and a hint of the nostril.
    cv.blend((226, 140, 112), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.04) / 0.03, (v - 0.527) / 0.012)),
             (0.0, 0.5, 0.08, 0.55), 0.55)
    cv.blend((190, 104, 90), lambda u, v: edge(ellipse_sd(u, v, 0.058, 0.526, 0.009, 0.0055), PIX),
             (0.04, 0.51, 0.08, 0.54), 0.5)
    cv.blend((255, 205, 175), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.035) / 0.02, (v - 0.505) / 0.012)),
             (0.0, 0.48, 0.07, 0.53), 0.5)

    # Lips: the upper lip a little thinner, corners turned up in a smile.
    def lip(u, v):
        if u > 0.125:
            return 0.0
        t = u / 0.115
        line = 0.636 - 0.012 * t ** 2
        top = line - 0.016 * (1.0 - t ** 2) - 0.003
        bottom = line + 0.024 * (1.0 - t ** 2.2) + 0.002
        inside = max(top - v, v - bottom)
        return edge(inside, PIX) * smoothstep(1.02, 0.9, t)
    cv.blend(LIP, lip, (0.0, 0.6, 0.13, 0.67))
    cv.blend((244, 150, 152), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.045) / 0.035, (v - 0.649) / 0.007)) * lip(u, v),
             (0.0, 0.63, 0.09, 0.66), 0.7)

    def mouth_line(u, v):
        if u > 0.122:
            return 0.0
        t = u / 0.115
        line = 0.636 - 0.012 * t ** 2
        return edge(abs(v - line) - 0.0022, PIX) * smoothstep(1.06, 0.92, t)
    cv.blend(LIP_DARK, mouth_line, (0.0, 0.61, 0.13, 0.65))
    # Dimples at the corners of the smile.
    cv.blend((214, 130, 110), lambda u, v: smoothstep(1.0, 0.0, math.hypot((u - 0.128) / 0.008, (v - 0.62) / 0.007)),
             (0.11, 0.6, 0.14, 0.64), 0.5)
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


def open_eye(du, dv, openness):
    """Colour of an eye state at offsets (du, dv) from its centre; openness 1
    is wide open, 0.5 half shut, 0 shut in a happy arc."""
    lidv = -0.040 + 0.011 * (du / 0.07) ** 2 + (1.0 - openness) * 0.04
    lowv = 0.039 - 0.010 * (du / 0.07) ** 2
    corner = abs(du) / 0.072
    col = SKIN
    inside = min(dv - lidv, lowv - dv, (1.0 - corner) * 0.02)
    if inside > -PIX:
        eye = SCLERA
        # Upper lid shadow over the white.
        eye = mix(eye, (196, 190, 206), smoothstep(0.018, 0.0, dv - lidv) * 0.8)
        ir = math.hypot(du / 0.036, (dv - 0.003) / 0.0285)
        if ir < 1.05:
            t = clamp(ir)
            ic = mix(IRIS_IN, IRIS_OUT, t ** 1.5)
            ic = mix(ic, (150, 214, 190), 0.45 * smoothstep(-0.2, 0.9, (dv - 0.003) / 0.0285) * (1 - t))
            ic = mix(ic, (16, 40, 48), smoothstep(0.82, 0.98, ir))
            ic = mix(ic, PUPIL, smoothstep(0.48, 0.42, ir))
            # The lid shades the top of the iris too.
            ic = mix(ic, (10, 20, 26), 0.6 * smoothstep(0.014, 0.0, dv - lidv))
            eye = mix(eye, ic, clamp((1.05 - ir) / 0.08))
        hl = math.hypot((du - 0.012) / 0.0095, (dv + 0.010) / 0.0075)
        eye = mix(eye, (255, 255, 255), clamp((1.0 - hl) / 0.25))
        hl2 = math.hypot((du + 0.013) / 0.005, (dv - 0.013) / 0.004)
        eye = mix(eye, (235, 250, 250), 0.85 * clamp((1.0 - hl2) / 0.3))
        col = mix(col, eye, clamp(0.5 + inside / PIX))
    # Lash line along the upper lid, heavier at the outer corner (high u).
    thick = 0.0045 + 0.0035 * smoothstep(-0.02, 0.06, du)
    if abs(du) < 0.078:
        col = mix(col, LASH, edge(abs(dv - lidv + 0.002) - thick, PIX) * smoothstep(0.078, 0.06, abs(du)))
    # Flick and lashes at the outer corner.
    for k, (s0, ang) in enumerate(((0.035, 0.9), (0.05, 0.7), (0.063, 0.45))):
        bx, by = s0, -0.040 + 0.011 * (s0 / 0.07) ** 2 + (1.0 - openness) * 0.04 - 0.004
        ex, ey = bx + 0.016 * math.cos(ang), by - 0.011 * math.sin(ang)
        col = mix(col, LASH, _stroke(du, dv, bx, by, ex, ey, 0.0026))
    # Soft lower lash line.
    if openness > 0.25 and abs(du) < 0.07:
        col = mix(col, (150, 86, 76), 0.55 * edge(abs(dv - lowv - 0.0025) - 0.0016, PIX) * smoothstep(0.07, 0.02, abs(du)))
    # Crease above the lid.
    crease = lidv - 0.014 - (1.0 - openness) * 0.012
    if abs(du) < 0.06:
        col = mix(col, (214, 136, 116), 0.6 * edge(abs(dv - crease) - 0.0015, PIX) * smoothstep(0.06, 0.02, abs(du)))
    return col


def shut_eye(du, dv):
    """Shut in a happy arc, lashes at the outer end."""
    col = SKIN
    col = mix(col, (238, 160, 136), 0.5 * smoothstep(1.0, 0.0, math.hypot(du / 0.07, (dv + 0.012) / 0.03)))
    if abs(du) < 0.07:
        t = du / 0.062
        arc = 0.008 - 0.02 * (1.0 - t * t)
        thick = 0.0042 + 0.002 * smoothstep(-0.02, 0.05, du)
        col = mix(col, LASH, edge(abs(dv - arc) - thick, PIX) * smoothstep(0.07, 0.058, abs(du)))
    for s0, ang in ((0.046, -0.3), (0.058, -0.1)):
        t = s0 / 0.062
        by = 0.008 - 0.02 * (1.0 - t * t)
        col = mix(col, LASH, _stroke(du, dv, s0, by, s0 + 0.014 * math.cos(ang), by - 0.011 * math.sin(ang) + 0.004, 0.0024))
    return col


def _stroke(px, py, ax, ay, bx, by, half):
    """Coverage of a tapered line segment from a (thick) to b (thin)."""
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    d = math.hypot(px - (ax + dx * t), py - (ay + dy * t))
    return edge(d - half * (1.0 - 0.7 * t), PIX)


def paint_eye_strip(cv):
    b1 = (EYE_OPEN_U + EYE_HALF_U) / 2
    b2 = (EYE_HALF_U + EYE_SHUT_U) / 2

    def fn(u, v, p):
        if v < STRIP_TOP:
            return None
        dv = v - EYE_V
        if u < b1:
            col = open_eye(u - EYE_OPEN_U, dv, 1.0)
        elif u < b2:
            col = open_eye(u - EYE_HALF_U, dv, 0.45)
        else:
            col = shut_eye(u - EYE_SHUT_U, dv)
        return [col[0], col[1], col[2], 255]
    cv.paint(fn, (0.0, STRIP_TOP, 1.0, 1.0))


def paint_face():
    cv = Canvas(SIZE, SKIN, 255)
    paint_skin_and_hair(cv)
    paint_features(cv)
    paint_eye_strip(cv)
    return cv
