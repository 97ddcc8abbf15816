// Direct mode: render() draws the kept quads straight into the bound framebuffer. The picture
// and the GL state after render() must be those of offscreen mode, frame by frame.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "tests/support/DrawCall.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::D2CodingTest;
using quillbeck::test::readPixels;
using quillbeck::test::StderrCapture;

constexpr int frameWidth = 1280;   // pixels
constexpr int frameHeight = 720;   // pixels
const glm::vec4 amberAt60{1.0f, 0.75f, 0.0f, 0.6f};  // 60 % opaque
const glm::vec4 sky{0.1f, 0.6f, 1.0f, 1.0f};
const glm::vec4 darkRed{0.5f, 0.0f, 0.1f, 0.9f};

// What the caller has set when it calls render().
struct Caller {
    glm::ivec4 textViewport;    // given to setViewport()
    glm::ivec4 renderViewport;  // the viewport at render(), of the same size
    bool scissor;
    glm::ivec4 scissorBox;
    glm::vec4 background;
};

const Caller wholeFrame{{0, 0, frameWidth, frameHeight}, {0, 0, frameWidth, frameHeight}, false, {},
                         {0.1f, 0.2f, 0.3f, 1.0f}};

// Largest difference of any channel of any pixel.
int largestDifference(const std::vector<glm::u8vec4>& a, const std::vector<glm::u8vec4>& b) {
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        for (int channel = 0; channel < 4; ++channel) {
            largest = std::max(largest, std::abs(int(a[i][channel]) - int(b[i][channel])));
        }
    }
    return largest;
}

int countNot(const std::vector<glm::u8vec4>& pixels, glm::u8vec4 background) {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](glm::u8vec4 p) { return p != background; }));
}

class DirectTextTest : public D2CodingTest {
protected:
    // Clears the window to the caller's background, sets the caller's viewport and scissor,
    // and calls render(); returns the whole window.
    std::vector<glm::u8vec4> renderFrame(const Caller& caller) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(caller.background.r, caller.background.g, caller.background.b, caller.background.a);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(caller.renderViewport.x, caller.renderViewport.y, caller.renderViewport.z, caller.renderViewport.w);
        if (caller.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(caller.scissorBox.x, caller.scissorBox.y, caller.scissorBox.z, caller.scissorBox.w);
        }
        text->render();
        glDisable(GL_SCISSOR_TEST);
        return readPixels(0, 0, frameWidth, frameHeight);
    }

    // The viewer's order, render() then drawText(), for every frame of calls and one frame
    // more; the pictures of all the render() calls.
    std::vector<std::vector<glm::u8vec4>> frames(bool offscreen, const Caller& caller,
                                                 const std::vector<std::vector<DrawCall>>& calls) {
        text->setOffscreen(offscreen);
        const glm::ivec4 target = caller.textViewport;
        text->setViewport(target.x, target.y, target.z, target.w);
        std::vector<std::vector<glm::u8vec4>> pictures;
        for (const std::vector<DrawCall>& frame : calls) {
            pictures.push_back(renderFrame(caller));
            for (const DrawCall& call : frame) text->drawText(call.text, call.pen, call.pixelSize, call.color);
        }
        pictures.push_back(renderFrame(caller));
        return pictures;
    }
};

