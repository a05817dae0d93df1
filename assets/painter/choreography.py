#!/usr/bin/env python3
"""Writes the choreography table assets/choreography/keyframes.txt.

Poses are built from named limb shapes. Each shape is given for the dancer's
right side (+x); the same shape on the left side takes the left bones with y
and z negated for the arms and z negated for the thigh and shin (y negated for
the hip and foot bones), the way the run-time mirror images do, so a shape
means the same movement on either side. Angles are degrees, rounded to the
nearest half degree.

Degrees, as the skeleton turns a bone (about world axes through its start
joint, z first, then x, then y):
  arm along +x: z+ swings it down, y+ forward;  a hanging arm: x+ forward
  leg:          x+ swings it forward, z+ towards -x;  shin x- bends the knee
  spine, head:  x+ bends back, z+ leans towards +x, y+ turns the front to -x
"""
import os

BONES = ["head", "hip_r", "thigh_r", "shin_r", "foot_r", "hip_l", "thigh_l", "shin_l", "foot_l",
         "spine", "shoulder_r", "upperarm_r", "forearm_r", "hand_r", "shoulder_l", "upperarm_l",
         "forearm_l", "hand_l", "fingers_l", "fingers_r", "marker20", "marker21", "marker22",
         "marker23", "root"]
MORPHS = ["blink_r", "blink_l", "smile", "mouth_open", "mouth_o", "mouth_wide", "brows_up",
          "brows_down", "brow_r_up", "brow_l_up", "cheeks_up", "jaw_left", "jaw_right", "pucker",
          "mouth_sad"]

# Right-side bone -> (left-side bone, sign of y, sign of z) for the same shape.
LEFT_OF = {
    "shoulder_r": ("shoulder_l", -1, -1), "upperarm_r": ("upperarm_l", -1, -1),
    "forearm_r": ("forearm_l", -1, -1), "hand_r": ("hand_l", -1, -1),
    "fingers_r": ("fingers_l", -1, -1),
    "hip_r": ("hip_l", -1, 1), "thigh_r": ("thigh_l", 1, -1), "shin_r": ("shin_l", 1, -1),
    "foot_r": ("foot_l", -1, 1),
}

# ---- Eyes: (u, v) offsets of the first (-x) and second (+x) eye -------------
# Shut at 0.185: the texture is shut from there on, and the smaller jump from
# the open offset keeps the interpolation's overshoot small.
OPEN_U, OPEN_V, SHUT_U = 0.01, 0.51, 0.185
LOOK = 0.015   # sideways look, in u
LOOK_V = 0.008


def eyes(look_x=0.0, look_up=0.0, shut=False):
    """look_x > 0 looks towards the dancer's right (+x), < 0 to her left."""
    u = SHUT_U if shut else OPEN_U
    du, dv = LOOK * look_x, LOOK_V * look_up
    return (u + du, OPEN_V + dv, u - du, OPEN_V + dv)


# ---- Limb shapes (right side) ------------------------------------------------
def arm(upper, fore=(0, 0, 0), hand=(0, 0, 0), shoulder=(0, 0, 0)):
    return {"shoulder_r": shoulder, "upperarm_r": upper, "forearm_r": fore, "hand_r": hand}


