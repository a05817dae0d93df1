#include "mesh_test_support.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {
namespace {

struct Expected {
    const char* name;
    std::vector<double> args;
};

class MeshDrawing : public testing::Test {
protected:
    void SetUp() override {
        const float lit[3] = {1.0f, 0.5f, 0.25f}, shadow[3] = {0.2f, 0.1f, 0.0f};
        for (int c = 0; c < 3; ++c) {
            partLitColour[c] = lit[c];
            partShadowColour[c] = shadow[c];
        }
        gl::setRecorder(&recorder);
    }
    void TearDown() override {
        gl::setRecorder(nullptr);
        reflectionPass = 0;
        for (int c = 0; c < 3; ++c) partLitColour[c] = partShadowColour[c] = 0.0f;
        const float eyes[4] = {0.01f, 0.51f, 0.01f, 0.51f};
        for (int k = 0; k < 4; ++k) eyeOffsets[k] = eyes[k];
    }

    // Vertex n gets shade and texture coordinates of its own.
    void setVertex(int n, float shade, float u, float v) {
        MeshVertex* vertex = test::vertexNumber(mesh, n);
        vertex->shade = shade;
        vertex->texCoord[0] = u;
        vertex->texCoord[1] = v;
    }

    void expectStream(const std::vector<Expected>& expected) {
        ASSERT_EQ(recorder.calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(recorder.calls[i].name, expected[i].name) << "call " << i;
            ASSERT_EQ(recorder.calls[i].args.size(), expected[i].args.size()) << "call " << i;
            for (size_t a = 0; a < expected[i].args.size(); ++a)
                EXPECT_NEAR(recorder.calls[i].args[a], expected[i].args[a], 1e-6) << "call " << i << " arg " << a;
        }
    }

    size_t count(const char* name) const {
        size_t n = 0;
        for (const gl::Call& c : recorder.calls) n += c.name == name;
        return n;
    }

    CharacterMesh mesh;
    gl::Recorder recorder;
};

TEST_F(MeshDrawing, BodyDrawsItsHairGroupsTooWithCornersOneZeroTwo) {
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "v 1 1 0", "v 2 0 0", "g body", "f 1 2 3", "g legs",
                              "f 2 4 3", "g hair", "f 2 5 4"});
    setVertex(1, 0.5f, 0.1f, 0.2f);
    setVertex(2, 1.0f, 0.3f, 0.4f);
    setVertex(3, 0.0f, 0.5f, 0.6f);
    setVertex(4, 0.25f, 0.7f, 0.8f);
    setVertex(5, -0.46f, 0.9f, 1.0f);

    // Untextured: no texture coordinates, shades raised by 1.4.
    mesh.drawGroups("body", 0);
    expectStream({{"begin", {gl::TRIANGLES}},
                  {"color", {1.32, 0.66, 0.35}},
                  {"vertex", {1, 0, 0}},
                  {"color", {0.76, 0.38, 0.175}},
                  {"vertex", {0, 0, 0}},
                  {"color", {0.2, 0.1, 0.0}},
                  {"vertex", {0, 1, 0}},
                  {"end", {}},
                  {"begin", {gl::TRIANGLES}},
                  {"color", {-0.3152, -0.1576, -0.161}},
                  {"vertex", {2, 0, 0}},
                  {"color", {1.32, 0.66, 0.35}},
                  {"vertex", {1, 0, 0}},
                  {"color", {0.48, 0.24, 0.0875}},
                  {"vertex", {1, 1, 0}},
                  {"end", {}}});

    recorder.calls.clear();
    mesh.drawGroups("legs", 1);
    expectStream({{"begin", {gl::TRIANGLES}},
                  {"texCoord", {0.7, 0.8}},
                  {"color", {0.4, 0.2, 0.0625}},
                  {"vertex", {1, 1, 0}},
                  {"texCoord", {0.3, 0.4}},
                  {"color", {1.0, 0.5, 0.25}},
                  {"vertex", {1, 0, 0}},
                  {"texCoord", {0.5, 0.6}},
                  {"color", {0.2, 0.1, 0.0}},
                  {"vertex", {0, 1, 0}},
                  {"end", {}}});

    recorder.calls.clear();
    mesh.drawGroups("hair", 1);  // only first letters count: the 'h' group alone
    mesh.drawGroups("skirt", 1);
    EXPECT_EQ(count("vertex"), 3u);
}

