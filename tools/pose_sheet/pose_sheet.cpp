// pose_sheet: reads the choreography table, poses the skeleton for every row
// and draws a stick-figure contact sheet, front and side view per row. It also
// reports poses that break the body (hands through the torso, knees bending
// backwards, root turns the root pivot cannot follow), and with --dance it
// dances a long random sequence through the real scheduling and reports how
// far the root and the feet travel.
//
//   pose_sheet keyframes.txt out.png [--rows first-last] [--dance beats]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keyframe_table.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "stick_canvas.h"

using qx::tools::KeyframeTable;
using qx::tools::Rgb;
using qx::tools::StickCanvas;

namespace {

constexpr int cellWidth = 190;
constexpr int cellHeight = 250;
constexpr float pixelsPerUnit = 120.0f;
constexpr int settleEvaluations = 60;  // frames for the root pivot to settle

constexpr Rgb paper{0.97f, 0.96f, 0.93f};
constexpr Rgb ink{0.15f, 0.15f, 0.18f};
constexpr Rgb rightSide{0.85f, 0.3f, 0.2f};  // the dancer's right (+x)
constexpr Rgb leftSide{0.2f, 0.4f, 0.85f};
constexpr Rgb warning{0.9f, 0.1f, 0.1f};

struct V3 {
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }

float segmentDistance(V3 p, V3 a, V3 b) {
    const V3 ab = b - a;
    const float l2 = dot(ab, ab);
    float t = l2 > 0 ? dot(p - a, ab) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return length(p - (a + ab * t));
}

V3 joint(int k) {
    const qx::Vector4& p = qx::mainSkeleton.joints[k].posed;
    return {p.x, p.y + qx::mainSkeleton.rootOffset.y, p.z};
}

V3 bonePoint(int bone, float x, float y, float z) {
    const qx::Vector4 p = qx::mainSkeleton.bones[bone].matrix.transform(qx::Vector4{x, y, z, 1.0f});
    return {p.x, p.y + qx::mainSkeleton.rootOffset.y, p.z};
}

void loadRows(const KeyframeTable& table) {
    for (int k = 0; k < KeyframeTable::rowCount; ++k) {
        qx::Keyframe& key = qx::mainSkeleton.keyframes[k];
        const auto& row = table.rows[k];
        std::memcpy(key.angles, row.angles, sizeof key.angles);
        std::memcpy(key.morph, row.morph, sizeof key.morph);
        std::memcpy(key.eyes, row.eyes, sizeof key.eyes);
    }
    qx::mainSkeleton.buildMirrors();
}

// Poses one library row as the start-up does, repeated so that the root,
// which pivots on where it was last frame, has settled. Returns how far the
// root joint still moved in the last evaluation.
float poseRow(int k) {
    qx::mainSkeleton.currentKeyframe = k;
    float moved = 0;
    for (int i = 0; i < settleEvaluations; ++i) {
        const qx::Vector4 before = qx::mainSkeleton.joints[24].posed;
        qx::mainSkeleton.applyKeyframe();
        const qx::Vector4& after = qx::mainSkeleton.joints[24].posed;
        moved = std::hypot(std::hypot(after.x - before.x, after.y - before.y), after.z - before.z);
    }
    return moved;
}

// Rotation angle (degrees) of the root bone's matrix: what the pivot feedback
// depends on.
float rootTurn() {
    const float* m = qx::mainSkeleton.bones[24].matrix.m;
    float c = (m[0] + m[5] + m[10] - 1) * 0.5f;
    c = c > 1 ? 1 : c < -1 ? -1 : c;
    return std::acos(c) * 57.29578f;
}

struct Checker {
    int row;
    int problems = 0;
    void report(const char* what) {
        std::printf("row %d: %s\n", row, what);
        ++problems;
    }
};

// What one arm (0 the right, 1 the left) passes through in the current pose.
struct ArmHits {
    bool torso = false, skirt = false, head = false;
    bool any() const { return torso || skirt || head; }
};

ArmHits armHits(int side) {
    const V3 neck = joint(9), root = joint(24);
    const V3 axis = (root - neck) * (1.0f / length(root - neck));
    const V3 skirtLow = root + axis * 0.2f;
    const V3 head = bonePoint(0, 0, 0.52f, 0.0f);
    const int chains[2][4] = {{11, 12, 13, 19}, {15, 16, 17, 18}};
    ArmHits hits;
    for (int s = 0; s < 3; ++s) {
        const V3 a = joint(chains[side][s]), b = joint(chains[side][s + 1]);
        for (int i = 0; i <= 8; ++i) {
            const V3 p = a + (b - a) * (i / 8.0f);
            if (segmentDistance(p, root, neck) < 0.085f) hits.torso = true;
            if (segmentDistance(p, root, skirtLow) < 0.115f) hits.skirt = true;
            if (length(p - head) < 0.09f) hits.head = true;
        }
    }
    return hits;
}

// The skirt follows a lifted thigh only so far: beyond these lifts of the
// thigh against the pelvis (degrees, forward positive) the thigh comes out
// through its front, or the back panel tears open over it.
constexpr float skirtForwardLift = 40.0f;
constexpr float skirtBackwardLift = -40.0f;

// How far a thigh (0 the right, 1 the left) is lifted forward (positive) or
// backward against the pelvis, in degrees, measured in the root's frame.
float thighLift(int side) {
    const V3 hip = joint(side == 0 ? 1 : 5), knee = joint(side == 0 ? 2 : 6);
    const V3 origin = bonePoint(24, 0, 0, 0);
    const V3 down = bonePoint(24, 0, -1, 0) - origin, forward = bonePoint(24, 0, 0, 1) - origin;
    const V3 thigh = knee - hip;
    return std::atan2(dot(thigh, forward), dot(thigh, down)) * 57.29578f;
}

bool legThroughSkirt(int side) {
    const float lift = thighLift(side);
    return lift > skirtForwardLift || lift < skirtBackwardLift;
}

void checkBody(Checker& check, float rootMoved) {
    const char* names[2] = {"right arm", "left arm"};
    for (int side = 0; side < 2; ++side) {
        const ArmHits hits = armHits(side);
        char text[96];
        if (hits.torso) std::snprintf(text, sizeof text, "%s passes through the torso", names[side]), check.report(text);
        if (hits.skirt) std::snprintf(text, sizeof text, "%s passes through the hips or skirt", names[side]), check.report(text);
        if (hits.head) std::snprintf(text, sizeof text, "%s passes through the head", names[side]), check.report(text);
    }
    // A knee must bend towards the toes, never backwards.
    const int legs[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int side = 0; side < 2; ++side) {
        const V3 hip = joint(legs[side][0]), knee = joint(legs[side][1]), ankle = joint(legs[side][2]);
        const V3 toe = joint(legs[side][3]);
        const V3 line = ankle - hip;
        const V3 off = (knee - hip) - line * (dot(knee - hip, line) / dot(line, line));
        V3 forward = toe - ankle;
        forward = forward - line * (dot(forward, line) / dot(line, line));
        if (dot(off, forward) < -0.004f * length(forward)) {
            check.report(side == 0 ? "right knee bends backwards" : "left knee bends backwards");
        }
    }
    for (int side = 0; side < 2; ++side) {
        if (!legThroughSkirt(side)) continue;
        char text[96];
        std::snprintf(text, sizeof text, "%s leg comes through the skirt (thigh lifted %.0f degrees)",
                      side == 0 ? "right" : "left", thighLift(side));
        check.report(text);
    }
    if (segmentDistance(joint(3), joint(6), joint(7)) < 0.05f || segmentDistance(joint(7), joint(2), joint(3)) < 0.05f) {
        check.report("the legs pass through each other");
    }
    const float turn = rootTurn();
    if (turn > 55.0f) {
        char text[96];
        std::snprintf(text, sizeof text, "root turns %.1f degrees: its pivot no longer settles", turn);
        check.report(text);
    }
    if (rootMoved > 1e-4f) {
        const qx::Vector4& p = qx::mainSkeleton.joints[24].posed;
        char text[120];
        std::snprintf(text, sizeof text, "root pivot still moving after settling (%.3g from its rest place)",
                      std::hypot(std::hypot(p.x, p.y - 0.05f), p.z));
        check.report(text);
    }
}

struct View {
    float originX, floorY;
    bool side;
    float sx(V3 p) const { return side ? originX + p.z * pixelsPerUnit : originX - p.x * pixelsPerUnit; }
    float sy(V3 p) const { return floorY - p.y * pixelsPerUnit; }
};

void drawFigure(StickCanvas& c, const View& v) {
    auto seg = [&](V3 a, V3 b, Rgb col, float r) { c.line(v.sx(a), v.sy(a), v.sx(b), v.sy(b), r, col); };
    c.line(v.originX - 55, v.floorY, v.originX + 55, v.floorY, 0.6f, {0.6f, 0.6f, 0.6f});
    // Torso and skirt as light shapes.
    const V3 root = joint(24), neck = joint(9);
    const V3 axis = (root - neck) * (1.0f / length(root - neck));
    const V3 torso[4] = {joint(10), joint(14), joint(5), joint(1)};
    float xy[8];
    for (int i = 0; i < 4; ++i) xy[2 * i] = v.sx(torso[i]), xy[2 * i + 1] = v.sy(torso[i]);
    c.polygon(xy, 4, {0.55f, 0.62f, 0.9f}, 0.45f);
    const V3 hem = root + axis * 0.24f;
    const V3 skirt[4] = {bonePoint(24, 0.09f, 0.02f, 0.0f), bonePoint(24, -0.09f, 0.02f, 0.0f),
                         hem + (bonePoint(24, -0.2f, 0, 0) - bonePoint(24, 0, 0, 0)),
                         hem + (bonePoint(24, 0.2f, 0, 0) - bonePoint(24, 0, 0, 0))};
    for (int i = 0; i < 4; ++i) xy[2 * i] = v.sx(skirt[i]), xy[2 * i + 1] = v.sy(skirt[i]);
    c.polygon(xy, 4, {0.8f, 0.8f, 0.82f}, 0.5f);
    // Far limbs first in the side view (seen from the dancer's left, so her
    // right side is behind).
    auto limbs = [&](bool right) {
        const Rgb col = right ? rightSide : leftSide;
        const int leg[5] = {right ? 1 : 5, right ? 2 : 6, right ? 3 : 7, right ? 4 : 8};
        const int arm[6] = {9, right ? 10 : 14, right ? 11 : 15, right ? 12 : 16, right ? 13 : 17, right ? 19 : 18};
        seg(root, joint(leg[0]), col, 1.6f);
        for (int i = 0; i < 3; ++i) seg(joint(leg[i]), joint(leg[i + 1]), col, 2.2f);
        for (int i = 0; i < 5; ++i) seg(joint(arm[i]), joint(arm[i + 1]), col, i < 3 ? 2.0f : 1.5f);
        c.disc(v.sx(joint(arm[4])), v.sy(joint(arm[4])), 3.0f, col);
    };
    if (v.side) {
        limbs(true);
        seg(root, neck, ink, 2.6f);
        limbs(false);
    } else {
        seg(root, neck, ink, 2.6f);
        limbs(true);
        limbs(false);
    }
    // Head: a circle and the nose showing where the face points.
    const V3 head = bonePoint(0, 0, 0.52f, 0.0f);
    c.disc(v.sx(head), v.sy(head), 0.085f * pixelsPerUnit, {0.99f, 0.85f, 0.75f});
    c.ring(v.sx(head), v.sy(head), 0.085f * pixelsPerUnit, 1.0f, ink);
    seg(bonePoint(0, 0, 0.55f, 0.05f), bonePoint(0, 0, 0.55f, 0.12f), ink, 1.5f);
    // The eye markers' midpoint, so a head tilt reads in the front view.
    seg(bonePoint(0, -0.037f, 0.6135f, 0.08f), bonePoint(0, 0.037f, 0.6135f, 0.08f), ink, 1.0f);
}

int drawSheet(const KeyframeTable& table, const char* out, int first, int last) {
    int bands[10] = {};  // rows per band of 20
    int columns = 0;
    for (int k = first; k <= last; ++k) {
        if (table.rows[k].present) columns = std::max(columns, ++bands[k / 20]);
    }
    int lines = 0;
    for (int b : bands) lines += b > 0;
    StickCanvas canvas(columns * cellWidth, lines * cellHeight, paper);
    int problems = 0, line = -1;
    for (int band = 0; band < 10; ++band) {
        if (!bands[band]) continue;
        ++line;
        int column = 0;
        for (int k = band * 20; k < band * 20 + 20; ++k) {
            if (!table.rows[k].present || k < first || k > last) continue;
            // The mirror image first: it is danced as often, and the root's
            // turn is not mirrored with the limbs.
            Checker mirrorCheck{k + 200};
            checkBody(mirrorCheck, poseRow(k + 200));
            const float moved = poseRow(k);
            Checker check{k};
            checkBody(check, moved);
            check.problems += mirrorCheck.problems;
            problems += check.problems;
            const int x0 = column * cellWidth, y0 = line * cellHeight;
            if (check.problems) {
                canvas.rect(x0, y0, x0 + cellWidth, y0 + 3, warning);
                canvas.rect(x0, y0 + cellHeight - 3, x0 + cellWidth, y0 + cellHeight, warning);
            }
            canvas.rect(x0 + cellWidth - 1, y0, x0 + cellWidth, y0 + cellHeight, {0.8f, 0.8f, 0.8f});
            drawFigure(canvas, View{x0 + 50.0f, y0 + cellHeight - 22.0f, false});
            drawFigure(canvas, View{x0 + 140.0f, y0 + cellHeight - 22.0f, true});
            canvas.text(x0 + 4, y0 + 5, std::to_string(k), 2, ink);
            std::string title = table.rows[k].title.substr(0, 22);
            canvas.text(x0 + 4, y0 + cellHeight - 14, title, 2 - (title.size() > 11), {0.35f, 0.35f, 0.4f});
            ++column;
        }
    }
    if (!canvas.savePng(out)) {
        std::printf("cannot write %s\n", out);
        return 1;
    }
    std::printf("%d problem(s)\n", problems);
    return problems ? 2 : 0;
}

// Dances `beats` beats of randomly drawn rows (classes, weights and mirrors as the
// move selection draws them for moderately loud music), 30 frames a beat, and
// reports the extremes.
int dance(int beats) {
    const int base[3] = {0, 20, 40};
    unsigned seed = 12345u;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    qx::Skeleton& s = qx::mainSkeleton;
    for (int b = -64; b <= 0; ++b) s.scheduleKeyframe(b, static_cast<int>(next() % 10) + (next() % 2) * 200, 1.0f);
    s.currentKeyframe = 0;
    s.applyKeyframe();
    float maxTurn = 0, maxPivot = 0, maxOffset = 0, minLift = 1e9f, maxLift = -1e9f;
    int lastBeat = 0;
    float lowTime = 0;
    float eyeLow = 1e9f, eyeHigh = -1e9f;
    static int throughPairs[200][200];
    int throughFrames = 0, frames = 0, skirtFrames = 0;
    float highestLift = 0, lowestLift = 0;
    int shutFrames = 0, betweenFrames = 0, underOpenFrames = 0, eyeFrames = 0;
    int lowRows[9] = {};
    const float step = 0.033f;
    for (float t = 64.0f; t < 64.0f + beats; t += step) {
        const int beat = static_cast<int>(t);
        if (beat != lastBeat) {
            // Moderate music: the move selection's steady rule.
            const bool energetic = next() % 10 < 1;
            const int cls = energetic ? 2 : next() % 10 < 4 ? 1 : 0;
            const float weight = energetic ? 0.11f : 0.07f;
            s.scheduleKeyframe(beat, base[cls] + static_cast<int>(next() % 10) + (next() % 2) * 200, weight);
            lastBeat = beat;
        }
        s.applyInterpolatedPose(t);
        if (armHits(0).any() || armHits(1).any()) {
            ++throughFrames;
            const int from = static_cast<int>(s.pose.slotKeyframes[beat % 32] - s.keyframes) % 200;
            const int to = static_cast<int>(s.pose.slotKeyframes[(beat + 1) % 32] - s.keyframes) % 200;
            ++throughPairs[from][to];
        }
        for (int side = 0; side < 2; ++side) {
            highestLift = std::max(highestLift, thighLift(side));
            lowestLift = std::min(lowestLift, thighLift(side));
        }
        if (legThroughSkirt(0) || legThroughSkirt(1)) ++skirtFrames;
        ++frames;
        const qx::Vector4& p = s.joints[24].posed;
        maxTurn = std::max(maxTurn, rootTurn());
        maxPivot = std::max(maxPivot, std::hypot(std::hypot(p.x, p.y - 0.05f), p.z));
        maxOffset = std::max(maxOffset, std::hypot(s.rootOffset.x, s.rootOffset.z));
        if (s.rootOffset.y < minLift) {
            minLift = s.rootOffset.y;
            lowTime = t;
            for (int j = 0; j < 9; ++j) {
                const int slot = ((static_cast<int>(t) - 4 + j) % 32 + 32) % 32;
                lowRows[j] = static_cast<int>(s.pose.slotKeyframes[slot] - s.keyframes);
            }
        }
        maxLift = std::max(maxLift, s.rootOffset.y);
        for (int e = 0; e < 4; e += 2) {
            eyeLow = std::min(eyeLow, qx::eyeOffsets[e]);
            eyeHigh = std::max(eyeHigh, qx::eyeOffsets[e]);
            // The face texture shows the eye open for u offsets about -0.02..0.04
            // and shut from 0.17 on; anything else is on the way between.
            const float u = qx::eyeOffsets[e];
            if (u >= 0.17f) ++shutFrames;
            else if (u < -0.04f) ++underOpenFrames;
            else if (u > 0.04f && qx::morphWeights[e == 0 ? 1 : 0] < 0.5f) ++betweenFrames;
            ++eyeFrames;
        }
    }
    std::printf("dance of %d beats: largest root turn %.1f deg, root pivot off rest by up to %.4f,\n"
                "stage drift up to %.3f, lift onto the floor %.3f .. %.3f\n",
                beats, maxTurn, maxPivot, maxOffset, minLift, maxLift);
    std::printf("eye u offsets %.3f .. %.3f; of %d eye frames %d shut, %d between, %d glancing out (below -0.04)\n",
                eyeLow, eyeHigh, eyeFrames, shutFrames, betweenFrames, underOpenFrames);
    std::printf("an arm passes through the body in %d of %d frames; most between rows (mirrors folded):", throughFrames,
                frames);
    for (int n = 0; n < 6; ++n) {
        int best = 0, bi = 0, bj = 0;
        for (int i = 0; i < 200; ++i) {
            for (int j = 0; j < 200; ++j) {
                if (throughPairs[i][j] > best) best = throughPairs[i][j], bi = i, bj = j;
            }
        }
        if (!best) break;
        std::printf(" %d>%d (%d)", bi, bj, best);
        throughPairs[bi][bj] = 0;
    }
    std::printf("\n");
    std::printf("thighs lifted %.0f .. %.0f degrees; a leg comes through the skirt in %d of %d frames\n", lowestLift,
                highestLift, skirtFrames, frames);
    std::printf("lowest at beat %.2f, rows around it:", lowTime);
    for (int r : lowRows) std::printf(" %d", r);
    std::printf("\n");
    return maxPivot > 0.05f || skirtFrames > 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: pose_sheet keyframes.txt out.png [--rows first-last] [--dance beats]\n");
        return 1;
    }
    static KeyframeTable table;
    if (!qx::tools::readKeyframeTable(argv[1], table)) return 1;
    std::printf("\n");
    loadRows(table);
    int first = 0, last = KeyframeTable::rowCount - 1, beats = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0 && std::sscanf(argv[i + 1], "%d-%d", &first, &last) == 2) continue;
        if (std::strcmp(argv[i], "--dance") == 0) {
            beats = std::atoi(argv[i + 1]);
            continue;
        }
        std::printf("unknown option %s\n", argv[i]);
        return 1;
    }
    if (first < 0 || last >= KeyframeTable::rowCount || first > last) {
        std::printf("rows must lie within 0-199\n");
        return 1;
    }
    int status = drawSheet(table, argv[2], first, last);
    if (beats > 0) {
        const int d = dance(beats);
        status = status ? status : d;
    }
    return status;
}
