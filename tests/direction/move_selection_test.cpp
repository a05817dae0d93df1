/*
 * Feeds the move selection fixed energies, beats and random draws and reads the outcome from the
 * 32 slots of the global mainSkeleton. The energies and the rule draws settle a class of ten
 * keyframes and a weight; one more draw picks the keyframe and another its mirrored twin, 200
 * places on. The result goes four slots ahead of the integer beat, and startDance fills the whole
 * ring this way before the first beat.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "direction/camera_director.h"
#include "scene/scene_context.h"
#include "skeleton/skeleton.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"

using namespace qx;

namespace {

// Slots hold pointers into the keyframes array, so the difference is the keyframe's index; it has
// a meaning only once the slot has been filled.
int32_t slotIndex(int slot) { return static_cast<int32_t>(mainSkeleton.pose.slotKeyframes[slot] - mainSkeleton.keyframes); }

}  // namespace

TEST(MoveSelection, EveryRuleChoosesItsClassAndWeight) {
    struct Case {
        const char* rule;
        float e0, e1, e2;
        std::vector<int> draws;  // rule draws, then the keyframe and the mirror draw
        int32_t index;
        float weight;
    };
    // The index is a class base (40 energetic, 20 lively, 0 for the rest) plus the keyframe draw %
    // 10, plus 200 when the mirror draw is odd: draws 12, 17, 13 give 40 + 7 + 200 = 247. A burst
    // depends on the mean, 9.0 / 3 being exactly 3. Loudness does not: 0.36, 0.36, 0.35 average
    // above 0.35 and still count as steady.
    const Case cases[] = {
        {"loud, energetic", 0.4f, 0.4f, 0.4f, {2, 5, 1}, 245, 0.0f},
        {"loud, lively", 0.4f, 0.4f, 0.4f, {3, 5, 0}, 25, 0.0f},
        {"0.35 is not loud: steady, energetic", 0.36f, 0.36f, 0.35f, {0, 4, 0}, 44, 0.11f},
        {"steady, lively", 0.36f, 0.36f, 0.35f, {1, 3, 9, 1}, 229, 0.07f},
        {"steady, calm", 0.36f, 0.36f, 0.35f, {5, 4, 2, 0}, 2, 0.07f},
        {"quiet", 0.05f, 0.05f, 0.05f, {7, 1}, 207, 1.0f},
        {"soft", 0.15f, 0.05f, 0.19f, {3, 0}, 3, 0.5f},
        {"low average", 0.25f, 0.05f, 0.05f, {9, 0}, 9, 0.1f},
        {"burst, energetic", 0.3f, 0.3f, 10.0f, {2, 1, 0}, 41, 0.17f},
        {"burst, lively", 0.3f, 0.3f, 10.0f, {3, 6, 8, 1}, 228, 0.09f},
        {"burst, calm", 0.3f, 0.3f, 10.0f, {3, 7, 0, 0}, 0, 0.09f},
        {"0.2 is neither soft nor a low average: steady", 0.2f, 0.2f, 0.2f, {0, 0, 0}, 40, 0.11f},
        {"an average of exactly 3.0 is no burst", 9.0f, 0.0f, 0.0f, {5, 9, 1, 0}, 1, 0.07f},
        {"just above 3.0 is a burst", 9.1f, 0.0f, 0.0f, {5, 9, 1, 0}, 1, 0.09f},
        {"draws are taken modulo 10 and 2", 0.4f, 0.4f, 0.4f, {12, 17, 13}, 247, 0.0f},
    };
    for (const Case& c : cases) {
        qx::test::ScriptedSystem system;
        auto scene = std::make_unique<SceneContext>();
        system.draws = 0;  // the hair's texture offsets drew at construction
        // Queued only after construction, which would otherwise use up the first scripted draws.
        for (int d : c.draws) system.scripted.push_back(d);
        scene->energyHistory[0] = c.e0;
        scene->energyHistory[1] = c.e1;
        scene->energyHistory[2] = c.e2;
        scene->beatPosition = 10.5f;
        scene->selectMove();
        EXPECT_EQ(system.draws, static_cast<int>(c.draws.size())) << c.rule;
        EXPECT_EQ(slotIndex(14), c.index) << c.rule;
        EXPECT_EQ(mainSkeleton.pose.slotWeights[14], c.weight) << c.rule;
        EXPECT_EQ(scene->keyframeScheduled, 1);
        EXPECT_EQ(scene->lastBeat, 10);
    }
}

TEST(MoveSelection, SchedulesOnlyWhenTheIntegerBeatChanges) {
    qx::test::ScriptedSystem system;
    auto scene = std::make_unique<SceneContext>();
    for (float& e : scene->energyHistory) e = 0.4f;  // loud: one rule draw per call
    // Three draws each for beats 64 and 65 (rule, keyframe, mirror), giving 20 + 1 = 21 and 20 + 2
    // + 200 = 222, then a lone rule draw for the call that schedules nothing.
    system.script({5, 1, 0, 5, 2, 1, 9});
    scene->beatPosition = 64.9f;
    scene->selectMove();
    EXPECT_EQ(slotIndex(4), 21);
    scene->beatPosition = 65.2f;
    scene->selectMove();
    EXPECT_EQ(slotIndex(5), 222);  // beat 65: slot (65 + 4) mod 32
    EXPECT_EQ(scene->keyframeScheduled, 1);
    const int drawsBefore = system.draws;
    scene->beatPosition = 65.7f;
    scene->selectMove();
    EXPECT_EQ(scene->keyframeScheduled, 0);
    EXPECT_EQ(system.draws, drawsBefore + 1);  // the rule's draw is still made
    EXPECT_EQ(scene->lastBeat, 65);
    EXPECT_EQ(slotIndex(5), 222);
}

TEST(MoveSelection, StartingTheDancePrimesTheWholeRing) {
    qx::test::ScriptedSystem system;
    system.clock = 4321;
    auto scene = std::make_unique<SceneContext>();
    scene->beatPosition = 100;
    system.draws = 0;  // the hair's texture offsets drew at construction
    // Keyframe and mirror draws for the beats -64 .. 0 (quiet: no rule draw).
    std::vector<int> draws;
    for (int i = 0; i < 65; ++i) {
        draws.push_back((i * 7) % 10);
        draws.push_back(i % 3 == 0);
    }
    system.scripted.assign(draws.begin(), draws.end());
    qx::test::StdoutCapture out;
    scene->startDance();
    const std::string text = out.text();

    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 5), "done\n");
    EXPECT_EQ(system.draws, 130);
    EXPECT_EQ(scene->danceMode, 1);
    EXPECT_EQ(scene->beatPosition, 0.0f);
    EXPECT_EQ(scene->lastBeat, 0);
    EXPECT_EQ(cameraStartClock, 4321.0f);
    // The last 32 priming beats, -31 .. 0, are the ones left in the ring.
    for (int beat = -31; beat <= 0; ++beat) {
        const int i = beat + 64;
        // The remainder of a negative number is negative in C++, so 32 is added before the second
        // one: beat -31 gives -27, then 5. These 32 consecutive beats reach each slot once; beat
        // -1 (i = 63) leaves 1 + 200 = 201 in slot 3.
        const int slot = ((beat + 4) % 32 + 32) % 32;
        EXPECT_EQ(slotIndex(slot), draws[2 * i] + 200 * draws[2 * i + 1]) << "beat " << beat;
        EXPECT_EQ(mainSkeleton.pose.slotWeights[slot], 1.0f);
    }
    for (int slot = 0; slot < 32; ++slot) {
        const int32_t k = slotIndex(slot);
        EXPECT_TRUE((k >= 0 && k <= 9) || (k >= 200 && k <= 209)) << k;
    }
    // The start clock is global and no fixture resets it here.
    cameraStartClock = 0;
}