ARM = {
    "relaxed": arm((4, 0, 70), (14, 0, 2), (0, 0, 6)),
    "swing_fwd": arm((28, 0, 72), (24, 0, 0), (0, 0, 6)),
    "swing_back": arm((-22, 0, 74), (8, 0, 0), (0, 0, 6)),
    "low_out": arm((0, 8, 46), (10, 0, 8), (0, 0, 8)),
    "side": arm((0, 4, 4), (0, 0, -4), (0, 0, -6)),
    "wave": arm((0, 8, 12), (0, 0, -84), (0, 0, -10)),
    "up_v": arm((0, 10, -58), (0, 0, -10), (0, 0, -6), (0, 0, -8)),
    "up": arm((0, 10, -82), (0, 0, -6), (0, 0, -4), (0, 0, -10)),
    "hip": arm((-23.5, 0, 39.5), (34.5, -1.5, 112), (8, -45.5, -18.5)),
    "pump_low": arm((-12, 0, 76), (96, 0, 0), (0, 0, 0)),
    "pump_up": arm((0, 16, -70), (0, 0, -30), (0, 0, 0), (0, 0, -8)),
    "punch_up": arm((0, 14, -84), (0, 0, 0), (0, 0, 0), (0, 0, -12)),
    "forward": arm((0, 78, 14), (0, 6, 0), (0, 0, 4)),
    "clap_front": arm((-1.5, 63.5, 55), (56.5, 97, -37), (0, 0, 0)),
    "clap_high": arm((-10, 9.5, -80), (-12, 21.5, -30), (0, 0, 0)),
    "fifth": arm((0, 23.5, -62), (-11.5, 12, -62), (0, 0, -10)),
    "point_up": arm((0, 24, -52), (0, 0, -4), (0, 0, -6), (0, 0, -10)),
    "across_low": arm((15, 28, 73.5), (35.5, 43, 13.5), (-10, 14.5, 9)),
    "elbow_out": arm((0, 10, 30), (0, 0, 80), (0, 0, 0)),
    "reach_fwd_up": arm((0, 60, -30), (0, 4, -6), (0, 0, 0)),
    "hold_front": arm((12, -9.5, 86), (76.5, 6.5, 22), (0, 0, 0)),
}

# Knee lifts and kicks stay within what the skirt covers: a thigh lifted
# more than about 30 degrees comes out through its front (pose_sheet checks).
LEG = {
    "stand": {},
    "soft": {"thigh_r": (8, 0, 0), "shin_r": (-14, 0, 0), "foot_r": (6, 0, 0)},
    "bend": {"thigh_r": (24, 0, 0), "shin_r": (-44, 0, 0), "foot_r": (20, 0, 0)},
    "deep": {"thigh_r": (26, 0, -20), "shin_r": (-60, 0, 0), "foot_r": (30, 0, 0)},
    "heel_up": {"thigh_r": (20, 0, 2), "shin_r": (-44, 0, 0), "foot_r": (-4, 0, 0)},
    "toe_side": {"thigh_r": (4, 0, -18), "shin_r": (-10, 0, 0), "foot_r": (-18, 0, 0)},
    "wide": {"thigh_r": (0, 0, -14), "shin_r": (0, 0, 4)},
    "wide_bend": {"thigh_r": (28, 0, -22), "shin_r": (-50, 0, 6), "foot_r": (22, 0, 0)},
    "knee_up": {"thigh_r": (26, 0, 0), "shin_r": (-96, 0, 0), "foot_r": (-14, 0, 0)},
    "kick_low": {"thigh_r": (24, 0, 0), "shin_r": (-8, 0, 0), "foot_r": (-26, 0, 0)},
    "kick_high": {"thigh_r": (26, 0, 0), "shin_r": (-4, 0, 0), "foot_r": (-34, 0, 0)},
    "heel_fwd": {"thigh_r": (26, 0, 0), "shin_r": (-4, 0, 0), "foot_r": (28, 0, 0)},
    "flick_back": {"thigh_r": (-12, 0, 0), "shin_r": (-80, 0, 0), "foot_r": (-20, 0, 0)},
    "lunge_back": {"thigh_r": (-26, 0, 0), "shin_r": (-6, 0, 0), "foot_r": (-10, 0, 0)},
    "lunge_front": {"thigh_r": (26, 0, 0), "shin_r": (-50, 0, 0), "foot_r": (12, 0, 0)},
    "cross_back": {"thigh_r": (-16, 0, 10), "shin_r": (-44, 0, 0), "foot_r": (-22, 0, 0)},
    "attitude": {"thigh_r": (-26, 0, -10), "shin_r": (-64, 0, 0), "foot_r": (-24, 0, 0)},
}


