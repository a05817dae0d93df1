"""PNG files and canvas data addresses as RGBA bytes, and the colour checks
the page's tests make on them."""
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "painter"))
import png  # noqa: E402  (the painter's PNG reader and writer)


def _rgba(width, height, channels, rows):
    out = bytearray(width * height * 4)
    for y, line in enumerate(rows):
        for x in range(width):
            o = (y * width + x) * 4
            out[o:o + 3] = line[x * channels:x * channels + 3]
            out[o + 3] = line[x * channels + 3] if channels == 4 else 255
    return out


def read_png(path):
    """(width, height, RGBA bytes, top row first) of an 8-bit RGB or RGBA PNG."""
    width, height, channels, rows = png.read_png(path)
    return width, height, _rgba(width, height, channels, rows)


def decode_data_url(url):
    """read_png for a PNG data address (a canvas's toDataURL)."""
    prefix = "data:image/png;base64,"
    if not url.startswith(prefix):
        raise ValueError("not a PNG data address")
    width, height, channels, rows = png.decode_png(base64.b64decode(url[len(prefix):]))
    return width, height, _rgba(width, height, channels, rows)


def close_fraction(actual, expected, tolerance):
    """The share of pixels whose every colour channel lies within `tolerance`
    of the expected picture's."""
    if len(actual) != len(expected):
        raise ValueError("sizes differ")
    close = 0
    pixels = len(actual) // 4
    for p in range(0, len(actual), 4):
        if abs(actual[p] - expected[p]) <= tolerance and abs(actual[p + 1] - expected[p + 1]) <= tolerance \
                and abs(actual[p + 2] - expected[p + 2]) <= tolerance:
            close += 1
    return close / pixels


def stage_blue_pixels(rgba):
    """Pixels of the stage's blue panels: blue clearly above red and green."""
    n = 0
    for p in range(0, len(rgba), 4):
        r, g, b = rgba[p], rgba[p + 1], rgba[p + 2]
        if b >= 60 and b > r + 40 and b > g + 30:
            n += 1
    return n


def skin_pixels(rgba):
    """Pixels of the dancer's lit skin: warm, red above green above blue."""
    n = 0
    for p in range(0, len(rgba), 4):
        r, g, b = rgba[p], rgba[p + 1], rgba[p + 2]
        if r >= 150 and 70 <= g <= 190 and 40 <= b <= 160 and r > g + 40 and g > b:
            n += 1
    return n


def write_png(path, width, height, rgba):
    """An RGBA PNG of RGBA bytes, top row first."""
    png.write_png(path, width, height, [bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height)])


def side_by_side(width, height, left, right):
    """Two RGBA pictures of one size, then their difference (each channel's
    difference times 8, white where any channel differs by more than 8), in
    a row."""
    out = bytearray(3 * width * height * 4)
    for y in range(height):
        for x in range(width):
            p = (y * width + x) * 4
            a, b = left[p:p + 4], right[p:p + 4]
            d = [abs(a[c] - b[c]) for c in range(3)]
            diff = bytes([255, 255, 255, 255]) if max(d) > 8 else bytes([min(255, 8 * v) for v in d] + [255])
            row = y * 3 * width
            for k, pixel in enumerate((a, b, diff)):
                q = (row + k * width + x) * 4
                out[q:q + 4] = pixel
    return out
