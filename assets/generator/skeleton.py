"""The skeleton's rest joints and the nearest-bone binding the runtime makes,
so the generator can prove every vertex lands on the bone it was modelled for."""

import math

from meshkit import f32

# joint index -> rest position; bone k ends at joint k
JOINTS = {
    24: (0, 0.05, 0),
    1: (0.06, 0.05, 0), 2: (0.08, -0.32, 0.04), 3: (0.07, -0.815, 0.03),
    4: (0.07, -0.829, 0.16),
    5: (-0.06, 0.05, 0), 6: (-0.08, -0.32, 0.04), 7: (-0.07, -0.815, 0.03),
    8: (-0.07, -0.829, 0.16),
    9: (0, 0.4, 0),
    10: (0.21, 0.4, 0), 11: (0.4, 0.4, 0.01), 12: (0.61, 0.42, 0),
    13: (0.69, 0.42, 0), 19: (0.74, 0.42, 0),
    14: (-0.21, 0.4, 0), 15: (-0.4, 0.4, 0.01), 16: (-0.61, 0.42, 0),
    17: (-0.69, 0.42, 0), 18: (-0.74, 0.42, 0),
    0: (0, 0.6, 0),
    20: (-0.037, 0.63, 0.076), 21: (-0.037, 0.597, 0.0812),
    22: (0.037, 0.63, 0.076), 23: (0.037, 0.597, 0.0812),
}

# bone -> start joint (its end joint is the bone's own number)
START = {24: 24, 1: 24, 2: 1, 3: 2, 4: 3, 5: 24, 6: 5, 7: 6, 8: 7, 9: 24,
         10: 9, 11: 10, 12: 11, 13: 12, 19: 13, 14: 9, 15: 14, 16: 15,
         17: 16, 18: 17, 0: 9, 20: 0, 21: 0, 22: 0, 23: 0}

NAMES = ['head', 'hip_r', 'thigh_r', 'shin_r', 'foot_r', 'hip_l', 'thigh_l',
         'shin_l', 'foot_l', 'spine', 'shoulder_r', 'upperarm_r', 'forearm_r',
         'hand_r', 'shoulder_l', 'upperarm_l', 'forearm_l', 'hand_l',
         'fingers_l', 'fingers_r']


def _j(k):
    return tuple(f32(c) for c in JOINTS[k])


def segment_distance(bone, p):
    a = _j(START[bone])
    b = _j(bone)
    ab = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    ap = (p[0] - a[0], p[1] - a[1], p[2] - a[2])
    ll = math.sqrt(ab[0] ** 2 + ab[1] ** 2 + ab[2] ** 2)
    if ll == 0:
        return math.sqrt(ap[0] ** 2 + ap[1] ** 2 + ap[2] ** 2)
    t = (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / (ll * ll)
    t = min(1.0, max(0.0, t))
    q = (a[0] + t * ab[0] - p[0], a[1] + t * ab[1] - p[1],
         a[2] + t * ab[2] - p[2])
    return math.sqrt(q[0] ** 2 + q[1] ** 2 + q[2] ** 2)


def bind(p):
    """Nearest bone among 0..19, ties to the lower number, and the margin to
    the runner-up (how safe the choice is against rounding)."""
    p = tuple(f32(c) for c in p)
    ds = sorted((segment_distance(b, p), b) for b in range(20))
    return ds[0][1], ds[1][0] - ds[0][0]


# Which bones each modelled region may bind to. '+' regions are on the +x
# side; their mirror images use the mirrored bones.
REGION_BONES = {
    'head': {0},
    'neck': {0, 9, 10, 14},
    'torso': {9, 10, 14, 1, 5},
    'pelvis': {1, 5, 9, 2, 6},
    'arm+': {10, 11, 12},
    'hand+': {12, 13, 19},
    'leg+': {1, 2, 3},
    'foot+': {3, 4},
    'skirt': {1, 2, 5, 6, 9},
}

MIRROR_BONE = {1: 5, 2: 6, 3: 7, 4: 8, 10: 14, 11: 15, 12: 16, 13: 17,
               19: 18}
MIRROR_BONE.update({v: k for k, v in list(MIRROR_BONE.items())})


def allowed(tag):
    if tag.endswith('-'):
        return {MIRROR_BONE.get(b, b) for b in REGION_BONES[tag[:-1] + '+']}
    return REGION_BONES[tag]