def mirror_shape(shape):
    out = {}
    for bone, (x, y, z) in shape.items():
        left, sy, sz = LEFT_OF[bone]
        out[left] = (x, sy * y, sz * z)
    return out


class Pose:
    def __init__(self, title, right_arm, left_arm, right_leg, left_leg, morph, eye, **bones):
        self.title = title
        self.shapes = "arms %s / %s, legs %s / %s (right / left)" % (right_arm, left_arm, right_leg, left_leg)
        self.angles = {}
        for shape in (ARM[right_arm], mirror_shape(ARM[left_arm]), LEG[right_leg],
                      mirror_shape(LEG[left_leg])):
            self.add(shape)
        self.add(bones)
        self.morph = morph
        self.eyes = eye

    def add(self, bones):
        for bone, xyz in bones.items():
            old = self.angles.get(bone, (0, 0, 0))
            self.angles[bone] = tuple(a + b for a, b in zip(old, xyz))


def P(title, ra, la, rl, ll, morph, eye=None, **bones):
    return Pose(title, ra, la, rl, ll, morph, eye or eyes(), **bones)


SMILE = {"smile": 0.6, "cheeks_up": 0.35}


def m(**w):
    return w


POSES = {
    # ---- Calm: weight shifts, gentle waves, head tilts (danced softly) ----
    0: P("hello stance", "relaxed", "relaxed", "soft", "stand",
         m(smile=0.7, cheeks_up=0.4, mouth_open=0.1, brows_up=0.15), eyes(0.3, 0.2),
         head=(-4, 6, 6), spine=(0, 0, -2), root=(0, 0, 3)),
    1: P("hip sway right", "swing_fwd", "swing_back", "stand", "soft",
         m(smile=0.6, cheeks_up=0.3), eyes(0.6),
         head=(0, -4, 6), spine=(0, -4, -11), root=(0, 0, 8)),
    2: P("gentle wave", "wave", "relaxed", "stand", "soft",
         m(smile=0.85, cheeks_up=0.5, mouth_open=0.25, brows_up=0.3), eyes(0.8, 0.6),
         head=(4, -8, 8), spine=(0, 0, -6), root=(0, 0, 4)),
    3: P("open palms shrug", "low_out", "low_out", "soft", "soft",
         m(blink_r=1, blink_l=1, smile=0.8, cheeks_up=0.6, brows_up=0.3), eyes(shut=True),
         head=(-2, 0, -12), shoulder_r=(0, 0, -10), shoulder_l=(0, 0, 10)),
    4: P("soft reach", "hold_front", "hold_front", "stand", "soft",
         m(smile=0.5, mouth_o=0.2), eyes(0, -0.8),
         head=(-10, 0, 0), spine=(-8, 0, 0)),
    5: P("arms overhead sway", "fifth", "fifth", "soft", "stand",
         m(smile=0.6, cheeks_up=0.3, brows_up=0.2), eyes(-0.4, 0.8),
         head=(6, 0, -6), spine=(0, 0, 8), root=(0, 0, -6)),
    6: P("hands on hips", "hip", "hip", "heel_up", "stand",
         m(smile=0.7, cheeks_up=0.4, brow_r_up=0.4), eyes(0.5),
         head=(-4, -6, 8)),
    7: P("look around", "hip", "relaxed", "stand", "soft",
         m(smile=0.4, mouth_o=0.3, brows_up=0.4), eyes(-1),
         head=(2, 20, 0), spine=(0, 12, 0)),
    8: P("open arms step", "low_out", "low_out", "wide", "wide",
         m(smile=0.75, cheeks_up=0.4, mouth_open=0.2), eyes(0, 0.3),
         head=(6, 0, 0)),
    9: P("clasped hands", "across_low", "across_low", "soft", "stand",
         m(smile=0.9, cheeks_up=0.7, blink_r=1, blink_l=1), eyes(shut=True),
         head=(-6, 4, 10), root=(0, 0, 3)),
    10: P("curtsy", "low_out", "low_out", "bend", "cross_back",
          m(smile=0.8, cheeks_up=0.5), eyes(0, -0.6),
          head=(-12, 0, 0), spine=(-10, 0, 0)),

    # ---- Lively: step-touch, hip swings, arm pumps, claps ----
    20: P("step-touch", "pump_low", "pump_low", "stand", "toe_side",
          m(smile=0.7, mouth_open=0.3, cheeks_up=0.4), eyes(0.8),
          head=(0, -6, 6), spine=(0, 0, -6), root=(0, 0, 8)),
    21: P("hip swing", "up_v", "hip", "stand", "soft",
          m(smile=0.8, mouth_wide=0.3, cheeks_up=0.5), eyes(-0.6, 0.5),
          head=(4, 0, -8), spine=(0, 0, -14), root=(0, 0, 12)),
    22: P("arm pump", "pump_up", "pump_low", "stand", "knee_up",
          m(smile=0.6, mouth_open=0.5, brows_up=0.4), eyes(0.5, 0.8),
          head=(6, 0, 4)),
    23: P("clap", "clap_front", "clap_front", "bend", "bend",
          m(smile=0.8, mouth_open=0.4, cheeks_up=0.5), eyes(0, -0.3),
          head=(-6, 0, 0), spine=(-6, 0, 0)),
    24: P("clap high", "clap_high", "clap_high", "soft", "heel_up",
          m(smile=0.8, mouth_open=0.5, brows_up=0.3), eyes(0.3, 1),
          head=(10, -4, 4), spine=(4, 0, -4)),
    25: P("twist", "pump_low", "swing_back", "bend", "bend",
          m(smile=0.6, mouth_o=0.4, pucker=0.2), eyes(-0.8),
          head=(0, 14, 0), spine=(0, 22, 0), root=(0, -10, 0)),
    26: P("point up", "point_up", "hip", "stand", "toe_side",
          m(smile=0.7, mouth_open=0.3, brow_r_up=0.5), eyes(0.8, 1),
          head=(10, -8, 6), spine=(0, 0, -4)),
    27: P("kick step", "swing_back", "swing_fwd", "kick_low", "soft",
          m(smile=0.7, mouth_open=0.4, cheeks_up=0.4), eyes(0, -0.3),
          head=(-4, 0, 0), spine=(4, 0, 0)),
    28: P("shoulder shimmy", "elbow_out", "elbow_out", "bend", "soft",
          m(smile=0.5, mouth_wide=0.4, brows_up=0.5), eyes(0.6),
          head=(0, -6, -8), shoulder_r=(0, 0, -12), shoulder_l=(0, 0, -10), spine=(0, 0, 6)),
    29: P("heel tap", "swing_back", "swing_fwd", "heel_fwd", "soft",
          m(smile=0.8, mouth_open=0.2, cheeks_up=0.5), eyes(-0.5, -0.4),
          head=(-8, 6, 0)),
    30: P("groove bounce", "pump_low", "pump_low", "bend", "bend",
          m(smile=0.7, mouth_open=0.3), eyes(0, 0.2),
          head=(-10, 0, 0), spine=(-8, 0, 0)),

    # ---- Energetic: arms thrown up, wide stances, deep bends, big turns ----
    40: P("arms thrown up", "up_v", "up_v", "stand", "flick_back",
          m(smile=0.9, mouth_open=0.8, mouth_wide=0.3, brows_up=0.8, cheeks_up=0.5), eyes(0, 1),
          head=(14, 0, 0), spine=(8, 0, 0)),
    41: P("star", "up_v", "up_v", "wide", "wide",
          m(smile=0.9, mouth_open=0.7, brows_up=0.7, cheeks_up=0.6), eyes(0, 0.6),
          head=(8, 0, 0)),
    42: P("deep squat groove", "pump_low", "pump_low", "deep", "deep",
          m(smile=0.6, mouth_o=0.6, brows_down=0.3), eyes(0, -0.2),
          head=(-6, 0, 0), spine=(-14, 0, 0)),
    43: P("big turn right", "side", "swing_fwd", "stand", "flick_back",
          m(smile=0.9, mouth_open=0.6, cheeks_up=0.6), eyes(1),
          head=(4, -14, 6), spine=(0, -10, 0), root=(0, -40, 0)),
    44: P("knee lift punch", "swing_back", "punch_up", "knee_up", "stand",
          m(smile=0.5, mouth_open=0.8, mouth_o=0.3, brows_up=0.6), eyes(-0.6, 1),
          head=(10, 8, 0), spine=(4, 0, 6)),
    45: P("cheer", "punch_up", "punch_up", "soft", "heel_up",
          m(smile=1.0, mouth_open=0.9, mouth_wide=0.4, cheeks_up=0.8, brows_up=0.6), eyes(0, 1),
          head=(18, 0, 0), spine=(10, 0, 0)),
    46: P("lunge reach", "reach_fwd_up", "swing_back", "lunge_back", "lunge_front",
          m(smile=0.7, mouth_open=0.5, brows_up=0.6), eyes(0.4, 1),
          head=(12, 0, 0), spine=(-6, 0, 4)),
    47: P("spin arms out", "side", "side", "stand", "attitude",
          m(smile=0.9, mouth_open=0.6, cheeks_up=0.6), eyes(-1),
          head=(6, 16, 0), spine=(6, 8, 0), root=(0, 40, 0)),
    48: P("side lean throw", "up", "low_out", "wide", "wide",
          m(smile=0.8, mouth_open=0.7, mouth_wide=0.4, brows_up=0.6), eyes(-0.8, 0.8),
          head=(0, 0, -10), spine=(0, 0, -20), root=(0, 0, -8)),
    49: P("air kick", "up_v", "up_v", "kick_high", "soft",
          m(smile=0.8, mouth_open=0.8, brows_up=0.9, cheeks_up=0.5), eyes(0, 0.5),
          head=(6, 0, 0), spine=(6, 0, 0)),
    50: P("finale", "up_v", "low_out", "soft", "wide_bend",
          m(smile=1.0, mouth_open=0.6, cheeks_up=0.8, brows_up=0.5), eyes(0.5, 0.6),
          head=(8, -6, 8), spine=(0, 0, -6), root=(0, 0, 6)),
}


