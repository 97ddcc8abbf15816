#pragma once

#include "opengl/Mesh.h"
#include "opengl/text/TextLayout.h"

#include <glm/glm.hpp>

#include <vector>

namespace nuv::talmo::opengl::textgl {

// Fills `mesh` with one quad per glyph of `quads` (four vertices, two triangles, in layout
// units with the glyph's atlas rectangle as uv) in `colour`, straight alpha, which the quads
// carry premultiplied; uploads it, keeping no CPU-side copy, and makes its vertex array for
// context 0 when the buffers got new names.
void fillGlyphMesh(Mesh& mesh, const std::vector<text::TextLayout::PlacedGlyph>& quads, glm::vec4 colour);

}  // namespace nuv::talmo::opengl::textgl