struct PictureCase {
    const char* name;
    Caller caller;
    std::vector<std::vector<DrawCall>> frames;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class DirectPicture : public DirectTextTest, public ::testing::WithParamInterface<PictureCase> {};

// Glyphs that overlap may differ by the offscreen texture's rounding between them; these
// layouts keep their glyphs apart.
TEST_P(DirectPicture, EqualsOffscreenModeFrameByFrame) {
    const PictureCase& c = GetParam();
    const auto offscreen = frames(true, c.caller, c.frames);
    const auto direct = frames(false, c.caller, c.frames);
    EXPECT_EQ(text->colorTexture, 0u);
    ASSERT_EQ(offscreen.size(), direct.size());
    for (std::size_t frame = 0; frame < offscreen.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Frame 0 is drawn before any text; every later one shows the last calls made before
        // it. The window's bottom-left pixel shows no text in any case.
        const glm::u8vec4 background = offscreen[frame].front();
        const bool textBefore = std::any_of(c.frames.begin(), c.frames.begin() + frame,
                                            [](const std::vector<DrawCall>& calls) { return !calls.empty(); });
        EXPECT_EQ(countNot(offscreen[frame], background) > 0, textBefore);
        EXPECT_LE(largestDifference(direct[frame], offscreen[frame]), 1);
    }
    expectNoGlError();
}

const std::u16string spacedLatin = u"D i r e c t   t e x t ,  1 2 3";
const std::u16string spacedHangul = u"직 접   그 리 기";

// `lines` lines of spaced Latin and Hangul in turn.
std::u16string spacedParagraph(int lines) {
    std::u16string paragraph;
    for (int line = 0; line < lines; ++line) paragraph += (line % 2 == 0 ? spacedLatin : spacedHangul) + u"\n";
    return paragraph;
}

INSTANTIATE_TEST_SUITE_P(
    , DirectPicture,
    ::testing::Values(
        PictureCase{"OneLine", wholeFrame, {{{spacedLatin, {24.0f, 24.0f}, 24, white}}}},
        PictureCase{"SizesColoursAndLines",
                    wholeFrame,
                    {{{spacedLatin + u"\n" + spacedHangul, {30.0f, 40.0f}, 24, amberAt60},
                      {u"T i t l e", {400.0f, 300.0f}, 48, sky},
                      {u"s m a l l   p r i n t", {20.0f, 680.0f}, 12, darkRed}}}},
        PictureCase{"TextChangingEveryFrame",
                    wholeFrame,
                    {{{u"F r a m e   1", {24.0f, 24.0f}, 24, white}},
                     {{u"F r a m e   2 2", {60.0f, 90.0f}, 24, amberAt60}, {u"+", {300.0f, 300.0f}, 40, sky}},
                     {},
                     {{u"F r a m e   3", {24.0f, 24.0f}, 24, white}}}},
        PictureCase{"CallersScissor",
                    {{0, 0, frameWidth, frameHeight}, {0, 0, frameWidth, frameHeight}, true, {40, 650, 200, 50},
                     {0.0f, 0.0f, 0.0f, 1.0f}},
                    {{{spacedLatin, {24.0f, 24.0f}, 32, white}}}},
        PictureCase{"SmallerViewportMovedAndCutByTheWindow",
                    {{0, 0, 640, 360}, {700, 420, 640, 360}, true, {690, 430, 560, 250}, {0.2f, 0.2f, 0.2f, 1.0f}},
                    {{{u"c u t   b y   t h e   w i n d o w", {10.0f, 10.0f}, 24, white},
                      {spacedLatin + u"\n" + spacedHangul, {10.0f, 150.0f}, 24, sky},
                      {u"e d g e", {520.0f, 300.0f}, 40, white}}}},
        // Glyphs between pixels are sampled between texels, as the glyph pass samples them.
        PictureCase{"PlacedBetweenPixels",
                    wholeFrame,
                    {{{spacedLatin + u"\n" + spacedHangul, {24.25f, 30.75f}, 24, amberAt60},
                      {u"q u a r t e r s", {600.75f, 400.25f}, 32, sky}}}},
        // From a few glyphs to hundreds and back: the kept glyphs' storage grows, and only the
        // current frame's glyphs are drawn from it.
        PictureCase{"GrowingAndShrinkingText",
                    wholeFrame,
                    {{{u"f e w", {24.0f, 24.0f}, 24, white}},
                     {{spacedParagraph(24), {24.0f, 24.0f}, 24, white}},
                     {{u"f e w", {24.0f, 24.0f}, 24, sky}},
                     {{spacedParagraph(12), {40.0f, 60.0f}, 24, amberAt60}, {u"e n d", {900.0f, 600.0f}, 24, white}}}},
        // Neighbouring glyphs that do not overlap share a triangle: each keeps its own texels,
        // at whole pixels and between them.
        PictureCase{"UnspacedWords",
                    wholeFrame,
                    {{{u"Directly drawn text, 0123456789\n직접 그리기 (HUD)", {24.0f, 24.0f}, 24, amberAt60},
                      {u"Between pixels: WAVE jiggly", {300.25f, 200.75f}, 32, sky},
                      {u"tiny print ijl|/\\", {20.0f, 680.0f}, 12, darkRed}}}},
        PictureCase{"CombiningMarksOverTheirLetters",
                    wholeFrame,
                    {{{u"cafe\u0301 re\u0301sume\u0301 n\u0303o\u0308", {24.0f, 24.0f}, 32, white}}}},
        PictureCase{"TransparentBackground",
                    {{0, 0, frameWidth, frameHeight}, {0, 0, frameWidth, frameHeight}, false, {},
                     {0.0f, 0.0f, 0.0f, 0.0f}},
                    {{{spacedLatin, {24.0f, 24.0f}, 24, amberAt60}}}}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// Glyphs that overlap their neighbour (DejaVu Sans's J reaches left under the letter before
// it, combining marks have no advance) are each drawn whole, the later one over the earlier.
// Their shared pixels may differ from offscreen mode's by the texture's rounding between the
// two blends; a glyph cut away under its neighbour differs by far more.
TEST_F(DirectTextTest, OverlappingNeighboursAreBothDrawn) {
    text->loadFont(quillbeck::test::dejaVuSansPath);
    const std::vector<std::vector<DrawCall>> calls{
        {{u"aJ fJ \"J e\u0301 a\u0300 o\u0308 Jaguar", {24.0f, 24.0f}, 40, white},
         {u"(J) [J] 7J", {40.25f, 200.75f}, 32, amberAt60}}};
    const auto offscreen = frames(true, wholeFrame, calls);
    const auto direct = frames(false, wholeFrame, calls);
    ASSERT_EQ(offscreen.size(), direct.size());
    EXPECT_GT(countNot(direct.back(), direct.back().front()), 0);
    EXPECT_LE(largestDifference(direct.back(), offscreen.back()), 2);
    expectNoGlError();
}

// Thin strokes at every pen fraction: with the pen between pixels a glyph's edges can fall
// exactly on pixel centres, where the rasteriser alone would decide which row or column of a
// one-pixel stroke is drawn. The minus of "-1.0" must keep its ink, and the picture must be
// that of offscreen mode. One frame per font and size holds a label at each of the 16 pens.
TEST_F(DirectTextTest, ThinStrokesAtEveryPenFractionEqualOffscreenMode) {
    const std::u16string label = u"-1.0 = _ | .";
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f};
    const glm::u8vec4 background{0, 0, 0, 255};
    const Caller caller{{0, 0, frameWidth, frameHeight}, {0, 0, frameWidth, frameHeight}, false, {},
                        {0.0f, 0.0f, 0.0f, 1.0f}};
    for (const char* font : {d2codingPath, quillbeck::test::dejaVuSansPath}) {
        text->loadFont(font);
        for (const unsigned size : {12u, 16u, 24u}) {
            const nuv::talmo::opengl::object::TextBounds minus = text->measureText(u"-", size);
            std::vector<DrawCall> calls;
            for (int column = 0; column < 4; ++column) {
                for (int row = 0; row < 4; ++row) {
                    const glm::vec2 pen{40.0f + 300.0f * column + fractions[column], 40.0f + 160.0f * row + fractions[row]};
                    calls.push_back({label, pen, size, white});
                }
            }
            const auto offscreen = frames(true, caller, {calls}).back();
            const auto direct = frames(false, caller, {calls}).back();
            SCOPED_TRACE(std::string(font) + " at " + std::to_string(size) + " px");
            EXPECT_LE(largestDifference(direct, offscreen), 2);
            for (const DrawCall& call : calls) {
                SCOPED_TRACE("pen " + std::to_string(call.pen.x) + ", " + std::to_string(call.pen.y));
                // The minus's pixels, one pixel around its rectangle included.
                const glm::ivec2 low = glm::ivec2(glm::floor(call.pen + minus.min)) - 1;
                const glm::ivec2 high = glm::ivec2(glm::ceil(call.pen + minus.max)) + 1;
                const auto inked = [&](const std::vector<glm::u8vec4>& picture) {
                    int count = 0;
                    for (int y = low.y; y < high.y; ++y) {
                        for (int x = low.x; x < high.x; ++x) {
                            count += picture[std::size_t(frameHeight - 1 - y) * frameWidth + x] != background;
                        }
                    }
                    return count;
                };
                EXPECT_GT(inked(offscreen), 0) << "offscreen";
                EXPECT_GT(inked(direct), 0) << "direct";
            }
        }
    }
    expectNoGlError();
}

// The caller's state after render() with text to draw, read back for comparison.
struct StateAfterRender {
    std::vector<GLint> values;
    GLboolean colorMask[4];
    GLboolean depthMask;
    bool operator==(const StateAfterRender& other) const {
        return values == other.values && std::equal(colorMask, colorMask + 4, other.colorMask) &&
               depthMask == other.depthMask;
    }
};

StateAfterRender readState() {
    const GLenum names[] = {GL_BLEND,          GL_BLEND_SRC_RGB,      GL_BLEND_DST_RGB,        GL_BLEND_SRC_ALPHA,
                            GL_BLEND_DST_ALPHA, GL_DEPTH_TEST,        GL_SCISSOR_TEST,         GL_CULL_FACE,
                            GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_DRAW_FRAMEBUFFER_BINDING,
                            GL_ACTIVE_TEXTURE, GL_ARRAY_BUFFER_BINDING, GL_DEPTH_FUNC, GL_TEXTURE_BINDING_2D};
    StateAfterRender state{};
    for (GLenum name : names) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        state.values.push_back(value);
    }
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint polygonMode[2];
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.values.insert(state.values.end(), box, box + 4);
    state.values.insert(state.values.end(), viewport, viewport + 4);
    state.values.insert(state.values.end(), polygonMode, polygonMode + 2);
    glGetBooleanv(GL_COLOR_WRITEMASK, state.colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthMask);
    return state;
}

TEST_F(DirectTextTest, RenderLeavesTheSameStateInBothModes) {
    const struct {
        const char* name;
        std::function<void()> set;
    } callers[] = {
        {"defaults", [] {}},
        {"depth, blending and scissor on",
         [] {
             glEnable(GL_DEPTH_TEST);
             glDepthFunc(GL_LEQUAL);
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE);
             glEnable(GL_SCISSOR_TEST);
             glScissor(10, 20, 300, 400);
             glViewport(5, 6, 1200, 700);
         }},
    };
    GLuint callerBuffer = 0;
    glGenBuffers(1, &callerBuffer);
    GLuint callerTexture = 0;
    glGenTextures(1, &callerTexture);
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.name);
        std::vector<StateAfterRender> states;
        for (const bool offscreen : {true, false}) {
            text->setOffscreen(offscreen);
            text->drawText(u"State", {24.0f, 24.0f}, 24, white);
            glViewport(0, 0, frameWidth, frameHeight);
            glBindBuffer(GL_ARRAY_BUFFER, callerBuffer);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, callerTexture);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, callerTexture);
            glActiveTexture(GL_TEXTURE2);
            caller.set();
            text->render();
            states.push_back(readState());
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glDisable(GL_SCISSOR_TEST);
            glDepthFunc(GL_LESS);
        }
        EXPECT_EQ(states[0].values, states[1].values);
        GLint unitZeroTexture = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitZeroTexture);
        EXPECT_EQ(unitZeroTexture, static_cast<GLint>(callerTexture)) << "the caller's texture on unit 0";
        EXPECT_TRUE(states[0] == states[1]);
    }
    glDeleteBuffers(1, &callerBuffer);
    glDeleteTextures(1, &callerTexture);
    expectNoGlError();
}

