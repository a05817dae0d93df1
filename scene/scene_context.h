// Everything of one running module that is not global: the dancer, its
// textures, and the music and camera state. One is created per start of a
// module and reached through currentScene.
#pragma once

#include <cstdint>

#include "assets/embedded.h"
#include "mesh/character_mesh.h"
#include "scene/texture_image.h"

namespace qx {

class SceneContext {
public:
    static constexpr int energyHistoryLength = 256;
    static constexpr int energyHistoryKept = 128;  // entries refreshed per frame
    static constexpr int spectrumRowCount = 16;
    static constexpr int tempoBinCount = 5;  // bins 5..9
    static constexpr int frameClockCount = 20;
    static constexpr int cameraSlotCount = 32;

    // Every field starts zero-filled; then tempoBin 8 and every camera slot
    // on preset 0 with weight 0.2.
    SceneContext();
    ~SceneContext();
    SceneContext(const SceneContext&) = delete;
    SceneContext& operator=(const SceneContext&) = delete;

    // ---- The dancer -------------------------------------------------------
    CharacterMesh mesh;

    // ---- Music and direction ----------------------------------------------
    float beatPosition{};  // the dance clock in beats
    // The dance clock as the frame driver carries it: exact to far below a
    // frame's step at every position, and the beatPosition it last left
    // (another value there has been written by someone else).
    double beatExact{};
    float beatHandedOut{};
    // The spectrum of the frame being run, when it has one (channel 0's
    // bytes, set by renderFrame for the frame); heard by the own tracker.
    const unsigned char* frameSpectrum{};
    int32_t danceMode{};   // 1 once the dance has started
    int32_t lastBeat{};    // integer beat seen by the previous move selection
    float energyHistory[energyHistoryLength]{};  // newest first
    int32_t keyframeScheduled{};  // the latest move selection scheduled one
    float spectrumRows[spectrumRowCount][tempoBinCount]{};  // newest row first
    float tempoBin{};  // smoothed strongest tempo bin
    float framesPerSecond{};
    int32_t frameClocks[frameClockCount]{};  // milliseconds, newest first; 0 is empty

    // ---- Textures -----------------------------------------------------------
    int32_t textureCount{};
    unsigned* textureNames{};  // textureCount texture object names, owned

    // ---- Camera -------------------------------------------------------------
    float cameraRing[cameraSlotCount][3]{};  // pitch, yaw, distance per slot
    float cameraWeights[cameraSlotCount]{};

    // ---- Texture images -----------------------------------------------------
    TextureImage faceImage;
    TextureImage hairImage;
    TextureImage clothesImage;

    // ---- Unscrambled copies of the embedded text blocks -------------------
    // The embedded data stays as stored, so that every start of a module
    // within one loading finds it intact.
    struct RecordCopy {
        char* text = nullptr;  // recordCount * 40 bytes, owned
        int32_t recordCount = 0;
    };
    RecordCopy characterText[2];
    RecordCopy ribbonText;

    // ---- Start-up (run by startScene) -------------------------------------
    // Loads, unscrambles and parses the assets, binds, subdivides and poses.
    void buildScene();
    // Texture coordinates of the face and of the clothes.
    void mapTextures();
    // The three mipmapped texture objects; deleteTextures runs once.
    void uploadTextures();
    void deleteTextures();
    // The name generated for the k-th uploaded image (0 face, 1 hair, 2
    // clothes); 0 while none is uploaded.
    unsigned textureName(int32_t k) const;

    // ---- Drawing ------------------------------------------------------------
    // All render passes of one frame; the buffers are cleared by the caller.
    void drawScene();
    // Where drawScene hands what it has drawn so far to the rasterising
    // (a glFlush), bit k after step k: 0 eyes and face, 1 the mirrored legs,
    // 2 the stage and body, 3 the legs, 4 the skirt and its reflection, 5 the
    // clothes and theirs (before the hair). By default the one before the
    // hair: the rasterisers draw the rest while the hair is set up. 0 gives
    // the passes alone; the benchmarks measure the placements (the picture
    // is the same).
    uint32_t flushAfterSteps = 1u << 5;
    // One named part of the dancer with its colour pair, lighting off.
    void drawPart(const char* name, const float lit[3], const float shadow[3], int32_t textured);
    void flushAfterStep(int step);
    // The pose of a single keyframe, held still (tools and previews):
    // grounded, deformed and shaded, without advancing the dance.
    void poseKeyframe(int32_t index);

    // One frame with one energy value: records it, then updateScene.
    void advanceFrame(float energy);
    // The per-frame update: music, camera, pose, mesh, tempo.
    void updateScene();

    // Frame timing and tempo: the first and the last step of every frame.
    void measureFrameRate();
    void estimateTempo();
    // The estimate alone: updates the rows and tempoBin and returns the part
    // of a beat that one frame represents, without advancing the clock.
    float updateTempoEstimate();

    // Chooses the move for a new integer beat and schedules it four beats
    // ahead; startDance primes the whole schedule before the first frame.
    void selectMove();
    void startDance();

    // Schedules a camera preset every 4000 ms and rebuilds the camera part
    // of the modelview matrix from the ring.
    void directCamera();
    // Both expect the base view below the top of the modelview stack.
    static void applyCamera(float pitch, float yaw, float distance);
    static void applyCameraAndLight(float pitch, float yaw, float lightPitch, float lightYaw, float distance);

    // Morph, skin, refine and shade the mesh for the pose of this frame.
    void deformMesh();

private:
    static void copyRecords(const assets::RecordBlock& stored, RecordCopy& copy);
    // Moves bones 0..23 by the skeleton's root offset.
    static void placeBonesOnStage();
};

}  // namespace qx