TEST_F(MeshDrawing, EyesUseTheOffsetsOfTheEyeTheirFirstCornerLiesOn) {
    test::parseQuietly(mesh, {"v -0.1 0 0", "v 0 0 0", "v 0.1 0.1 0", "v 0 0.1 0", "g eye_both", "f 1 2 4", "f 2 3 4"});
    for (int n = 1; n <= 4; ++n) setVertex(n, 1.0f, 0.1f * n, 0.5f);
    const float eyes[4] = {0.01f, 0.02f, 0.03f, 0.04f};
    for (int k = 0; k < 4; ++k) eyeOffsets[k] = eyes[k];
    mesh.drawGroups("eye", 0);  // the eyes replace the mode passed
    std::vector<double> texCoords;
    for (const gl::Call& c : recorder.calls)
        if (c.name == "texCoord") texCoords.insert(texCoords.end(), c.args.begin(), c.args.end());
    // First triangle (x < 0): first eye; second (x = 0): second eye.
    const double expected[12] = {0.21, 0.52, 0.11, 0.52, 0.41, 0.52, 0.33, 0.54, 0.23, 0.54, 0.43, 0.54};
    ASSERT_EQ(texCoords.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(texCoords[i], expected[i], 1e-6) << i;
    EXPECT_EQ(count("color"), 6u);
}

TEST_F(MeshDrawing, ReflectionMirrorsDarkensWithHeightAndDropsHighTriangles) {
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 1 0", "v 0 2 1", "v 1 2.5 0", "g legs", "f 1 2 3", "f 1 4 2", "f 2 1 4"});
    for (int n = 1; n <= 4; ++n) setVertex(n, 1.0f, 0.0f, 0.0f);
    reflectionPass = 1;
    mesh.drawGroups("legs", 1);
    // "f 1 4 2" starts its emission at vertex 4, above y = 2: left out; in
    // "f 2 1 4" vertex 4 comes last and is black.
    expectStream({{"begin", {gl::TRIANGLES}},
                  {"texCoord", {0, 0}},
                  {"color", {0.25, 0.125, 0.0625}},
                  {"vertex", {1, -1, 0}},
                  {"texCoord", {0, 0}},
                  {"color", {0.5, 0.25, 0.125}},
                  {"vertex", {0, 0, 0}},
                  {"texCoord", {0, 0}},
                  {"color", {0, 0, 0}},
                  {"vertex", {0, -2, 1}},
                  {"texCoord", {0, 0}},
                  {"color", {0.5, 0.25, 0.125}},
                  {"vertex", {0, 0, 0}},
                  {"texCoord", {0, 0}},
                  {"color", {0.25, 0.125, 0.0625}},
                  {"vertex", {1, -1, 0}},
                  {"texCoord", {0, 0}},
                  {"color", {0, 0, 0}},
                  {"vertex", {1, -2.5, 0}},
                  {"end", {}}});
}

TEST_F(MeshDrawing, ReflectionShowsOneLevelOfRefinement) {
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g clothes", "f 1 2 3"});
    test::captured([&] {
        mesh.subdivideMesh(0);
        mesh.subdivideMesh(-1);
    });
    ASSERT_EQ(test::treeDepth(mesh.faces[0]), 2);
    mesh.drawGroups("clothes", 1);
    EXPECT_EQ(count("vertex"), 16u * 3u);
    recorder.calls.clear();
    reflectionPass = 1;
    mesh.drawGroups("clothes", 1);
    EXPECT_EQ(count("vertex"), 4u * 3u);
    // In walk order child1, child0, child2, childCentre, corner1 first.
    const SubdivTriangle& root = mesh.faces[0];
    EXPECT_EQ(recorder.calls[3].args[0], root.child1->corner1->position[0]);
    EXPECT_EQ(recorder.calls[3].args[1], -root.child1->corner1->position[1]);
    EXPECT_EQ(recorder.calls[12].args[0], root.child0->corner1->position[0]);
}

// Seen in the floor mirror, the skirt's inside (its surface facing the body's
// axis) takes the shadow colour: the light in front reaches it only through
// the skirt. The direct pass, and the reflection with the rule off, keep each
// vertex's own shading. Both ways of drawing agree.
TEST_F(MeshDrawing, ReflectionShowsTheSkirtsInsideInItsShadowColour) {
    // Two triangles wound alike, one on each side of the axis: their
    // normals point the same way, so one faces the axis and one away.
    test::parseQuietly(mesh, {"v 0 0 1", "v 1 0 1", "v 0 1 1", "v 0 0 -1", "v 1 0 -1", "v 0 1 -1", "g skirt",
                              "f 1 2 3", "f 4 5 6", "g clothes", "f 4 5 6"});
    test::captured([&] {
        mesh.buildAdjacency();
        mesh.updateNormals();
    });
    mesh.markSkirtInside();
    const float insideZ = 1.0f;  // the face normals point to -z
    ASSERT_LT(test::vertexNumber(mesh, 1)->normal[2], 0.0f);

    struct Case {
        bool treeWalk, rule, reflected;
        const char* part;
        bool insideDark;
    };
    const Case cases[] = {
        {false, true, true, "skirt", true},    {true, true, true, "skirt", true},
        {false, false, true, "skirt", false},  {true, false, true, "skirt", false},
        {false, true, false, "skirt", false},  {true, true, false, "skirt", false},
        {false, true, true, "clothes", false}, {true, true, true, "clothes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + (c.treeWalk ? " tree walk" : " plan") + (c.rule ? " rule on" : " rule off") +
                     (c.reflected ? " reflected" : " direct"));
        for (int n = 1; n <= 6; ++n) setVertex(n, 1.0f, 0.0f, 0.0f);
        mesh.drawByTreeWalk = c.treeWalk;
        mesh.reflectionShadowsSkirtInside = c.rule;
        reflectionPass = c.reflected ? 1 : 0;
        recorder.calls.clear();
        mesh.drawGroups(c.part, 0);
        size_t vertices = 0;
        for (size_t k = 0; k + 1 < recorder.calls.size(); ++k) {
            if (recorder.calls[k].name != "color") continue;
            const std::vector<double>& colour = recorder.calls[k].args;
            const std::vector<double>& at = recorder.calls[k + 1].args;
            const bool dark = c.insideDark && static_cast<float>(at[2]) == insideZ;
            // shadow + (lit - shadow) * 1.4, or the shadow colour itself
            const double expected[3] = {dark ? 0.2 : 1.32, dark ? 0.1 : 0.66, dark ? 0.0 : 0.35};
            const double fade = c.reflected ? (2.0 + at[1]) * 0.25 : 1.0;  // y is mirrored
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(colour[ch], expected[ch] * fade, 1e-6) << "vertex " << vertices;
            ++vertices;
        }
        EXPECT_EQ(vertices, std::string(c.part) == "skirt" ? 6u : 3u);
    }
}

// The skirt's side turned from the light keeps the value at the terminator
// (0.24) instead of falling towards its shadow colour; other parts, and the
// skirt with the rule off, go down to the curve's lowest value.
TEST_F(MeshDrawing, SkirtTurnedFromTheLightStopsAtTheTerminator) {
    test::parseQuietly(mesh, {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g skirt", "f 1 2 3", "g body", "f 1 2 3"});
    struct Case {
        bool treeWalk, rule;
        const char* part;
        float shade, drawn;
    };
    const Case cases[] = {
        {false, true, "skirt", -0.46f, 0.24f}, {true, true, "skirt", -0.46f, 0.24f},
        {false, true, "skirt", 0.1f, 0.24f},   {false, true, "skirt", 0.5f, 0.5f},
        {false, false, "skirt", -0.46f, -0.46f}, {true, false, "skirt", -0.46f, -0.46f},
        {false, true, "body", -0.46f, -0.46f}, {true, true, "body", -0.46f, -0.46f},
    };
    for (const Case& c : cases) {
        for (const int pass : {0, 1}) {
            SCOPED_TRACE(std::string(c.part) + (c.treeWalk ? " tree walk" : " plan") + (c.rule ? " rule on" : " rule off") +
                         " shade " + std::to_string(c.shade) + (pass ? " reflected" : " direct"));
            for (int n = 1; n <= 3; ++n) setVertex(n, c.shade, 0.0f, 0.0f);
            mesh.drawByTreeWalk = c.treeWalk;
            mesh.skirtNeverFallsToBlack = c.rule;
            reflectionPass = pass;
            recorder.calls.clear();
            mesh.drawGroups(c.part, 1);  // textured: no boost, the colour is shadow + (lit - shadow) * s
            ASSERT_EQ(count("color"), 3u);
            for (size_t k = 0; k + 1 < recorder.calls.size(); ++k) {
                if (recorder.calls[k].name != "color") continue;
                const double fade = pass ? (2.0 + recorder.calls[k + 1].args[1]) * 0.25 : 1.0;  // y is mirrored
                EXPECT_NEAR(recorder.calls[k].args[0], (0.2 + 0.8 * c.drawn) * fade, 1e-6);
            }
        }
    }
}

}  // namespace
}  // namespace qx