// Switching modes makes or deletes the offscreen texture at the size of the last
// setViewport(); direct mode never makes one.
TEST_F(DirectTextTest, OffscreenTextureExistsOnlyInOffscreenMode) {
    const GLuint first = text->colorTexture;
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(text->isOffscreen());
    text->setOffscreen(false);
    EXPECT_FALSE(text->isOffscreen());
    EXPECT_EQ(text->colorTexture, 0u);
    EXPECT_EQ(text->framebuffer, 0u);
    EXPECT_EQ(glIsTexture(first), GL_FALSE) << "deleted";
    text->setViewport(0, 0, 640, 360);
    text->drawText(u"Direct", {24.0f, 24.0f}, 24, white);
    text->render();
    EXPECT_EQ(text->colorTexture, 0u);
    text->setOffscreen(true);
    ASSERT_NE(text->colorTexture, 0u);
    GLint textureWidth = 0;
    glGetTextureLevelParameteriv(text->colorTexture, 0, GL_TEXTURE_WIDTH, &textureWidth);
    EXPECT_EQ(textureWidth, 640);
    expectNoGlError();
}

TEST_F(DirectTextTest, EmptyViewportIsRefusedAndNothingIsDrawn) {
    text->setOffscreen(false);
    const glm::vec4 background{0.0f, 0.0f, 0.0f, 1.0f};
    for (const glm::ivec2 size : {glm::ivec2(0, 720), glm::ivec2(1280, 0), glm::ivec2(-5, 100)}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        StderrCapture capture;
        text->setViewport(0, 0, size.x, size.y);
        EXPECT_EQ(capture.text(),
                  "Text viewport not usable: " + std::to_string(size.x) + " x " + std::to_string(size.y) + "\n");
        text->drawText(u"Nothing", {24.0f, 24.0f}, 24, white);
        const auto picture = renderFrame({{}, {0, 0, frameWidth, frameHeight}, false, {}, background});
        EXPECT_EQ(countNot(picture, glm::u8vec4(0, 0, 0, 255)), 0);
    }
    expectNoGlError();
}

// Kept quads name atlas pages; a new font deletes those pages, so they are not drawn.
TEST_F(DirectTextTest, NewFontForgetsTheKeptQuads) {
    text->setOffscreen(false);
    text->drawText(u"Old font", {24.0f, 24.0f}, 24, white);
    text->loadFont(d2codingPath);
    const glm::vec4 background{0.0f, 0.0f, 0.0f, 1.0f};
    const auto picture = renderFrame({{}, {0, 0, frameWidth, frameHeight}, false, {}, background});
    EXPECT_EQ(countNot(picture, glm::u8vec4(0, 0, 0, 255)), 0);
    text->drawText(u"New font", {24.0f, 24.0f}, 24, white);
    EXPECT_GT(countNot(renderFrame({{}, {0, 0, frameWidth, frameHeight}, false, {}, background}),
                       glm::u8vec4(0, 0, 0, 255)),
              0);
    expectNoGlError();
}

}  // namespace
