#pragma once

#include "opengl/Mesh.h"
#include "opengl/Shader.h"
#include "opengl/text/GlyphPage.h"
#include "opengl/text/TextLayout.h"
#include "opengl/textgl/ColourGlyphShader.h"
#include "opengl/textgl/GlyphAtlas.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace nuv::talmo::opengl::textgl {

// The GL side of the glyph cache's colour pages (text::PageKind::colour): one RGBA atlas per
// page, and the pass that draws their glyphs in their own colours through the colour glyph
// shader, which is built with the first page. A further page family (signed distances, say)
// would be a class like this one beside it.
//
// Threading: only the thread whose GL context is current may use it.
class ColourGlyphPages {
public:
    // Creates the atlas of the page the cache opens as `index` of `pixelSize` (the pages of a
    // size are opened in order); returns its texture name, the page's name.
    std::uint32_t create(unsigned pixelSize, std::size_t index);
    // Brings the page's atlas up to the page.
    void upload(const text::GlyphPage& page);
    // Deletes every atlas (after the cache forgot its pages).
    void clear();

    // Draws `page`'s range of `mesh` with the page's atlas, through `projection` and `view`,
    // then gives the mesh `meshShader` back.
    void draw(Mesh& mesh, const text::TextLayout::PageRange& page, const glm::mat4& projection,
              const glm::mat4& view, const std::shared_ptr<Shader>& meshShader);

    // The atlases of every pixel size, oldest first.
    const std::map<unsigned, std::vector<GlyphAtlas>>& atlases() const { return sizeAtlases; }

private:
    std::map<unsigned, std::vector<GlyphAtlas>> sizeAtlases;
    std::shared_ptr<ColourGlyphShader> shader;
};

}  // namespace nuv::talmo::opengl::textgl
