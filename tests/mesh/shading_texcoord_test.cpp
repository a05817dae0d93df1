/*
 * Checks two values a MeshVertex derives from its own data: a shade from its face normals and the
 * global light, and a texture coordinate from its position, group letter and a projection matrix.
 * Both tests make vertices straight in a VertexStore, with no parsing or skinning before them. The
 * light is shared by the whole program, so the fixture puts it back after each test.
 */
#include "mesh_test_support.h"
#include "scene/shared_globals.h"

namespace qx {
namespace {

class ShadingAndTexCoords : public testing::Test {
protected:
    void TearDown() override { lightDirection = {0.0f, 0.0f, 1.0f}; }
};

TEST_F(ShadingAndTexCoords, ShadeIsCompressedBelow0Point8) {
    VertexStore store(4);
    MeshVertex* v = store.addVertex();
    Vector3 up{0, 2, 0};
    v->addFaceNormal(&up);
    struct Case {
        float lightY, shade;
    };
    // Below 0.8 the distance to 0.8 is scaled by 0.7: a dot product of 0.5 gives 0.8 - 0.3 * 0.7 =
    // 0.59, and -1 gives -0.46, so a shade can be negative. The light keeps the length given here,
    // which makes its y the dot product with the unit normal.
    for (const Case& c : {Case{1.0f, 1.0f}, Case{0.8f, 0.8f}, Case{0.9f, 0.9f}, Case{0.0f, 0.24f}, Case{-1.0f, -0.46f},
                          Case{0.5f, 0.59f}}) {
        lightDirection = {0.0f, c.lightY, 0.0f};
        v->computeShade();
        EXPECT_NEAR(v->shade, c.shade, 1e-6f) << c.lightY;
    }
    EXPECT_EQ(v->normal[1], 1.0f);

    // The normal is the normalised sum of the face normals; none at all or a
    // zero sum leaves no direction rather than NaNs.
    Vector3 side{3, 0, 0}, back{0, 0, -4}, zero{0, 0, 0};
    MeshVertex* w = store.addVertex();
    w->addFaceNormal(&side);
    w->addFaceNormal(&back);
    w->computeShade();
    EXPECT_NEAR(w->normal[0], 0.6f, 1e-6f);
    EXPECT_NEAR(w->normal[2], -0.8f, 1e-6f);
    MeshVertex* lone = store.addVertex();
    // A zero normal makes the dot product 0 for whatever light is set, hence 0.8 - 0.8 * 0.7 =
    // 0.24 below.
    lone->addFaceNormal(&zero);
    lone->computeShade();
    EXPECT_EQ(lone->normal[0], 0.0f);
    EXPECT_NEAR(lone->shade, 0.24f, 1e-6f);
    MeshVertex* placeholder = store.addVertex();
    placeholder->computeShade();
    EXPECT_NEAR(placeholder->shade, 0.24f, 1e-6f);
}

TEST_F(ShadingAndTexCoords, FaceAndClothesProjectionsWithTheirClamps) {
    Matrix4 face;  // projected y = 1570 y - 669, as the scene maps the face
    face.loadScale(1.0f, 1570.0f, 1.0f);
    face.translate(0.0f, -669.0f, 0.0f);
    Matrix4 clothes;  // projected y = 500 y + 222.5
    clothes.loadScale(1.0f, 500.0f, 1.0f);
    clothes.translate(0.0f, 222.5f, 0.0f);

    struct Case {
        const char* what;
        char letter;
        float x, y, z;
        float u, v;
    };
    const float vMid = 1.0f - (1570.0f * 0.6f - 669.0f) / 512.0f;
    // In the face rows u grows by 0.25 per 45 degrees away from +z, alike on both sides. That line
    // would give 0.005 in front and 1.005 behind; both are expected at 0.03125 instead. v is 1 -
    // projected y / 512, with the part above 0.8 cut to a fifth: y = 0.2 projects to -355, so
    // 1.693 becomes 0.979.
    const Case cases[] = {
        {"face straight in front", 'f', 0.0f, 0.6f, 1.0f, 0.03125f, vMid},
        {"face at the side", 'f', 1.0f, 0.6f, 0.0f, 0.505f, vMid},
        {"face straight behind", 'f', 0.0f, 0.6f, -1.0f, 0.03125f, vMid},
        {"face at 45 degrees, +x", 'f', 0.5f, 0.6f, 0.5f, 0.255f, vMid},
        {"face at 45 degrees, -x", 'f', -0.5f, 0.6f, 0.5f, 0.255f, vMid},
        {"face behind on the -x side", 'f', -0.5f, 0.6f, -0.5f, 0.755f, vMid},
        {"face behind on the +x side", 'f', 0.5f, 0.6f, -0.5f, 0.755f, vMid},
        {"face on the axis", 'f', 0.0f, 0.6f, 0.0f, 0.03125f, vMid},
        {"face top clamp", 'f', 0.0f, 0.2f, 1.0f, 0.03125f, 0.8f + (1.0f - (1570.0f * 0.2f - 669.0f) / 512.0f - 0.8f) * 0.2f},
        {"face bottom clamp", 'f', 0.0f, 0.9f, 1.0f, 0.03125f, 0.01f},
        {"clothes at x = 0", 'c', 0.0f, 0.2f, 0.0f, 0.505f, 1.0f - (500.0f * 0.2f + 222.5f) / 512.0f},
        {"clothes at x = 0.25", 'c', 0.25f, 0.2f, 0.0f, 0.03125f, 1.0f - (500.0f * 0.2f + 222.5f) / 512.0f},
        {"clothes far to -x", 'c', -0.2f, 0.2f, 0.0f, 0.99f, 1.0f - (500.0f * 0.2f + 222.5f) / 512.0f},
    };
    for (const Case& c : cases) {
        VertexStore store(2);
        MeshVertex* v = store.addVertex();
        v->setPosition(c.x, c.y, c.z);
        v->groupLetter = c.letter;
        v->computeTexCoord(c.letter == 'f' ? face : clothes, c.letter == 'f' ? "face" : "clothes");
        EXPECT_NEAR(v->texCoord[0], c.u, 2e-5f) << c.what;
        EXPECT_NEAR(v->texCoord[1], c.v, 2e-5f) << c.what;
    }

    // v of 0.9 before the compression becomes 0.82 (projected y = 51.2).
    VertexStore store(4);
    MeshVertex* high = store.addVertex();
    high->setPosition(0.0f, (51.2f + 669.0f) / 1570.0f, 1.0f);
    high->groupLetter = 'f';
    high->computeTexCoord(face, "face");
    EXPECT_NEAR(high->texCoord[1], 0.82f, 1e-5f);
    // Other letters are left alone.
    MeshVertex* body = store.addVertex();
    body->setPosition(0.3f, 0.3f, 0.3f);
    body->computeTexCoord(face, "face");
    EXPECT_EQ(body->texCoord[0], 0.0f);
    EXPECT_EQ(body->texCoord[1], 0.0f);
}

}  // namespace
}  // namespace qx
