// The real start-up and frames on an offscreen rendering context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/float_compare.h"
#include "support/scripted_system.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

// Gives each test a freshly started scene at level 3 on its own context. The context is a member,
// so it still exists when TearDown deletes the textures.
class StartedScene : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        system.timeOfDay = 1234;
        // Has to be set before startScene, because the start refines the mesh groups according to
        // this global.
        levelOfDetail = 3;
        qx::test::StdoutCapture quiet;
        startScene();
        resizeViewport(context.width(), context.height());
    }
    void TearDown() override {
        deleteSceneTextures();
        releaseScene();
        // The level is a global that outlives the fixture, and a test may have changed it, so it
        // goes back to 3 for whatever runs next.
        levelOfDetail = 3;
    }

    qx::test::OffscreenContext context{96, 96};
    qx::test::ScriptedSystem system;
};

}  // namespace

TEST_F(StartedScene, StartsTheDanceAndTheFirstFrameJumpsToBeat64) {
    ASSERT_NE(currentScene, nullptr);
    EXPECT_EQ(currentScene->danceMode, 1);
    EXPECT_EQ(currentScene->beatPosition, 0.0f);
    EXPECT_EQ(currentScene->textureCount, 3);

    system.clock += 16;
    renderFrame(1.0f);
    // 64, then the tempo step: tempoBin moves from 8 by 1 % towards bin 0..9
    // and advances by tempoBin / 64 (the first frames measure 20 fps).
    EXPECT_GT(currentScene->beatPosition, 64.0f);
    // With tempoBin still close to 8 the step is about 8 / 64 = 0.125, so the position lands near
    // 64.125. The bounds hold the jump and a single step, not two.
    EXPECT_LT(currentScene->beatPosition, 64.2f);
    EXPECT_EQ(currentScene->energyHistory[0], 1.0f);
}

TEST_F(StartedScene, APaintFramePushesZeroAndAdvancesTheFixedStep) {
    system.clock += 16;
    renderFrame(2.0f);
    // Read after one frame with energy, so the jump to beat 64 is already behind and the
    // difference below is that of the second frame alone.
    const float before = currentScene->beatPosition;
    const float tempoBin = currentScene->tempoBin;
    system.clock += 16;
    renderFrame(0.0f);
    EXPECT_EQ(currentScene->energyHistory[0], 0.0f);
    // The newest energy sits at index 0. The 2.0 of the previous frame has moved to index 1, so a
    // zero frame takes a place in the history like any other.
    EXPECT_EQ(currentScene->energyHistory[1], 2.0f);
    EXPECT_FLOAT_EQ(currentScene->beatPosition, before + 0.15f);
    // Compared exactly: a frame with zero energy must leave the tempo estimate untouched and
    // advance the beat by the constant 0.15 instead of tempoBin / 64.
    EXPECT_EQ(currentScene->tempoBin, tempoBin);
}

TEST_F(StartedScene, FramesClearToBlackOutsideTheStage) {
    system.clock += 16;
    renderFrame(0.5f);
    const std::vector<unsigned char> frame = context.readFrame();
    const int corners[4][2] = {{0, 0}, {95, 0}, {0, 95}, {95, 95}};
    for (const auto& c : corners) {
        // Corner (95, 95) gives (95 x 96 + 95) x 4 = 36860, the last pixel of the 36864 bytes. As
        // all four corners are checked, it does not matter whether rows run from the top or the
        // bottom.
        const unsigned char* p = &frame[(c[1] * 96 + c[0]) * 4];
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
    }
}

TEST_F(StartedScene, TexturesAreDeletedOnceHoweverOftenAsked) {
    gl::Recorder recorder;
    gl::setRecorder(&recorder);
    deleteSceneTextures();
    deleteSceneTextures();
    gl::setRecorder(nullptr);
    int deletions = 0;
    // Counts calls, not texture names: the scene's three textures go in one deleteTextures call,
    // and the second request must add none. TearDown asks yet again, with textureNames already
    // null.
    for (const gl::Call& c : recorder.calls) deletions += c.name == "deleteTextures";
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(currentScene->textureNames, nullptr);
}

