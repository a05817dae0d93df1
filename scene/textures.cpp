// Upload and deletion of the three texture objects. The render passes bind
// them by the names generated here (face, hair, clothes in this order),
// whatever names the rendering context hands out.
#include "scene/scene_context.h"
#include "scene/shared_globals.h"
#include "window/gl_api.h"

namespace qx {

void SceneContext::uploadTextures() {
    textureCount = 3;
    textureNames = new unsigned[3]();
    gl::genTextures(3, textureNames);
    TextureImage* images[3] = {&faceImage, &hairImage, &clothesImage};
    const unsigned minFilters[3] = {gl::LINEAR_MIPMAP_LINEAR, gl::LINEAR_MIPMAP_LINEAR, gl::LINEAR};
    for (int k = 0; k < 3; ++k) {
        const TextureImage& image = *images[k];
        gl::pixelStorei(gl::UNPACK_ALIGNMENT, 1);
        gl::bindTexture(gl::TEXTURE_2D, textureNames[k]);
        if (image.pixels) {
            gl::build2DMipmaps(gl::TEXTURE_2D, gl::RGBA8, image.width, image.height, gl::RGBA, gl::UNSIGNED_BYTE,
                               image.pixels);
        }
        // The lowest level of detail keeps the library's default filtering.
        if (levelOfDetail != 1) {
            gl::texParameterf(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, float(gl::CLAMP));
            gl::texParameterf(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, float(gl::CLAMP));
            gl::texParameterf(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, float(gl::LINEAR));
            gl::texParameterf(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, float(minFilters[k]));
        }
        if (k >= 1) gl::texEnvf(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, float(gl::MODULATE));
    }
}

void SceneContext::deleteTextures() {
    // Reached from both the host's quit and the window's destruction: only the
    // first call finds names to delete.
    if (!textureNames) return;
    gl::deleteTextures(textureCount, textureNames);
    delete[] textureNames;
    textureNames = nullptr;
    textureCount = 0;
}

}  // namespace qx
