#include "direction/camera_director.h"

#include <cmath>
#include <cstdio>

#include "assets/embedded.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "skeleton/skeleton.h"
#include "window/gl_api.h"
#include "window/system.h"

namespace qx {

double cameraStartClock = 0.0;
double cameraPreviousClock = 0.0;

namespace {

constexpr double periodsPerMs = 0.00025;  // one camera period is 4000 ms
constexpr int32_t scheduleLead = 4;
constexpr int32_t presetCount = 10;
constexpr float slotWeight = 0.2f;
constexpr double degreesToRadians = 0.01745327777777778;  // 3.14159 / 180
constexpr double distanceScale = 0.1;

// Beyond this many periods (36 hours) a float time no longer tells the
// frames apart (it steps by 16 ms and more); the ring is then sampled at the
// same time less a whole number of turns of the ring, which samples it alike.
constexpr double longestPlainPeriods = 32768.0;
constexpr double ringTurn = 32.0;
constexpr double reducedBase = 64.0;  // the reduced time lies in 64 .. 96

// The time since the start in camera periods, as the ring is sampled at it,
// and its whole periods. While the time is short enough for a float, this is
// the float of the periods and its truncation.
struct CameraTime {
    float sampled;
    int64_t period;
};

CameraTime periodsSince(double clock) {
    const double periods = (clock - cameraStartClock) * periodsPerMs;
    if (periods < longestPlainPeriods) {
        const float sampled = static_cast<float>(periods);
        return {sampled, static_cast<int64_t>(sampled)};
    }
    const double whole = std::floor(periods);
    const double turns = std::floor(whole / ringTurn) * ringTurn;
    return {static_cast<float>(periods - turns + reducedBase), static_cast<int64_t>(whole)};
}

}  // namespace

void SceneContext::directCamera() {
    if (cameraStartClock == 0.0) cameraStartClock = static_cast<double>(systemElapsedMs());
    if (cameraPreviousClock == 0.0) cameraPreviousClock = cameraStartClock;

    const double now = static_cast<double>(systemElapsedMs());
    const CameraTime time = periodsSince(now);
    const float s = time.sampled;
    const int64_t period = time.period;
    // The previous period is measured the same way as the current one, so
    // that the two agree on where a period boundary lies.
    const int64_t previousPeriod = periodsSince(cameraPreviousClock).period;

    // One preset per call, however many periods have passed.
    if (period != previousPeriod) {
        std::printf("moving camera\n");
        const int32_t p = systemRandom() % presetCount;
        const int32_t slot =
            static_cast<int32_t>((((period + scheduleLead) % cameraSlotCount) + cameraSlotCount) % cameraSlotCount);
        const float* preset = assets::cameraPresets() + 4 * p;
        for (int c = 0; c < 3; ++c) cameraRing[slot][c] = preset[c];
        cameraWeights[slot] = slotWeight;
    }

    float view[3];
    float t = s;  // a move by the node guard carries over to the next component
    for (int c = 0; c < 3; ++c) {
        float values[cameraSlotCount];
        for (int j = 0; j < cameraSlotCount; ++j) values[j] = cameraRing[j][c];
        view[c] = sampleRing(values, cameraWeights, t);
    }
    applyCamera(view[0], view[1], view[2]);
    cameraPreviousClock = now;
}

void SceneContext::applyCamera(float pitch, float yaw, float distance) {
    // A fresh copy of the base view on top of the stack.
    gl::popMatrix();
    gl::pushMatrix();
    gl::translatef(0.0f, 0.0f, static_cast<float>(distance * distanceScale));
    gl::rotatef(pitch, 1.0f, 0.0f, 0.0f);
    gl::rotatef(yaw, 0.0f, 1.0f, 0.0f);
    gl::translatef(0.0f, -0.4f, 0.0f);
    gl::translatef(0.0f, -1.3f, 0.0f);
    gl::scalef(2.0f, 2.0f, 2.0f);
}

void SceneContext::applyCameraAndLight(float pitch, float yaw, float lightPitch, float lightYaw, float distance) {
    gl::popMatrix();
    gl::pushMatrix();
    gl::translatef(0.0f, 0.0f, static_cast<float>(distance * distanceScale));
    gl::rotatef(pitch, 1.0f, 0.0f, 0.0f);
    gl::rotatef(yaw, 0.0f, 1.0f, 0.0f);
    gl::disable(gl::LIGHTING);
    gl::shadeModel(gl::SMOOTH);

    gl::pushMatrix();
    gl::rotatef(lightPitch, 1.0f, 0.0f, 0.0f);
    gl::rotatef(lightYaw, 0.0f, 1.0f, 0.0f);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    // w = 0: a directional light. The body is shaded on the processor from
    // one direction for every point; a light at infinity gives the hair the
    // same kind of light, with no dependence on how far the head is from a
    // light position.
    const float position[4] = {0.0f, 0.0f, -5.0f, 0.0f};
    gl::lightfv(gl::LIGHT0, gl::AMBIENT, ambient);
    gl::lightfv(gl::LIGHT0, gl::DIFFUSE, diffuse);
    gl::lightfv(gl::LIGHT0, gl::POSITION, position);
    gl::enable(gl::LIGHT0);
    gl::popMatrix();

    const double p = lightPitch * degreesToRadians;
    const double y = lightYaw * degreesToRadians;
    lightDirection = Vector3{static_cast<float>(std::sin(p) * std::sin(y)), static_cast<float>(std::cos(p)),
                             static_cast<float>(std::sin(p) * std::cos(y))};
}

}  // namespace qx
