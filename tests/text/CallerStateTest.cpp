// The overlay against the caller's GL state and colours with alpha.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <functional>
#include <string>

namespace {

using quillbeck::test::colorNear;
using quillbeck::test::D2CodingTest;
using quillbeck::test::d2codingPath;
using quillbeck::test::glyphOnScreen;
using quillbeck::test::readPixels;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;

constexpr int height = 720;

// A state a caller may leave on, how to put it back to GL's default, and whether it is on.
struct CallerState {
    const char* name;
    std::function<void()> set;
    std::function<void()> reset;
    std::function<bool()> isSet;
};

GLint polygonModeNow() {
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    return mode[0];
}

GLboolean redMaskNow() {
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    return mask[0];
}

GLboolean depthMaskNow() {
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask;
}

const CallerState callerStates[] = {
    {"GL_LINE polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
     [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }, [] { return polygonModeNow() == GL_LINE; }},
    {"GL_POINT polygon mode", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); },
     [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }, [] { return polygonModeNow() == GL_POINT; }},
    {"back faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_BACK); }, [] { glDisable(GL_CULL_FACE); },
     [] { return glIsEnabled(GL_CULL_FACE) == GL_TRUE; }},
    {"front faces culled", [] { glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); },
     [] { glDisable(GL_CULL_FACE), glCullFace(GL_BACK); }, [] { return glIsEnabled(GL_CULL_FACE) == GL_TRUE; }},
    {"red masked", [] { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE); },
     [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }, [] { return redMaskNow() == GL_FALSE; }},
    {"depth mask off", [] { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); },
     [] { return depthMaskNow() == GL_FALSE; }},
};

// Every state is set while the text is drawn into the offscreen texture and while it is
// composited: the glyph must show whole, as with GL's defaults, and the state must be the
// caller's again afterwards. The colour mask is lifted after render() only to read what
// the overlay wrote.
TEST_F(D2CodingTest, OverlayShowsWhateverStateTheCallerLeft) {
    const ReferenceFace reference{d2codingPath};
    const ReferenceGlyph w = reference.render(U'W', 48);
    for (const CallerState& state : callerStates) {
        SCOPED_TRACE(state.name);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(black.r, black.g, black.b, black.a);
        glClear(GL_COLOR_BUFFER_BIT);
        state.set();
        text->drawText(u"W", {100.0f, 100.0f}, 48, white);
        EXPECT_TRUE(state.isSet()) << "after drawText";
        text->render();
        EXPECT_TRUE(state.isSet()) << "after render";
        state.reset();
        EXPECT_TRUE(glyphOnScreen(w, 100 + w.bearingX, 100 + 48 - w.bearingY, height, white, black, 3));
        expectNoGlError();
    }
}

// A translucent colour is straight alpha: the picture equals the colour blended over the
// background by coverage x alpha, as a plain straight-alpha blend would draw it. The text
// passes through the 8-bit offscreen texture before the 8-bit screen, so two roundings
// allow 2/255; a premultiplied reading of the colour is off by up to 116/255 here.
TEST_F(D2CodingTest, TranslucentColourComposesAsStraightAlpha) {
    const glm::vec4 color{1.0f, 0.5f, 0.25f, 0.5f};
    const glm::vec4 background{0.1f, 0.3f, 0.7f, 1.0f};
    const ReferenceGlyph m = ReferenceFace{d2codingPath}.render(U'M', 64);
    text->drawText(u"M", {200.0f, 100.0f}, 64, color);
    renderFrame(background);
    const int left = 200 + m.bearingX;
    const int top = 100 + 64 - m.bearingY;
    const int w = static_cast<int>(m.width);
    const int h = static_cast<int>(m.rows);
    const std::vector<glm::u8vec4> pixels = readPixels(left, height - top - h, w, h);
    int translucent = 0;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const float coverage = m.at(static_cast<unsigned>(column), static_cast<unsigned>(row)) / 255.0f;
            const float alpha = coverage * color.a;
            const glm::vec3 expected = alpha * glm::vec3(color) + (1.0f - alpha) * glm::vec3(background);
            const glm::u8vec4 actual = pixels[static_cast<std::size_t>((h - 1 - row) * w + column)];
            ASSERT_TRUE(colorNear(actual, {expected, 1.0f}, 2)) << "glyph pixel (" << column << ", " << row << ")";
            translucent += coverage == 1.0f;
        }
    }
    EXPECT_GT(translucent, 100) << "the glyph should have fully covered pixels to show the colour's own alpha";
    expectNoGlError();
}

}  // namespace