def half(x):
    """Nearest multiple of 0.5 (ties away from zero), printed plainly."""
    q = int(abs(x) * 2 + 0.5) / 2.0
    q = -q if x < 0 else q
    return ("%g" % q) if q != 0 else "0"


def weight(w):
    return ("%.3f" % w).rstrip("0").rstrip(".")


def write(path):
    lines = ["# Choreography: keyframe library rows (0..9 calm, 20..29 lively, 40..49",
             "# energetic, and 10, 30, 50 besides). Generated by assets/painter/choreography.py;",
             "# degrees per bone (x y z), every angle a multiple of 0.5. Mirror images are",
             "# built at run time; rows not listed are the neutral pose.", ""]
    for k in sorted(POSES):
        p = POSES[k]
        lines.append("keyframe %d %s" % (k, p.title))
        lines.append("# " + p.shapes)
        lines.append("eyes %s" % " ".join("%.4f" % e for e in p.eyes))
        if p.morph:
            lines.append("morph " + " ".join("%s=%s" % (n, weight(p.morph[n])) for n in MORPHS if n in p.morph))
        for name in BONES:
            if name in p.angles:
                a = [half(x) for x in p.angles[name]]
                if a != ["0", "0", "0"]:
                    lines.append("%s %s" % (name, " ".join(a)))
        lines.append("end")
        lines.append("")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def check():
    for k, p in POSES.items():
        assert 0 <= k < 200
        for n in p.morph:
            assert n in MORPHS, (k, n)
        for n in p.angles:
            assert n in BONES, (k, n)


if __name__ == "__main__":
    check()
    write(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "choreography", "keyframes.txt"))
