// The render passes of one frame. Order matters for the picture:
//   - face culling is off while anything is drawn (every part is two-sided;
//     the body, hands and legs leave out their hidden far side themselves,
//     CharacterMesh::cullClosedSurfaces);
//   - blending is left on at the end of a frame, so from the second frame on
//     the eyes and face take the face texture's alpha;
//   - only the hair is lit by light 0; the rest is shaded on the processor;
//   - from the mirrored legs to the skirt every fragment is opaque (a colour
//     with alpha 1, no texture), and blending such a fragment over anything
//     gives the fragment itself: blending is off there, the same picture
//     without the read and mix of the colour under every fragment.
#include "mesh/character_mesh.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "scene/stage.h"
#include "window/gl_api.h"

namespace qx {

namespace {

const float white[3] = {1, 1, 1};
const float black[3] = {0, 0, 0};
const float eyeShadow[3] = {0.4f, 0.4f, 0.4f};
const float skinLit[3] = {232 / 255.0f, 136 / 255.0f, 106 / 255.0f};
const float skinShadow[3] = {93 / 255.0f, 31 / 255.0f, 32 / 255.0f};

// The texture objects by the order of their upload.
constexpr int faceTexture = 0;
constexpr int hairTexture = 1;
constexpr int clothesTexture = 2;

}  // namespace

// The name the upload was given for texture k; 0 (no texture) before it.
unsigned SceneContext::textureName(int32_t k) const {
    return textureNames != nullptr && k < textureCount ? textureNames[k] : 0;
}

void SceneContext::drawPart(const char* name, const float lit[3], const float shadow[3], int32_t textured) {
    gl::disable(gl::LIGHTING);
    for (int c = 0; c < 3; ++c) {
        partLitColour[c] = lit[c];
        partShadowColour[c] = shadow[c];
    }
    mesh.drawGroups(name, textured);
}

void SceneContext::flushAfterStep(int step) {
    if ((flushAfterSteps >> step & 1u) != 0) gl::flush();
}

void SceneContext::drawScene() {
    reflectionPass = 0;
    gl::disable(gl::CULL_FACE);
    gl::enable(gl::TEXTURE_2D);

    // Eyes and face: the face texture.
    gl::bindTexture(gl::TEXTURE_2D, textureName(faceTexture));
    const float ambient[4] = {0.2f, 0.1f, 0.1f, 1};
    const float diffuse[4] = {0.99f, 0.99f, 0.99f, 1};
    gl::lightfv(gl::LIGHT0, gl::AMBIENT, ambient);
    gl::lightfv(gl::LIGHT0, gl::DIFFUSE, diffuse);
    drawPart("eye", white, eyeShadow, 1);
    drawPart("face", white, skinShadow, 1);
    flushAfterStep(0);
    gl::disable(gl::TEXTURE_2D);
    gl::disable(gl::BLEND);

    // Mirrored legs below the floor opening (the reflection leaves out what
    // the stage will hide).
    reflectionPass = 1;
    drawPart("legs", skinLit, skinShadow, 0);
    reflectionPass = 0;
    flushAfterStep(1);

    // The stage, turned against the dancer.
    gl::pushMatrix();
    gl::rotatef(stageTurn, 0, 1, 0);
    drawStagePanels();
    gl::popMatrix();

    drawPart("body", skinLit, skinShadow, 0);
    flushAfterStep(2);
    drawPart("legs", skinLit, skinShadow, 0);
    flushAfterStep(3);

    drawPart("skirt", white, black, 0);
    reflectionPass = 1;
    drawPart("skirt", white, black, 0);
    reflectionPass = 0;
    flushAfterStep(4);

    // Clothes: the clothes texture, blended over the body.
    gl::enable(gl::TEXTURE_2D);
    gl::bindTexture(gl::TEXTURE_2D, textureName(clothesTexture));
    gl::enable(gl::BLEND);
    drawPart("clothes", white, black, 1);
    reflectionPass = 1;
    drawPart("clothes", white, black, 1);
    reflectionPass = 0;
    gl::disable(gl::BLEND);
    flushAfterStep(5);

    // Hair: the hair texture, blended, lit by light 0.
    const float hairAmbient[4] = {0.99f, 0.99f, 0.99f, 1};
    const float hairDiffuse[4] = {1, 1, 1, 1};
    gl::materialfv(gl::FRONT, gl::AMBIENT, hairAmbient);
    gl::materialfv(gl::FRONT, gl::DIFFUSE, hairDiffuse);
    gl::bindTexture(gl::TEXTURE_2D, textureName(hairTexture));
    gl::enable(gl::BLEND);
    gl::blendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    gl::enable(gl::LIGHTING);
    mesh.drawHair();

    gl::disable(gl::LIGHTING);
    gl::enable(gl::CULL_FACE);
}

}  // namespace qx
