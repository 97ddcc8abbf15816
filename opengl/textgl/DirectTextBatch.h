#pragma once

#include "opengl/CapacityTrim.h"
#include "opengl/gl/GlOwner.h"
#include "opengl/text/ScratchVector.h"
#include "opengl/text/TextLayout.h"
#include "opengl/textgl/DirectColourGlyphShader.h"
#include "opengl/textgl/DirectTextShader.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuv::talmo::opengl::textgl {

// The glyphs that direct text keeps from drawText() to render(), and their drawing.
//
// On a rasteriser that runs on the CPU the per-triangle setup and binning are most of the
// cost of small glyphs, so glyphs take as few triangles as they can: two neighbours of one
// page (in text order) that do not overlap, and whose bounding rectangle is not much larger
// than the two together, share one triangle; any other glyph has one of its own. The
// triangle is a right triangle whose legs run along the top and left edges of the bounding
// rectangle (an eighth of a unit outside them, so that centres on those edges are never the
// rasteriser's to drop), each twice as long, so that its hypotenuse passes through the
// rectangle's far corner and the triangle covers the whole rectangle. The fragment shader keeps only the
// fragments inside one of the glyphs' rectangles and reads that glyph's texel
// (DirectTextShader), which gives the fragments and colours one quad per glyph would give.
//
// The three vertices are 64 bytes each (position, both rectangles, the texel offsets, the
// premultiplied colour in 16 bits a channel), written straight from the layout into one
// reused array and uploaded into one GL buffer when render() first needs them; no index
// buffer is needed. The colour stays a vertex input: as a uniform, llvmpipe's raster threads
// took measurably longer over the same fragments.
//
// In steady state (about the same number of glyphs each frame) add(), clear() and draw()
// allocate nothing, make no GL object and give the buffer new storage only when it must grow,
// or when storage far larger than the recent frames need is given back (CapacityTrim).
//
// Ownership: the vertex array and the buffer belong to the context current at the first
// draw(); the destructor deletes them only while that context is current again, and otherwise
// leaves them alone with one line. The batch builds its shaders when it first needs each.
//
// Threading: only the thread whose GL context is current may use it.
class DirectTextBatch {
public:
    struct Vertex {
        float x, y;               // layout units
        float first[4];           // the first glyph's rectangle: left, top, right, bottom
        float second[4];          // the second glyph's; empty when the triangle has one glyph
        float texelOffsets[4];    // a position plus these is the texel: first glyph xy, second zw
        std::uint16_t rgba[4];    // premultiplied colour, 0 to 65535
    };
    static_assert(sizeof(Vertex) == 64, "a direct text vertex is 64 bytes");
    static constexpr std::uint32_t verticesPerTriangle = 3;
    // Two glyphs share a triangle only while their bounding rectangle is at most this many
    // times their own area: beyond it the fragments the shader drops cost the raster threads
    // more than the triangle saves the calling thread (measured on llvmpipe with a paragraph
    // of text: 1.5 pairs about nine glyphs in ten).
    static constexpr float pairedAreaLimit = 1.5f;

    DirectTextBatch() = default;
    ~DirectTextBatch();

    DirectTextBatch(const DirectTextBatch&) = delete;
    DirectTextBatch& operator=(const DirectTextBatch&) = delete;

    // Appends `quads`, grouped into `pages` as TextLayout::arrangeQuads() leaves them, in
    // `premultiplied` colour.
    void add(const std::vector<text::TextLayout::PlacedGlyph>& quads,
             const std::vector<text::TextLayout::PageRange>& pages, glm::vec4 premultiplied);
    // Forgets every glyph; the storage stays for the next ones.
    void clear();
    bool empty() const { return ranges.empty(); }
    std::size_t triangleCount() const { return triangles; }

    // Draws the glyphs into the bound framebuffer in the order they were added, each page's
    // run with its atlas bound to unit 0 (the active unit), through `model`, `view` and
    // `projection`. `unitPixels`: one layout unit is one pixel of the framebuffer, so that
    // glyphs placed at whole units can be drawn without filtering (DirectTextShader).
    // Leaves no program or vertex array bound, and the caller's array buffer. The blend,
    // depth and rasteriser state are the caller's.
    void draw(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projection, bool unitPixels);

    // The buffer's name (0 until the first draw()) and storage.
    GLuint vertexBufferId() const { return vertexBuffer; }
    std::size_t vertexBufferBytes() const { return vertexStorageBytes; }

private:
    struct Range {
        std::uint32_t page;
        std::uint32_t firstTriangle;
        std::uint32_t triangles;
        text::PageKind kind;
        bool wholeUnits;  // every glyph's top-left lies at whole layout units
    };

    // Appends the triangles of `count` quads from `quad` on, in `premultiplied` colour;
    // returns whether every glyph lies at whole layout units.
    bool appendTriangles(const text::TextLayout::PlacedGlyph* quad, std::size_t count, glm::vec4 premultiplied);
    void createObjects();
    void upload();
    void drawRange(const Range& range, const glm::mat4& layoutToClip, bool unitPixels);
    DirectTextShader& shaderFor(const Range& range, bool unitPixels);

    // Grows only: written element by element, never value-initialised again.
    std::vector<Vertex> vertices;
    std::size_t triangles = 0;
    std::vector<Range> ranges;  // a handful
    bool uploaded = false;
    CapacityTrim arrayTrim;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    std::size_t vertexStorageBytes = 0;
    CapacityTrim bufferTrim;
    gl::GlOwner owner;
    // Each built when first needed.
    std::shared_ptr<DirectTextShader> filteredShader;
    std::shared_ptr<DirectTextShader> wholeTexelShader;
    std::shared_ptr<DirectColourGlyphShader> colourShader;
};

inline void DirectTextBatch::add(const std::vector<text::TextLayout::PlacedGlyph>& quads,
                                 const std::vector<text::TextLayout::PageRange>& pages, glm::vec4 premultiplied) {
    // The layout counts indices of quads.
    constexpr std::uint32_t perQuad = text::TextLayout::indicesPerQuad;
    for (const text::TextLayout::PageRange& page : pages) {
        if (page.indexCount == 0) continue;
        const auto firstTriangle = static_cast<std::uint32_t>(triangles);
        const bool wholeUnits =
            appendTriangles(quads.data() + page.firstIndex / perQuad, page.indexCount / perQuad, premultiplied);
        ranges.push_back({page.page, firstTriangle, static_cast<std::uint32_t>(triangles) - firstTriangle,
                          page.kind, wholeUnits});
    }
    uploaded = false;
}

}  // namespace nuv::talmo::opengl::textgl
