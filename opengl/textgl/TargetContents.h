#pragma once

#include "opengl/text/ScratchVector.h"
#include "opengl/text/TexelRect.h"
#include "opengl/text/TextLayout.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <utility>

namespace nuv::talmo::opengl::textgl {

// What Text's offscreen texture and its text mesh hold, and from that what to clear before
// the next text and what part of the viewport the composite must cover. No GL call: Text
// makes the calls this decides.
//
// The texture is `width` x `height` texels of the last resize(). Layout x runs right to left
// in it and layout y bottom to top (Text's glyph pass mirrors both); layout y runs downwards
// on screen and window y upwards.
//
// Threading: one thread at a time.
class TargetContents {
public:
    using PlacedGlyph = text::TextLayout::PlacedGlyph;

    // A rectangle drawn since the last clear that takes more than 1 / this of the texture is
    // cleared with the rest of it, which is transparent already: llvmpipe clears a whole target
    // per tile for almost nothing but a scissored part by shading a quad, which costs more
    // than the whole once the part exceeds a few percent (1200 x 640 of 1280 x 720 texels:
    // 19.1 million instructions against 1.2 million).
    static constexpr std::int64_t partialClearMaxShare = 20;

    // What to clear before drawing after a composite.
    struct Clear {
        enum class Extent { nothing, box, whole };
        Extent extent = Extent::nothing;
        glm::ivec4 box{0};  // texture x, y, width, height when `extent` is box
    };

    // A new texture of `width` x `height` texels: its texels are cleared, nothing is drawn.
    void resize(int width, int height);

    // Whether the text mesh's buffers hold `layout`'s quads in `colour`.
    bool holdsUploaded(const text::TextLayout& layout, glm::vec4 colour) const {
        return uploadValid && colour == uploadedColour && layout.quads() == uploadedQuads.items();
    }
    // The text mesh's buffers now hold `layout`'s quads in `colour`: kept as the comparison
    // for the next string, taken from the layout without a copy.
    void recordUpload(text::TextLayout& layout, glm::vec4 colour);
    // The uploaded quads point at glyph records just dropped; new ones may reuse their addresses.
    void forgetUpload() { uploadValid = false; }

    // Whether the texture holds nothing but the uploaded quads, drawn once after a clear:
    // clearing and drawing them again would give the texture it has.
    bool holdsOnlyUpload() const { return onlyUpload; }
    // The clear before the first draw after a composite: nothing when nothing was drawn, the
    // drawn rectangle when it is a small share of the texture, else the whole texture.
    // Forgets the drawn rectangle.
    Clear takeClear();
    // Texels `covered` were drawn, straight after takeClear() when `fromClear`.
    void recordDraw(const text::TexelRect& covered, bool fromClear);
    // Whether anything was drawn since the last clear.
    bool drawnNothing() const { return drawnArea.empty(); }

    // The window-space box (x, y, width, height) of `viewport` that can show the texels drawn
    // since the last clear, the texture stretched over the viewport with linear filtering.
    glm::ivec4 overlayBox(glm::ivec4 viewport) const;
    // The pixels from `origin` on, `pixels` of them, that can show texels [first, last) of
    // `texels` spread over them; `fromEnd` counts the texels from the far end.
    static std::pair<int, int> pixelSpan(int first, int last, int texels, int origin, int pixels, bool fromEnd);

private:
    int width = 0;
    int height = 0;
    text::ScratchVector<PlacedGlyph> uploadedQuads;  // what the text mesh's buffers hold
    glm::vec4 uploadedColour{0.0f};
    bool uploadValid = false;  // false when uploadedQuads may name dropped glyphs
    bool onlyUpload = false;
    text::TexelRect drawnArea;  // texels drawn since the last clear
};

}  // namespace nuv::talmo::opengl::textgl
