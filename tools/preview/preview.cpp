// Renders the dancer offscreen to PNG files for looking at the content:
//   preview [--lod N] [--keyframe K] [--camera P] [--size WxH] -o out.png
//   preview --sheet [--lod N] [--camera P] -o sheet.png   (every choreographed pose)
//   preview --uv face|clothes [--lod N] -o uv.png          (texture with the mesh's coordinates)
//   preview --check-cracks [--lod N] [--size WxH]          (every pose and its mirror image from every
//                                                           camera: no crack in the skirt; status 1 if any)
// The start-up, posing and render passes are the plug-in's own.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "mesh/character_mesh.h"
#include "scene/scene.h"
#include "skirt_cracks.h"
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "support/quiet_stdout.h"
#include "support/sdl_offscreen.h"
#include "window/gl_api.h"
#include "window/system.h"
#include "window/vis_window.h"

using namespace qx;

namespace {

// What the command line asks for. An empty uv means that mode is off, and the 450 by 450 default
// doubles as the sign that no size was given when main sets up a sheet.
struct Options {
    int lod = 3;
    int keyframe = 0;
    int camera = 0;
    int width = 450, height = 450;
    bool sheet = false;
    bool checkCracks = false;
    std::string uv;
    std::string output;
};

// Returns the exit status for a bad command line, so main can print the help and leave in one
// statement.
int usage() {
    std::fprintf(stderr,
                 "usage: preview [--lod 1..5] [--keyframe 0..399] [--camera 0..9] [--size WxH] -o out.png\n"
                 "       preview --sheet [--lod N] [--camera P] [--size WxH] -o sheet.png\n"
                 "       preview --uv face|clothes [--lod N] -o uv.png\n"
                 "       preview --check-cracks [--lod N] [--size WxH]\n");
    return 2;
}

// Fills the options in the order given, a later one replacing an earlier, and checks the ranges
// once at the end. On false some fields may already be changed, so the caller must not go on with
// them.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument by moving i on. At the end of the line it gives nullptr, the
        // option's branch then fails, and the chain falls through to the final else, which refuses
        // the command line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--sheet") {
            o.sheet = true;
        } else if (a == "--check-cracks") {
            o.checkCracks = true;
        } else if (a == "--lod" && (v = value())) {
            o.lod = std::atoi(v);
        } else if (a == "--keyframe" && (v = value())) {
            o.keyframe = std::atoi(v);
        } else if (a == "--camera" && (v = value())) {
            o.camera = std::atoi(v);
        } else if (a == "--uv" && (v = value())) {
            o.uv = v;
        } else if (a == "--size" && (v = value())) {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2) return false;
        } else if (a == "-o" && (v = value())) {
            o.output = v;
        } else {
            return false;
        }
    }
    // Only the crack check may go without an output name, since it prints its findings instead of
    // writing a picture. Keyframes run to 399 because the mirror image of row k is k + 200.
    return (!o.output.empty() || o.checkCracks) && o.lod >= 1 && o.lod <= 5 && o.camera >= 0 && o.camera <= 9 && o.keyframe >= 0 &&
           o.keyframe < 400 && o.width > 0 && o.height > 0;
}

// Prints the reason when there is no context and leaves the exit status to the caller.
bool ready(const qx::test::OffscreenContext& context) {
    if (!context.ok()) std::fprintf(stderr, "preview: no offscreen context: %s\n", context.error().c_str());
    return context.ok();
}

// Starts the scene with the clock hook fixed at 1, so whatever asks it for the time gets the same
// answer in every run. Callers create the offscreen context beforehand and call releaseScene once
// they have their pixels.
void startFixed(int lod, int width, int height) {
    SystemHooks hooks;
    hooks.timeOfDay = [] { return int64_t(1); };
    setSystemHooks(&hooks);
    levelOfDetail = lod;
    // Stays in force to the end of the function, so it spans both startScene and resizeViewport.
    qx::test::QuietStdout quiet;
    startScene();
    resizeViewport(width, height);
}

// Poses, draws and reads back one picture. It can be called repeatedly after a single startFixed,
// as the sheet and the crack check do, and the returned pixels remain usable after the scene is
// released.
std::vector<unsigned char> drawPose(const qx::test::OffscreenContext& context, int keyframe, int camera) {
    {
        // The inner block ends this before drawing, so it is gone by the time checkCracks prints a
        // finding between two pictures.
        qx::test::QuietStdout quiet;
        currentScene->poseKeyframe(keyframe);
    }
    // Presets lie four floats apart and the first three are passed on: camera 2 uses floats 8, 9
    // and 10.
    const float* preset = assets::cameraPresets() + 4 * camera;
    SceneContext::applyCamera(preset[0], preset[1], preset[2]);
    // Successive poses share one context, so depth left from the last picture would hide parts of
    // this one.
    gl::clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    currentScene->drawScene();
    gl::flush();
    return context.readFrame();
}