TEST_F(StartedScene, AnInvalidLevelOfDetailIsReportedAndSkipsTheRefinement) {
    // Changed only after SetUp has built the scene at level 3, so the frame, not the start, is
    // what meets the invalid level.
    levelOfDetail = 7;
    qx::test::StdoutCapture out;
    system.clock += 16;
    renderFrame(0.5f);
    EXPECT_NE(out.text().find("invalid level of detail"), std::string::npos);
}

TEST(TextureUpload, ParameterSequencePerLevelOfDetail) {
    for (int lod = 1; lod <= 5; ++lod) {
        levelOfDetail = lod;
        // A context made directly, without startScene, so its images are empty and the recorded
        // calls show the upload's state setting alone.
        SceneContext scene;
        gl::Recorder recorder;  // not forwarded: no context needed
        gl::setRecorder(&recorder);
        scene.uploadTextures();
        gl::setRecorder(nullptr);
        int parameters = 0, environments = 0, mipmaps = 0;
        for (const gl::Call& c : recorder.calls) {
            parameters += c.name == "texParameter";
            environments += c.name == "texEnv";
            mipmaps += c.name == "build2DMipmaps";
        }
        // Three images with four parameters each (two wraps, two filters) make 12; level 1 sets
        // none of them.
        EXPECT_EQ(parameters, lod == 1 ? 0 : 12) << "lod " << lod;
        EXPECT_EQ(environments, 2) << "lod " << lod;
        // Empty images upload nothing; the names are still generated and bound.
        EXPECT_EQ(mipmaps, 0);
        EXPECT_EQ(scene.textureCount, 3);
        if (lod == 3) {
            // Per image: alignment, bind, (mipmaps), wrap s, wrap t, mag, min; then the
            // environment after the second and third image.
            std::vector<double> minFilters;
            // The second argument of texParameter names the parameter and the third is its value,
            // so this collects one minifying filter per image in upload order.
            for (const gl::Call& c : recorder.calls)
                if (c.name == "texParameter" && c.args[1] == gl::TEXTURE_MIN_FILTER) minFilters.push_back(c.args[2]);
            ASSERT_EQ(minFilters.size(), 3u);
            EXPECT_EQ(minFilters[0], gl::LINEAR_MIPMAP_LINEAR);
            EXPECT_EQ(minFilters[1], gl::LINEAR_MIPMAP_LINEAR);
            EXPECT_EQ(minFilters[2], gl::LINEAR);
            // With no mipmaps built, the first image takes calls 1 to 6: alignment, bind and four
            // parameters. Call 7 is then the second image's alignment, since no environment call
            // follows the first.
            EXPECT_EQ(recorder.calls[0].name, "genTextures");
            EXPECT_EQ(recorder.calls[1].name, "pixelStore");
            EXPECT_EQ(recorder.calls[2].name, "bindTexture");
            EXPECT_EQ(recorder.calls[3].name, "texParameter");
            EXPECT_EQ(recorder.calls[6].name, "texParameter");
            EXPECT_EQ(recorder.calls[7].name, "pixelStore");
        }
    }
    levelOfDetail = 3;
}

namespace {

// Number of splits on the longest path below a triangle: 0 for a leaf, 1 if split once, 2 as soon
// as one of its children is split again. A triangle that is not a leaf must have all four
// children, as each is dereferenced.
int treeDepth(const SubdivTriangle& t) {
    if (t.isLeaf) return 0;
    const SubdivTriangle* children[4] = {t.child1, t.child0, t.child2, t.childCentre};
    int deepest = 0;
    for (const SubdivTriangle* c : children) deepest = std::max(deepest, treeDepth(*c));
    return 1 + deepest;
}

}  // namespace

