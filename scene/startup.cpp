// The start-up of a module's scene, run inside the window's creation with
// the new rendering context current. The order is fixed: the priming of the
// dance draws from the seed taken at the start of the build, and everything
// the first frame reads (bone matrices, morph weights, eye offsets, texture
// coordinates) is valid before it.
#include <cstdio>
#include <cstring>

#include "assets/embedded.h"
#include "mesh/character_mesh.h"
#include "hair/ribbon_set.h"
#include "mesh/text_records.h"
#include "scene/scene.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "window/gl_api.h"
#include "window/system.h"

namespace qx {

namespace {

void seedFromTimeOfDay() { systemSeedRandom(static_cast<unsigned>(systemTimeOfDay())); }

}  // namespace

void SceneContext::copyRecords(const assets::RecordBlock& stored, RecordCopy& copy) {
    copy.recordCount = stored.recordCount > 0 ? stored.recordCount : 0;
    const size_t bytes = static_cast<size_t>(copy.recordCount) * 40;
    copy.text = new char[bytes + 1]();
    if (bytes) std::memcpy(copy.text, stored.data, bytes);
}

void SceneContext::buildScene() {
    seedFromTimeOfDay();

    // The embedded blocks stay as stored; the scene parses unscrambled copies.
    copyRecords(assets::characterBlock(0), characterText[0]);
    copyRecords(assets::characterBlock(1), characterText[1]);
    copyRecords(assets::ribbonBlock(), ribbonText);
    unscrambleRecords(characterText[0].text, characterText[0].recordCount);
    unscrambleRecords(characterText[1].text, characterText[1].recordCount);
    unscrambleRecords(ribbonText.text, ribbonText.recordCount);

    const int32_t firstBlockVertices = mesh.parseMeshBlock(characterText[0].text, characterText[0].recordCount, 0);
    mesh.parseMeshBlock(characterText[1].text, characterText[1].recordCount, firstBlockVertices);
    mesh.loadMorphVectors(assets::morphVectorTable(), assets::morphVectorFloatCount());
    mesh.ribbonSet->loadRibbons(ribbonText.text, ribbonText.recordCount);

    mainSkeleton.resetPose();
    mainSkeleton.loadLibrary(assets::keyframeLibrary(), assets::keyframeLibraryBytes());

    const assets::StoredImage clothes = assets::image(0);
    const assets::StoredImage face = assets::image(1);
    const assets::StoredImage hair = assets::image(2);
    clothesImage.loadEmbedded(clothes.words, clothes.side);
    faceImage.loadEmbedded(face.words, face.side);
    hairImage.loadEmbedded(hair.words, hair.side);
    hairImage.shapeAlpha();
    hairImage.scaleColours(2.5f);

    mainSkeleton.bindVertices(mesh.vertexStore);

    switch (levelOfDetail) {
        case 1: mesh.subdivideMesh(-3); break;
        case 2: mesh.subdivideMesh(-2); break;
        case 3: mesh.subdivideMesh(0); break;
        case 4: mesh.subdivideMesh(0); mesh.subdivideMesh(-1); break;
        case 5: mesh.subdivideMesh(0); mesh.subdivideMesh(-2); break;
        default: break;
    }

    beatPosition = 100.0f;
    danceMode = 0;
    mainSkeleton.applyKeyframe();
    std::printf("done");
}

void SceneContext::mapTextures() {
    // Face: cylindrical round the vertical axis; v from the projected height.
    Matrix4 face;
    face.scale(1570, 1570, -1570);
    face.translate(512, 512, 0);
    face.translate(54, -1181, 0);
    mesh.generateTexCoords(face, "face");

    // Clothes: planar from the front.
    Matrix4 clothes;
    clothes.scale(500, 500, -1570);
    clothes.translate(512, 512, 0);
    clothes.translate(-22.5f, -289.5f, 0);
    mesh.generateTexCoords(clothes, "clothes");
}

void startScene() {
    releaseScene();
    systemSeedForNewScene();
    SceneContext* scene = new SceneContext();
    currentScene = scene;
    scene->buildScene();
    scene->mapTextures();

    gl::clearColor(0, 0, 0, 1);
    gl::enable(gl::DEPTH_TEST);
    gl::cullFace(gl::FRONT);
    gl::enable(gl::CULL_FACE);
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);

    scene->uploadTextures();
    scene->startDance();
    scene->drawScene();  // into the back buffer; never shown
    seedFromTimeOfDay();
}

}  // namespace qx
