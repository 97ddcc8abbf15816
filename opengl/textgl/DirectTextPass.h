#pragma once

#include "opengl/text/TextLayout.h"
#include "opengl/textgl/DirectTextBatch.h"

#include <glm/glm.hpp>

namespace nuv::talmo::opengl::textgl {

// Text's direct mode: the glyphs laid out since the render() before, kept in a
// DirectTextBatch and drawn straight into the bound framebuffer over the current viewport,
// with the picture and GL state the offscreen texture's composite gives (premultiplied
// "over", no depth test, the caller's scissor).
//
// Sizes are those of the last resize(): a width x height layout area whose (0, 0) lies at the
// top-left of the viewport.
//
// Threading: only the thread whose GL context is current may use it.
class DirectTextPass {
public:
    // Takes the layout area's size and forgets the kept glyphs; writes "Text viewport not
    // usable: <w> x <h>" and returns false for an empty or negative size, which draws nothing.
    bool resize(int width, int height);
    // No size: nothing is drawn until the next resize().
    void unsize() { sized = false; }
    bool isSized() const { return sized; }

    // Arranges the layout's quads for the layout area and adds them in `colour` (straight
    // alpha) to the kept ones, forgetting those first when `newPicture`. Keeps nothing and
    // returns false without a usable size.
    bool keep(text::TextLayout& layout, glm::vec4 colour, bool newPicture);
    // Forgets the kept glyphs (the pages they name may be gone).
    void forget() { batch.clear(); }
    // Draws the kept glyphs, placed by `model` and `view` as the glyph pass places the text
    // mesh. With nothing kept the blend state ends as it does after a draw.
    void render(const glm::mat4& model, const glm::mat4& view);

    // Layout units run right and down: the glyph pass's view and model matrix with x and y
    // turned back.
    const glm::mat4& projection() const { return layoutProjection; }

private:
    // Whether one layout unit is one pixel of the current viewport.
    bool drawsUnitPixels() const;

    // The quads kept since the render() before, in the order of the drawText() calls.
    DirectTextBatch batch;
    glm::mat4 layoutProjection{1.0f};
    int width = 0;
    int height = 0;
    bool sized = false;  // the last resize() size can be drawn into
};

}  // namespace nuv::talmo::opengl::textgl