// Which groups each level of detail refines how deeply, and how deep the
// per-frame re-smoothing reaches, on the shipped dancer.
TEST(StartUp, LevelsOfDetailRefineTheirGroupsAndFramesResmoothToTheirDepth) {
    // Groups are matched by the first letter of their name; a letter in neither string means the
    // group stays unrefined.
    struct Case {
        int lod;
        const char* deepLetters;     // groups refined twice
        const char* refinedLetters;  // groups refined once
        int deepestVertexLevel;
    };
    const Case cases[] = {
        {1, "", "cls", 1},
        {2, "", "bchls", 1},
        {3, "", "bcefhls", 1},
        {4, "c", "befhls", 2},
        {5, "bchls", "ef", 2},
    };
    qx::test::OffscreenContext context(32, 32);
    ASSERT_TRUE(context.ok()) << context.error();
    for (const Case& c : cases) {
        qx::test::ScriptedSystem system;
        levelOfDetail = c.lod;
        {
            qx::test::StdoutCapture quiet;
            startScene();
        }
        const CharacterMesh& mesh = currentScene->mesh;
        ASSERT_GT(mesh.groupCount, 0);
        for (int g = 0; g < mesh.groupCount; ++g) {
            const char letter = mesh.groupNames[g][0];
            // The deep letters are looked up first. At level 4 a group starting with c expects 2,
            // one starting with e expects 1, and one starting with any letter outside both strings
            // expects 0.
            const int expected = std::strchr(c.deepLetters, letter) ? 2 : std::strchr(c.refinedLetters, letter) ? 1 : 0;
            for (int f = mesh.groupBegin(g); f < mesh.groupEnd(g); ++f)
                ASSERT_EQ(treeDepth(mesh.faces[f]), expected) << "lod " << c.lod << " group " << mesh.groupNames[g];
        }
        const VertexStore& store = mesh.vertexStore;
        // Relies on the store keeping deeper vertices after shallower ones, so that the last entry
        // has the deepest level. One group refined twice is enough for 2, as at level 4.
        EXPECT_EQ(store.meshVertices[store.meshVertexCount - 1]->level, c.deepestVertexLevel) << "lod " << c.lod;

        // A frame moves the deepest midpoints: the re-smoothing reaches them.
        const MeshVertex* deepest = store.meshVertices[store.meshVertexCount - 1];
        // Copied by value, because the frame rewrites the position that the pointer leads to.
        const float before[3] = {deepest->position[0], deepest->position[1], deepest->position[2]};
        system.clock += 16;
        {
            qx::test::StdoutCapture quiet;
            renderFrame(0.5f);
        }
        const bool moved = before[0] != deepest->position[0] || before[1] != deepest->position[1] ||
                           before[2] != deepest->position[2];
        EXPECT_TRUE(moved) << "lod " << c.lod;
        deleteSceneTextures();
        releaseScene();
    }
    levelOfDetail = 3;
}

TEST(StartUp, PrintsItsStepsInOrder) {
    qx::test::OffscreenContext context(32, 32);
    ASSERT_TRUE(context.ok()) << context.error();
    qx::test::ScriptedSystem system;
    qx::test::StdoutCapture out;
    startScene();
    // Taken before the clean-up below, so that nothing printed there can become the end of the
    // text.
    const std::string text = out.text();
    deleteSceneTextures();
    releaseScene();

    const size_t firstRecord = text.find("lineCounter=0\n");
    // Starting one character past the first hit finds the next occurrence instead of the same one
    // again.
    const size_t secondBlock = text.find("lineCounter=0\n", firstRecord + 1);
    const size_t built = text.find("donecopy\n");  // the build's "done" has no line end
    ASSERT_NE(firstRecord, std::string::npos);
    ASSERT_NE(secondBlock, std::string::npos);
    ASSERT_NE(built, std::string::npos);
    EXPECT_LT(secondBlock, built);
    // The mirrors are built twice: by the library load and by the dance's start.
    size_t copies = 0;
    // The search also hits the "copy" that directly follows the build's "done", so that line
    // counts towards the 400 as well.
    for (size_t at = text.find("copy\n"); at != std::string::npos; at = text.find("copy\n", at + 1)) ++copies;
    EXPECT_EQ(copies, 400u);
    // The last five characters are "done" and its line end. The asserts above have already shown
    // that the text is longer than that, so the subtraction cannot wrap around.
    EXPECT_EQ(text.substr(text.size() - 5), "done\n");
}