// The texture under the mesh's texture coordinates of one part, drawn in
// software: every leaf triangle of that part's groups as an outline.
int uvView(const Options& o) {
    // The context serves the start-up only. The output is drawn in memory and takes its size from
    // the texture.
    qx::test::OffscreenContext context(64, 64);
    if (!ready(context)) return 1;
    startFixed(o.lod, 64, 64);
    // Anything but "face" selects the clothes here; main has already refused other names.
    const TextureImage& image = o.uv == "face" ? currentScene->faceImage : currentScene->clothesImage;
    if (!image.pixels) {
        std::fprintf(stderr, "preview: no %s texture in the embedded data\n", o.uv.c_str());
        return 1;
    }
    const int scale = 3;
    const int w = image.width * scale, h = image.height * scale;
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The integer divisions repeat each texel as a block of 3 by 3 pixels: x = 7 reads
            // texel column 2.
            const unsigned char* p = image.pixels + 4 * ((y / scale) * image.width + x / scale);
            unsigned char* q = &out[(static_cast<size_t>(y) * w + x) * 4];
            // Show the texture over grey so that transparent parts read.
            const int a = p[3];
            // Alpha 0 gives plain grey 96 and alpha 255 the texel itself; a channel of 200 at
            // alpha 128 becomes 148.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>((p[c] * a + 96 * (255 - a)) / 255);
            q[3] = 255;
        }
    // Coordinates outside the texture are dropped rather than wrapped, so a u of exactly 1 is not
    // drawn.
    auto plot = [&](float u, float v, const unsigned char colour[3]) {
        const int x = static_cast<int>(u * w), y = static_cast<int>(v * h);
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* q = &out[(static_cast<size_t>(y) * w + x) * 4];
        for (int c = 0; c < 3; ++c) q[c] = colour[c];
    };
    auto line = [&](const float* a, const float* b, const unsigned char colour[3]) {
        // One step more than the whole pixels along the longer axis, so steps stay under a pixel
        // and leave no gaps. It is also at least 1, which keeps the division below valid when both
        // ends coincide.
        const int steps = 1 + static_cast<int>(std::fmax(std::fabs(a[0] - b[0]) * w, std::fabs(a[1] - b[1]) * h));
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / steps;
            plot(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, colour);
        }
    };
    const unsigned char faceColour[3] = {255, 255, 0};
    const unsigned char eyeColour[3] = {0, 255, 255};
    const unsigned char eyeShifted[3] = {255, 0, 255};
    CharacterMesh& mesh = currentScene->mesh;
    // Groups are chosen by the first letter of their name. The face picture also takes those
    // starting with 'e', drawn in their own colour.
    const char letter = o.uv == "face" ? 'f' : 'c';
    for (int g = 0; g < mesh.groupCount; ++g) {
        const char first = mesh.groupNames[g][0];
        const bool eye = letter == 'f' && first == 'e';
        if (first != letter && !eye) continue;
        for (int f = mesh.groupBegin(g); f < mesh.groupEnd(g); ++f) {
            // Walks the subdivision tree with an explicit stack: an inner triangle is replaced by
            // its four children and only leaves are drawn. The pointers belong to the mesh, so
            // this must finish before releaseScene.
            std::vector<const SubdivTriangle*> stack{&mesh.faces[f]};
            while (!stack.empty()) {
                const SubdivTriangle* t = stack.back();
                stack.pop_back();
                if (!t->isLeaf) {
                    stack.push_back(t->child1);
                    stack.push_back(t->child0);
                    stack.push_back(t->child2);
                    stack.push_back(t->childCentre);
                    continue;
                }
                const float* uv[3] = {t->corner0->texCoord, t->corner1->texCoord, t->corner2->texCoord};
                const unsigned char* colour = eye ? eyeColour : faceColour;
                for (int k = 0; k < 3; ++k) line(uv[k], uv[(k + 1) % 3], colour);
                if (eye) {
                    // Where the eye samples with the neutral offsets of its keyframe.
                    const float* e = eyeOffsets;
                    // The first pair of eyeOffsets is applied to all the eye groups, and the
                    // outline is drawn in a second colour so that both positions can be compared.
                    float shifted[3][2];
                    for (int k = 0; k < 3; ++k) {
                        shifted[k][0] = uv[k][0] + e[0];
                        shifted[k][1] = uv[k][1] + e[1];
                    }
                    for (int k = 0; k < 3; ++k) line(shifted[k], shifted[(k + 1) % 3], eyeShifted);
                }
            }
        }
    }
    // Released while the context still exists, since that goes only when the function returns.
    releaseScene();
    return qx::test::writePng(o.output, out.data(), w, h) ? 0 : 1;
}

