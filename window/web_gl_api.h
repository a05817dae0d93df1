// What the WebGL backend of gl_api.h adds for the web platform adapter.
#pragma once

namespace qx::gl {

// The current WebGL context starts over as a new rendering context: OpenGL's
// initial state (matrices, lighting, material, enables, blending, texture
// names). A canvas keeps one WebGL context for the life of the page, so each
// rendering context the window creates reuses it through this.
void startContext();

}  // namespace qx::gl
