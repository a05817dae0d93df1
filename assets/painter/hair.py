"""The hair texture: strands running down v from the root (v 0) to wispy tips.
Colours are stored as the start-up expects them before it scales red and
green up by 2.5 and blue down by 2.5; the painted alpha sets the tips' fade
(the start-up makes the root half opaque and premultiplies by this alpha)."""
import math

from canvas import Canvas, clamp, hash01, mix, smoothstep, value_noise

SIZE = 128
SCALE = 2.5

# Wanted on screen (before lighting): a warm auburn with copper lights.
HAIR = (196, 94, 50)
HAIR_LIGHT = (246, 146, 82)
HAIR_DARK = (112, 48, 26)


def stored(rgb):
    r, g, b = rgb
    return (r / SCALE, g / SCALE, min(255.0, b * SCALE))


def paint_hair():
    cv = Canvas(SIZE, stored(HAIR), 255)

    def fn(u, v, p):
        # Fine strands across u, slowly wavering along v.
        x = u * SIZE + 1.5 * math.sin(v * 9.0 + u * 20.0)
        strand = value_noise(x * 0.55, v * 3.0, 31) * 0.55 + value_noise(x * 1.4, v * 6.0, 32) * 0.45
        col = mix(HAIR_DARK, HAIR, 0.35 + 0.65 * strand)
        sheen = math.exp(-((v - 0.22) / 0.09) ** 2) * smoothstep(0.35, 0.9, strand)
        col = mix(col, HAIR_LIGHT, 0.75 * sheen)
        # The ends taper: every strand keeps full alpha down to where its
        # tip begins, which varies smoothly across u (no blocks of equal
        # length, so no stair steps), and thins out to nothing at its own
        # length, between v 0.93 and 0.97. The start-up ramps the alpha
        # above v 0.91 towards opaque and premultiplies the colour, so a tip
        # that began higher would turn into a dark band; and a transparent
        # texel still hides the hair drawn after it, so the tips stay short.
        length = 0.95 + 0.02 * value_noise(u * SIZE * 0.45, 0.5, 33)
        length -= 0.012 * value_noise(u * SIZE * 1.7, 1.5, 34)
        wisp = 0.055 + 0.015 * value_noise(u * SIZE * 0.9, 2.5, 35)
        a = smoothstep(0.0, 1.0, clamp((length - v) / wisp))
        # Roots slightly darker, as if in the shadow of the head.
        col = mix(col, HAIR_DARK, 0.4 * smoothstep(0.06, 0.0, v))
        s = stored(col)
        return [s[0], s[1], s[2], 255.0 * a]
    cv.paint(fn)
    return cv


def shaped_preview(cv):
    """What the start-up makes of the image: premultiplied, alpha ramped by
    row, red and green scaled up, blue down (for looking at the result)."""
    out = Canvas(SIZE)
    h = float(SIZE)
    for i in range(SIZE):
        t = i / h
        for j in range(SIZE):
            r, g, b, a0 = [int(round(c)) for c in cv.px[i][j]]
            r, g, b = (int(c * a0 / 255.0) for c in (r, g, b))
            if t < 0.5:
                a = 255
            elif t < 0.9:
                s = 1.0 - 2.0 * (i / (0.9 * h) - 0.5)
                a = int(a0 + s * (255 - a0))
            else:
                a = a0
            r, g = int(min(r * SCALE, 255)), int(min(g * SCALE, 255))
            b = int(b / SCALE)
            out.px[i][j] = [r, g, b, a]
    return out