int render(const Options& o) {
    qx::test::OffscreenContext context(o.width, o.height);
    if (!ready(context)) return 1;
    startFixed(o.lod, o.width, o.height);
    std::vector<unsigned char> frame = drawPose(context, o.keyframe, o.camera);
    releaseScene();
    return qx::test::writePng(o.output, frame.data(), o.width, o.height) ? 0 : 1;
}

// Rows 0..10, 20..30 and 40..50: calm, lively and energetic, one row each.
int sheet(const Options& o) {
    const int cellW = o.width, cellH = o.height;
    // One row for each band of 20 keyframes, showing its first 11. The context is the size of one
    // cell, and the cells are assembled in memory.
    const int columns = 11, rows = 3;
    qx::test::OffscreenContext context(cellW, cellH);
    if (!ready(context)) return 1;
    startFixed(o.lod, cellW, cellH);
    const int sheetW = cellW * columns, sheetH = cellH * rows;
    std::vector<unsigned char> out(static_cast<size_t>(sheetW) * sheetH * 4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Row 2, column 3 shows keyframe 43. The --keyframe option plays no part in this mode.
            const std::vector<unsigned char> frame = drawPose(context, r * 20 + c, o.camera);
            // Copies line by line because a sheet line is 11 cells wide. With 200-pixel cells, the
            // cell at row 1, column 2 starts at pixel 200 * 2200 + 400 = 440400.
            for (int y = 0; y < cellH; ++y)
                std::memcpy(&out[(static_cast<size_t>(r * cellH + y) * sheetW + c * cellW) * 4],
                            &frame[static_cast<size_t>(y) * cellW * 4], static_cast<size_t>(cellW) * 4);
        }
    releaseScene();
    return qx::test::writePng(o.output, out.data(), sheetW, sheetH) ? 0 : 1;
}

// Every choreographed row and its mirror image, from every camera preset:
// no dark pixels enclosed by the skirt's white (the background or a
// black-shaded side showing through a crack). Lists what it finds.
int checkCracks(const Options& o) {
    qx::test::OffscreenContext context(o.width, o.height);
    // Status 2 keeps a failed start apart from 1, which means that cracks were found.
    if (!ready(context)) return 2;
    startFixed(o.lod, o.width, o.height);
    int pictures = 0, cracked = 0;
    // Three bands of 11 rows, each with its mirror image and ten cameras, make 660 pictures from
    // one scene start.
    for (int band = 0; band < 3; ++band)
        for (int row = band * 20; row <= band * 20 + 10; ++row)
            for (int keyframe : {row, row + 200})
                for (int camera = 0; camera < 10; ++camera) {
                    const std::vector<unsigned char> frame = drawPose(context, keyframe, camera);
                    const std::vector<tool::SkirtCrack> cracks = tool::findSkirtCracks(frame.data(), o.width, o.height);
                    ++pictures;
                    // Pictures without a finding print nothing; they count only in the total of
                    // the summary line.
                    if (cracks.empty()) continue;
                    ++cracked;
                    int pixels = 0;
                    for (const tool::SkirtCrack& c : cracks) pixels += c.pixels;
                    std::printf("keyframe %d, camera %d: %d cracks in the skirt, %d pixels\n", keyframe, camera,
                                static_cast<int>(cracks.size()), pixels);
                }
    releaseScene();
    std::printf("level of detail %d: %d of %d pictures with cracks in the skirt\n", o.lod, cracked, pictures);
    return cracked == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    if (o.sheet && !o.uv.empty()) return usage();
    // Tested before the other modes because it needs no output name, and refused in combination
    // with either of them.
    if (o.checkCracks) return o.sheet || !o.uv.empty() ? usage() : checkCracks(o);
    if (!o.uv.empty()) {
        // parse accepts any word after --uv, so the name is checked here before uvView relies on
        // it.
        if (o.uv != "face" && o.uv != "clothes") return usage();
        return uvView(o);
    }
    if (o.sheet) {
        // A sheet of default-sized cells would be 4950 pixels wide, so they shrink to 200, giving
        // 2200 by 600. Typing --size 450x450 has the same effect, as it cannot be told from the
        // default.
        if (o.width == 450 && o.height == 450) o.width = o.height = 200;
        return sheet(o);
    }
    return render(o);
}
