/*
 * Checks how a binary keyframe block is loaded into the skeleton, how mirrored keyframes are
 * derived from it, and how bad input is refused. A synthetic block whose values encode their own
 * row and column goes through loadLibrary, which fills rows 0..199 and puts the mirror of row i at
 * 200 + i. Mirroring works on the row chosen by currentKeyframe, so the tests set that first.
 * Captured standard output is part of the checked behaviour, so changing a message breaks these
 * tests.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "quiet_skeleton.h"

using namespace qx;

namespace {

void putWord(std::vector<unsigned char>& block, int offset, uint32_t bits) {
    // Lowest byte first, whatever the byte order of the machine running the test.
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

void putFloat(std::vector<unsigned char>& block, int offset, float f) {
    uint32_t bits;
    // Copies the bit pattern; a cast would convert the value instead.
    std::memcpy(&bits, &f, 4);
    putWord(block, offset, bits);
}

// A library block whose row k holds angles k + q/100, morph weights
// (k + m) / 1000 and eyes k / 10 + e / 100; row 0 carries the head and root
// angles of the shipped row 0.
std::vector<unsigned char> libraryBlock() {
    // After a 4-byte row count come 200 * 75 angles from byte 4, 200 * 15 morph weights from 60004
    // and 200 * 4 eye values from 72004, ending at 75204. Row 5's angle 10, for example, sits at 4
    // + 385 * 4 = 1544 and holds 5.1.
    std::vector<unsigned char> block(Skeleton::libraryBytes);
    putWord(block, 0, 200);
    for (int k = 0; k < 200; ++k) {
        for (int q = 0; q < 75; ++q) putFloat(block, 4 + (k * 75 + q) * 4, k + q / 100.0f);
        for (int m = 0; m < 15; ++m) putFloat(block, 60004 + (k * 15 + m) * 4, (k + m) / 1000.0f);
        for (int e = 0; e < 4; ++e) putFloat(block, 72004 + (k * 4 + e) * 4, k / 10.0f + e / 100.0f);
    }
    // Must follow the loop above, which has already written generated angles to these places in
    // row 0.
    const float head[3] = {-11, 8, 0}, root[3] = {7, 1, 0};
    for (int c = 0; c < 3; ++c) {
        putFloat(block, 4 + c * 4, head[c]);
        putFloat(block, 4 + (72 + c) * 4, root[c]);
    }
    return block;
}

// Angles 1 + 3b + c, all distinct and non-zero, and distinct eye offsets.
void fillDistinct(Keyframe& k) {
    for (int q = 0; q < 75; ++q) k.angles[q] = 1.0f + q;
    for (int e = 0; e < 4; ++e) k.eyes[e] = 0.1f * (e + 1);
}

// Compares bytes because == would take -0 and +0 as equal, and mirroring produces negated zeros.
bool sameBits(const float* a, const float* b, int n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

}  // namespace

TEST(KeyframeLibrary, LoadsTheTablesAndBuildsTheMirrorImages) {
    const std::vector<unsigned char> block = libraryBlock();
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    qx::test::StdoutCapture out;
    // Loading has to work through other rows, so an unrelated index set beforehand shows that the
    // selection is put back.
    s.currentKeyframe = 37;
    EXPECT_TRUE(s.loadLibrary(block.data(), static_cast<int32_t>(block.size())));
    const std::string text = out.text();

    EXPECT_EQ(s.keyframes[5].angles[10], 5.1f);
    EXPECT_EQ(s.keyframes[199].angles[74], 199.74f);
    EXPECT_EQ(s.keyframes[17].morph[14], 31 / 1000.0f);
    EXPECT_EQ(s.keyframes[3].eyes[2], 0.3f + 0.02f);

    const Keyframe& row0 = s.keyframes[0];
    const Keyframe& mirror0 = s.keyframes[200];
    EXPECT_EQ(mirror0.angles[0], -11.0f);
    EXPECT_EQ(mirror0.angles[1], -8.0f);
    EXPECT_EQ(mirror0.angles[2], 0.0f);
    // The equality check above passes for either zero, so the sign needs its own test.
    EXPECT_TRUE(std::signbit(mirror0.angles[2]));  // a negated zero stays -0
    EXPECT_EQ(mirror0.angles[72], 7.0f);
    EXPECT_EQ(mirror0.angles[73], 1.0f);
    EXPECT_TRUE(std::signbit(mirror0.angles[74]));
    for (int i = 0; i < 200; ++i) {
        const Keyframe& a = s.keyframes[i];
        const Keyframe& m = s.keyframes[200 + i];
        ASSERT_TRUE(sameBits(a.morph, m.morph, 15)) << i;
        ASSERT_TRUE(sameBits(a.angles + 60, m.angles + 60, 12)) << i;  // markers 20..23
        ASSERT_EQ(m.eyes[0], a.eyes[2]);
        ASSERT_EQ(m.eyes[3], a.eyes[1]);
        ASSERT_EQ(a.followUp, -1);
        ASSERT_EQ(m.followUp, -1);
    }
    EXPECT_EQ(row0.angles[1], 8.0f);

    EXPECT_EQ(s.currentKeyframe, 37);
    // The clipboard is shared with loading and is left holding the last row copied, 199.
    EXPECT_TRUE(sameBits(s.clipboard.angles, s.keyframes[199].angles, 75));
    EXPECT_TRUE(sameBits(s.clipboard.morph, s.keyframes[199].morph, 15));
    EXPECT_TRUE(sameBits(s.clipboard.eyes, s.keyframes[199].eyes, 4));

    std::string expected;
    // One copy and one paste is reported for each of the 200 mirrors built.
    for (int i = 0; i < 200; ++i) expected += "copy\npaste\n";
    EXPECT_EQ(text, expected);

    // The start of the dance rebuilds the mirrors with the same result.
    const Keyframe before = s.keyframes[321];
    s.buildMirrors();
    EXPECT_TRUE(sameBits(before.angles, s.keyframes[321].angles, 75));
}

TEST(KeyframeLibrary, MirrorFollowsTheSignTableAndTwiceRestores) {
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    s.currentKeyframe = 250;
    Keyframe& k = s.keyframes[250];
    fillDistinct(k);
    k.angles[4] = 0.0f;  // bone 1's y: negated to -0 and back to +0
    // A copy, since k is a reference to the row that mirrorKeyframe changes in place.
    const Keyframe original = k;
    s.mirrorKeyframe();

    // After mirroring, a bone holds the angles of its source bone: x unchanged, y and z times the
    // signs. Bone 2 takes bone 6's 19, 20, 21 as 19, 20, -21. Bones that are their own source only
    // change signs.
    struct Rule {
        int bone, source;
        int signY, signZ;
    };
    const Rule rules[] = {
        {0, 0, -1, -1},   {9, 9, -1, -1},   {24, 24, +1, -1}, {1, 5, -1, +1},   {5, 1, -1, +1},
        {2, 6, +1, -1},   {6, 2, +1, -1},   {3, 7, +1, -1},   {7, 3, +1, -1},   {4, 8, -1, +1},
        {8, 4, -1, +1},   {10, 14, -1, -1}, {14, 10, -1, -1}, {11, 15, -1, -1}, {15, 11, -1, -1},
        {12, 16, -1, -1}, {16, 12, -1, -1}, {13, 17, -1, -1}, {17, 13, -1, -1}, {18, 19, -1, -1},
        {19, 18, -1, -1}, {20, 20, +1, +1}, {21, 21, +1, +1}, {22, 22, +1, +1}, {23, 23, +1, +1},
    };
    for (const Rule& r : rules) {
        EXPECT_EQ(k.angles[3 * r.bone], original.angles[3 * r.source]) << "bone " << r.bone;
        EXPECT_EQ(k.angles[3 * r.bone + 1], r.signY * original.angles[3 * r.source + 1]) << "bone " << r.bone;
        EXPECT_EQ(k.angles[3 * r.bone + 2], r.signZ * original.angles[3 * r.source + 2]) << "bone " << r.bone;
    }
    EXPECT_TRUE(std::signbit(k.angles[3 * 5 + 1]));  // from bone 1's y = 0
    // The two eye pairs trade places without any change of sign.
    const float swappedEyes[4] = {original.eyes[2], original.eyes[3], original.eyes[0], original.eyes[1]};
    EXPECT_TRUE(sameBits(k.eyes, swappedEyes, 4));
    EXPECT_TRUE(sameBits(k.morph, original.morph, 15));

    // Swaps and sign changes both cancel on the second pass, so the match is exact to the bit.
    s.mirrorKeyframe();
    EXPECT_TRUE(sameBits(k.angles, original.angles, 75));
    EXPECT_TRUE(sameBits(k.eyes, original.eyes, 4));
    EXPECT_FALSE(std::signbit(k.angles[4]));
}

TEST(KeyframeLibrary, RefusesShortBlocksAndKeyframesOutsideTheLibrary) {
    const std::vector<unsigned char> block = libraryBlock();
    auto sOwner = qx::test::quietSkeleton();
    Skeleton& s = *sOwner;
    qx::test::StdoutCapture out;
    // One byte short is already refused, and so is a null block with the full length; neither may
    // touch the keyframes, which stay 0.
    EXPECT_FALSE(s.loadLibrary(block.data(), Skeleton::libraryBytes - 1));
    EXPECT_FALSE(s.loadLibrary(nullptr, Skeleton::libraryBytes));
    EXPECT_EQ(s.keyframes[5].angles[10], 0.0f);

    fillDistinct(s.clipboard);
    // The nearest indices outside the valid range 0..399. Each of the four calls below must print
    // one message and return.
    for (int32_t bad : {-1, 400}) {
        s.currentKeyframe = bad;
        s.copyKeyframe();
        s.pasteKeyframe();
        s.mirrorKeyframe();
        s.applyKeyframe();
    }
    // The fifth message for 400 comes from here. The refused keyframe must not reach the pose:
    // slot 7 is expected to refer to keyframe 0 with weight 0.
    s.scheduleKeyframe(3, 400, 0.5f);
    EXPECT_EQ(s.pose.slotKeyframes[7], &s.keyframes[0]);
    EXPECT_EQ(s.pose.slotWeights[7], 0.0f);
    EXPECT_EQ(out.text(),
              "keyframe library too short\nkeyframe library too short\n"
              "invalid keyframe index -1\ninvalid keyframe index -1\ninvalid keyframe index -1\n"
              "invalid keyframe index -1\ninvalid keyframe index 400\ninvalid keyframe index 400\n"
              "invalid keyframe index 400\ninvalid keyframe index 400\ninvalid keyframe index 400\n");
}
