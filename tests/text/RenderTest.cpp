/*
 * Checks the text overlay's output against bitmaps from a reference face loaded from the same font
 * file. Each test queues glyphs with drawText(), presents them with renderFrame() or render(), and
 * compares window pixels, within a small tolerance, to the reference coverage tinted over the
 * background. The fixture's helpers turn a pen at the top-left of a line into the spot where a
 * glyph's bitmap should land, using its bearings and advance. Other tests check the GL state the
 * overlay leaves, that an unusable viewport is reported and draws nothing, and that a new
 * viewport, a new font or destruction deletes the old GL objects.
 */
#include "opengl/shader/VertexColorShader.h"
#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::InspectedText;
using quillbeck::test::glyphOnScreen;
using quillbeck::test::rectangleIs;
using quillbeck::test::ReferenceFace;
using quillbeck::test::ReferenceGlyph;
using quillbeck::test::StderrCapture;
using quillbeck::test::D2CodingTest;

// Linear filtering samples texel centres exactly here; the rest is 8-bit rounding.
constexpr int tolerance = 3;

// Adds a reference face and placement helpers to the D2Coding fixture; the fixture's height is
// passed to every screen check.
class RenderTest : public D2CodingTest {
protected:
    // Where a glyph's bitmap lands for a pen at the top-left of its line.
    static glm::ivec2 bitmapTopLeft(const ReferenceGlyph& glyph, glm::ivec2 pen, int pixelSize) {
        // Screen y grows downward, so the baseline lies pixelSize below the pen and the bitmap's
        // top lies bearingY above the baseline. With a pen of (24, 24), size 24 and a bearingY of
        // 17, the top row is 24 + 24 - 17 = 31.
        return {pen.x + glyph.bearingX, pen.y + pixelSize - glyph.bearingY};
    }

    ::testing::AssertionResult shows(const ReferenceGlyph& glyph, glm::ivec2 pen, int pixelSize, glm::vec4 color,
                                     glm::vec4 background) {
        // Passes only if the glyph's coverage, tinted with color over background, appears at its
        // placed rectangle.
        const glm::ivec2 at = bitmapTopLeft(glyph, pen, pixelSize);
        return glyphOnScreen(glyph, at.x, at.y, height, color, background, tolerance);
    }

    ::testing::AssertionResult absent(const ReferenceGlyph& glyph, glm::ivec2 pen, int pixelSize,
                                      glm::vec4 background) {
        // Passes only if the glyph's whole bitmap rectangle is plain background, which shows that
        // nothing from that glyph survived.
        const glm::ivec2 at = bitmapTopLeft(glyph, pen, pixelSize);
        return rectangleIs(at.x, at.y, static_cast<int>(glyph.width), static_cast<int>(glyph.rows), height,
                           background, tolerance);
    }

    // Uses the same file the fixture draws with, so that bearings and advances match the overlay's
    // glyphs.
    const ReferenceFace reference{d2codingPath};
};

TEST_F(RenderTest, TextIsUprightAtTopLeft) {
    // The pen marks the top of the line, so at size 24 the baseline is at row 48.
    text->drawText(u"Fg", {24.0f, 24.0f}, 24, white);
    renderFrame(black);
    const ReferenceGlyph f = reference.render(U'F', 24);
    // The baseline lies 48 pixels below the top, the first bitmap starts at 24 + bearingX.
    EXPECT_TRUE(glyphOnScreen(f, 24 + f.bearingX, 48 - f.bearingY, height, white, black, tolerance));
    // The second glyph must start exactly one advance of F to the right, on the same line.
    EXPECT_TRUE(shows(reference.render(U'g', 24), {24 + static_cast<int>(f.advance), 24}, 24, white, black));
    expectNoGlError();
}

TEST_F(RenderTest, AntiAliasedEdgesBlendWithBackground) {
    const glm::vec4 background{0.2f, 0.4f, 0.6f, 1.0f};
    const glm::vec4 color{1.0f, 0.9f, 0.1f, 1.0f};
    const ReferenceGlyph s = reference.render(U'S', 48);
    std::size_t partial = 0;
    // Counts pixels that are clearly partial (coverage 41 to 214), so the check below really
    // exercises blending and not only fully inked or empty pixels.
    for (unsigned char coverage : s.coverage) partial += coverage > 40 && coverage < 215;
    ASSERT_GT(partial, 10u) << "the glyph should have anti-aliased edges";

    text->drawText(u"S", {100.0f, 100.0f}, 48, color);
    renderFrame(background);
    EXPECT_TRUE(shows(s, {100, 100}, 48, color, background));
    expectNoGlError();
}

// Both glyphs share one pen, so the expected pixels hold the second quad composited over the
// first, not replacing it.
TEST_F(RenderTest, OverlappingQuadsKeepEachOthersPixels) {
    text->drawText(u"O", {24.0f, 24.0f}, 24, white);
    text->drawText(u"X", {24.0f, 24.0f}, 24, white);
    renderFrame(black);

    // Both bitmaps on one canvas whose origin is the pen: X over O.
    const ReferenceGlyph o = reference.render(U'O', 24);
    const ReferenceGlyph x = reference.render(U'X', 24);
    ReferenceGlyph both;
    // The canvas's origin is the pen. Its width reaches the farther right edge of the two bitmaps,
    // and its rows reach the lower bottom, where each bitmap starts 24 - bearingY rows down.
    both.width = std::max(o.bearingX + o.width, x.bearingX + x.width);
    both.rows = std::max(24 - o.bearingY + o.rows, 24 - x.bearingY + x.rows);
    std::vector<float> coverage(both.width * both.rows, 0.0f);
    for (const ReferenceGlyph* glyph : {&o, &x}) {
        for (unsigned row = 0; row < glyph->rows; ++row) {
            for (unsigned column = 0; column < glyph->width; ++column) {
                float& under = coverage[(24 - glyph->bearingY + row) * both.width + glyph->bearingX + column];
                const float over = glyph->at(column, row) / 255.0f;
                // "Over" composition of coverage. With 0.5 beneath and 0.5 on top, the result is
                // 0.5 + 0.5 * 0.5 = 0.75.
                under = over + under * (1.0f - over);
            }
        }
    }
    // Rounds to the nearest byte, so 0.75 becomes 191 (191.75 truncated).
    for (float value : coverage) both.coverage.push_back(static_cast<unsigned char>(value * 255.0f + 0.5f));
    // The canvas already includes the bearings, so it is checked with its top-left at the pen
    // itself.
    EXPECT_TRUE(glyphOnScreen(both, 24, 24, height, white, black, tolerance));
}

TEST_F(RenderTest, DrawsAccumulateUntilRender) {
    const ReferenceGlyph a = reference.render(U'A', 24);
    const ReferenceGlyph b = reference.render(U'B', 24);
    const ReferenceGlyph c = reference.render(U'C', 24);
    // Two draws before one render must both appear in that frame.
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    text->drawText(u"B", {24.0f, 100.0f}, 24, white);
    renderFrame(black);
    EXPECT_TRUE(shows(a, {24, 24}, 24, white, black));
    EXPECT_TRUE(shows(b, {24, 100}, 24, white, black));

    // This is the first draw after a render, so it must start from an empty texture. A and B must
    // be gone while C shows.
    text->drawText(u"C", {200.0f, 24.0f}, 24, white);
    renderFrame(black);
    EXPECT_TRUE(absent(a, {24, 24}, 24, black)) << "a draw after render starts from a cleared texture";
    EXPECT_TRUE(absent(b, {24, 100}, 24, black));
    EXPECT_TRUE(shows(c, {200, 24}, 24, white, black));
    expectNoGlError();
}

TEST_F(RenderTest, EmptyStringClearsAfterRender) {
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    text->render();
    // cleared stays false while the texture still holds the rendered A.
    EXPECT_FALSE(text->cleared);
    text->drawText(u"", {24.0f, 24.0f}, 24, white);
    // Even an empty string, drawn after a render, clears the texture, as the all-zero texel count
    // below confirms.
    EXPECT_TRUE(text->cleared);
    const std::vector<glm::u8vec4> texels = quillbeck::test::readTexture(text->colorTexture, width, height);
    std::size_t lit = 0;
    for (glm::u8vec4 texel : texels) lit += texel != glm::u8vec4(0);
    EXPECT_EQ(lit, 0u);
}

TEST_F(RenderTest, BlendingIsOffAfterEachPass) {
    // Blending is switched on before each pass, so the check sees whether that pass itself turned
    // it off.
    glEnable(GL_BLEND);
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glEnable(GL_BLEND);
    renderFrame(black);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// As in the window's frame: depth testing on, colour and depth cleared.
void clearWithDepth(glm::vec4 background) {
    // The default framebuffer is bound at 1280 x 720. The depth mask is set to true because
    // glClear only clears depth where depth writes are enabled, and the tests below rely on depth
    // being 1 everywhere.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1280, 720);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Depth testing is left on through both renders, so the second overlay can only show if the first
// overlay's pass does not block it in the depth buffer.
TEST_F(RenderTest, SecondOverlayDrawnAfterFirstShows) {
    nuv::talmo::opengl::object::Text second;
    // The second object is set up on its own, with the same font and the window-sized viewport.
    second.loadFont(d2codingPath);
    second.setViewport(0, 0, width, height);
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};
    second.drawText(u"B", {200.0f, 24.0f}, 24, red);

    clearWithDepth(black);
    text->render();
    second.render();
    // Undoes the depth testing that clearWithDepth turned on before the pixels are checked.
    glDisable(GL_DEPTH_TEST);
    EXPECT_TRUE(shows(reference.render(U'A', 24), {24, 24}, 24, white, black));
    EXPECT_TRUE(shows(reference.render(U'B', 24), {200, 24}, 24, red, black));
    expectNoGlError();
}

TEST_F(RenderTest, SceneDrawnAfterOverlayShows) {
    // A quad over the whole viewport in the middle of the depth range (window depth 0.5),
    // farther than the overlay quad.
    const glm::vec4 green{0.0f, 1.0f, 0.0f, 1.0f};
    // With identity projection and view, the quad's z of 0 maps to window depth 0.5, nearer than
    // the cleared depth of 1.
    auto sceneShader = std::make_shared<nuv::talmo::opengl::shader::VertexColorShader>();
    sceneShader->build();
    sceneShader->setUniform(nuv::talmo::opengl::Shader::uniformProjection, false, glm::mat4(1.0f));
    sceneShader->setUniform(nuv::talmo::opengl::Shader::uniformView, false, glm::mat4(1.0f));
    nuv::talmo::opengl::Mesh scene("sceneMesh", GL_TRIANGLES);
    for (const glm::vec2 corner : {glm::vec2(-1, 1), glm::vec2(1, 1), glm::vec2(-1, -1), glm::vec2(1, -1)}) {
        scene.addVertex(nuv::talmo::opengl::Vertex{{corner, 0.0f}, green, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}});
    }
    // The corners are top-left, top-right, bottom-left and bottom-right, so these two triangles
    // cover the whole viewport.
    scene.addIndices(0, 1, 2);
    scene.addIndices(2, 1, 3);
    scene.upload(false);
    scene.createVertexArray(0);
    scene.setShader(sceneShader);

    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    clearWithDepth(black);
    text->render();
    scene.render(glm::mat4(1.0f), 0);
    glDisable(GL_DEPTH_TEST);
    // The check uses zero tolerance: every pixel must be green, including those under the glyph,
    // so the overlay must not have left depth nearer than 0.5.
    EXPECT_TRUE(rectangleIs(0, 0, width, height, height, green, 0)) << "the scene covers overlay and background";
    expectNoGlError();
}

struct DepthStateCase {
    const char* name;
    bool depthTest;
    GLboolean depthMask;
};

// Makes gtest print a case by its name.
void PrintTo(const DepthStateCase& testCase, std::ostream* out) { *out << testCase.name; }

class OverlayDepthTest : public RenderTest, public ::testing::WithParamInterface<DepthStateCase> {};

TEST_P(OverlayDepthTest, RenderLeavesDepthStateAndBufferAsFound) {
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    clearWithDepth(black);
    // clearWithDepth always enables depth testing, so only the cases without it change it here.
    if (!GetParam().depthTest) glDisable(GL_DEPTH_TEST);
    glDepthMask(GetParam().depthMask);
    text->render();

    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GetParam().depthTest ? GL_TRUE : GL_FALSE);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GetParam().depthMask);
    // The clear left depth 1 everywhere; the overlay must not have written over it.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    float depth = 0.0f;
    glReadPixels(30, height - 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_TRUE(shows(reference.render(U'A', 24), {24, 24}, 24, white, black));
    expectNoGlError();
}

// The four combinations of depth testing and depth writes; the lambda names each instance after
// its case.
INSTANTIATE_TEST_SUITE_P(, OverlayDepthTest,
                         ::testing::Values(DepthStateCase{"TestAndWrites", true, GL_TRUE},
                                           DepthStateCase{"TestWithoutWrites", true, GL_FALSE},
                                           DepthStateCase{"NoTestWrites", false, GL_TRUE},
                                           DepthStateCase{"NoTestNoWrites", false, GL_FALSE}),
                         [](const ::testing::TestParamInfo<DepthStateCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RenderTest, StringOverTwoAtlasPagesShowsEveryGlyph) {
    constexpr unsigned size = 200;
    std::vector<char32_t> codes;
    // Loads consecutive glyphs upward from U+AC00 at size 200 until this size has two atlas pages,
    // so the last one loaded is the glyph that needed the second page. The empty() test stops at()
    // from throwing before any glyph exists, and the assertion caps the search at 100 glyphs.
    for (char32_t code = 0xAC00; text->atlases.empty() || text->atlases.at(size).size() < 2; ++code) {
        ASSERT_LT(codes.size(), 100u);
        text->loadGlyph(code, size);
        codes.push_back(code);
    }
    // All the codes are below U+AC64, so each fits in one UTF-16 unit. The string pairs a
    // first-page glyph with the glyph that needed the second page.
    const std::u16string string{static_cast<char16_t>(codes.front()), static_cast<char16_t>(codes.back())};
    text->drawText(string, {0.0f, 0.0f}, size, white);
    renderFrame(black);
    const ReferenceGlyph first = reference.render(codes.front(), size);
    EXPECT_TRUE(shows(first, {0, 0}, size, white, black));
    EXPECT_TRUE(shows(reference.render(codes.back(), size), {static_cast<int>(first.advance), 0}, size, white, black));
    expectNoGlError();
}

TEST_F(RenderTest, RenderBeforeFontDrawsNothing) {
    // Replaces the fixture's object with one that never had a font loaded.
    text = std::make_unique<InspectedText>();
    text->setViewport(0, 0, width, height);
    renderFrame(black);
    EXPECT_TRUE(rectangleIs(0, 0, 64, 64, height, black, 0));
    expectNoGlError();
}

struct UnusableViewportCase {
    const char* name;
    int width;
    int height;
    const char* reason;  // after "Framebuffer not completed"; "{limit}" stands for GL_MAX_TEXTURE_SIZE
};

void PrintTo(const UnusableViewportCase& testCase, std::ostream* out) { *out << testCase.name; }

class UnusableViewportTest : public RenderTest, public ::testing::WithParamInterface<UnusableViewportCase> {
protected:
    // Replaces "{limit}" (7 characters) with the driver's limit. With a limit of 16384, the
    // TooWide reason becomes "Framebuffer not completed: 1000000 x 720 exceeds the 16384 texel
    // limit\n", while an empty reason gives just "Framebuffer not completed\n".
    static std::string expectedLine(std::string reason) {
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        const std::size_t at = reason.find("{limit}");
        if (at != std::string::npos) reason.replace(at, 7, std::to_string(limit));
        return "Framebuffer not completed" + reason + "\n";
    }
};

TEST_P(UnusableViewportTest, ReportsAndDrawsNothingUntilResized) {
    const ReferenceGlyph a = reference.render(U'A', 24);
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    // Kept so the test can check that the failed resize still deleted the earlier target.
    const GLuint previousFramebuffer = text->framebuffer;
    const GLuint previousTexture = text->colorTexture;
    {
        // The capture ends with this scope, so it holds only what setViewport() printed.
        StderrCapture capture;
        text->setViewport(0, 0, GetParam().width, GetParam().height);
        EXPECT_EQ(capture.text(), expectedLine(GetParam().reason));
    }
    expectNoGlError();
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(text->targetComplete);
    EXPECT_FALSE(glIsFramebuffer(previousFramebuffer));
    EXPECT_FALSE(glIsTexture(previousTexture));

    // The window goes on drawing its frames; the overlay adds nothing to them.
    const glm::vec4 background{0.0f, 0.0f, 0.3f, 1.0f};
    int frames = 0;
    bool overlayAbsent = true;
    // Each frame renders what the previous frame queued and then queues A again, so a broken
    // target is exercised on every frame. Returning 1 on the third frame ends run() with that
    // value.
    window.setRenderCallback([&](nuv::talmo::opengl::Window*, double, const glm::mat4&, const glm::mat4&) {
        text->render();
        text->drawText(u"A", {24.0f, 24.0f}, 24, white);
        overlayAbsent = overlayAbsent && absent(a, {24, 24}, 24, background);
        return ++frames == 3 ? 1 : 0;
    });
    StderrCapture capture;
    EXPECT_EQ(window.run(), 1);
    EXPECT_EQ(capture.text(), "Error in render\n");
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(overlayAbsent);
    expectNoGlError();

    // A usable size must bring drawing back.
    text->setViewport(0, 0, width, height);
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    renderFrame(black);
    EXPECT_TRUE(shows(a, {24, 24}, 24, white, black));
}

// A zero dimension gets no reason text, while negative and oversized ones name the size. The int
// extremes check that the size is both reported and rejected correctly at the edges of the range.
INSTANTIATE_TEST_SUITE_P(
    , UnusableViewportTest,
    ::testing::Values(
        UnusableViewportCase{"NoArea", 0, 0, ""}, UnusableViewportCase{"NoWidth", 0, 720, ""},
        UnusableViewportCase{"NoHeight", 1280, 0, ""},
        UnusableViewportCase{"NegativeWidth", -1, 720, ": -1 x 720 is a negative size"},
        UnusableViewportCase{"NegativeHeight", 1280, -720, ": 1280 x -720 is a negative size"},
        UnusableViewportCase{"MostNegative", std::numeric_limits<int>::min(), 0,
                             ": -2147483648 x 0 is a negative size"},
        UnusableViewportCase{"TooWide", 1000000, 720, ": 1000000 x 720 exceeds the {limit} texel limit"},
        UnusableViewportCase{"TooTall", 1280, 1000000, ": 1280 x 1000000 exceeds the {limit} texel limit"},
        UnusableViewportCase{"LargestInt", std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                             ": 2147483647 x 2147483647 exceeds the {limit} texel limit"}),
    [](const ::testing::TestParamInfo<UnusableViewportCase>& info) { return std::string(info.param.name); });

// The size check and the driver's limit agree at the edge.
TEST_F(RenderTest, TextureSizeLimitIsTheLargestTarget) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    StderrCapture capture;
    // A target exactly at the limit is accepted and prints nothing, so the capture holds only the
    // rejection of limit + 1.
    text->setViewport(0, 0, limit, 1);
    EXPECT_TRUE(text->targetComplete);
    text->setViewport(0, 0, 1, limit + 1);
    EXPECT_FALSE(text->targetComplete);
    EXPECT_EQ(capture.text(), "Framebuffer not completed: 1 x " + std::to_string(limit + 1) + " exceeds the " +
                                  std::to_string(limit) + " texel limit\n");
    expectNoGlError();
}

TEST_F(RenderTest, NewViewportDeletesPreviousTarget) {
    const GLuint oldFramebuffer = text->framebuffer;
    const GLuint oldTexture = text->colorTexture;
    // The offset 5, 6 is stored, but the texture takes only the 640 width.
    text->setViewport(5, 6, 640, 360);
    ASSERT_NE(text->framebuffer, oldFramebuffer);
    ASSERT_NE(text->colorTexture, oldTexture);
    EXPECT_FALSE(glIsFramebuffer(oldFramebuffer));
    EXPECT_FALSE(glIsTexture(oldTexture));
    EXPECT_TRUE(glIsFramebuffer(text->framebuffer));
    EXPECT_EQ(glm::ivec4(text->viewportX, text->viewportY, text->viewportWidth, text->viewportHeight), glm::ivec4(5, 6, 640, 360));
    GLint textureWidth = 0;
    glGetTextureLevelParameteriv(text->colorTexture, 0, GL_TEXTURE_WIDTH, &textureWidth);
    EXPECT_EQ(textureWidth, 640);
    expectNoGlError();
}

TEST_F(RenderTest, ResizedOverlayKeepsOnePixelPerUnit) {
    text->setViewport(0, 0, 800, 600);
    text->drawText(u"F", {24.0f, 24.0f}, 24, white);
    // render() is called directly, so the test sets the 800 x 600 viewport and clears the screen
    // itself. The glyph must land at the same pixel offsets as in a 1280 x 720 window, with rows
    // flipped against 600.
    glViewport(0, 0, 800, 600);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    text->render();
    const ReferenceGlyph f = reference.render(U'F', 24);
    EXPECT_TRUE(glyphOnScreen(f, 24 + f.bearingX, 48 - f.bearingY, 600, white, black, tolerance));
    expectNoGlError();
}

TEST_F(RenderTest, SecondFontReplacesGlyphsAndKeepsOneQuad) {
    // Glyphs at two code points exist before the font changes, so both a direct lookup and a
    // lookup made after another glyph are tested below.
    const GLuint oldAtlas = text->loadGlyph(U'A', 24).texture;
    text->loadGlyph(U'W', 24);
    text->loadFont(quillbeck::test::dejaVuSansPath);
    // The font change keeps a single mesh and deletes the old atlas.
    EXPECT_EQ(text->getMeshes().size(), 1u);
    EXPECT_FALSE(glIsTexture(oldAtlas));
    const ReferenceFace dejaVu(quillbeck::test::dejaVuSansPath);
    const ReferenceGlyph a = dejaVu.render(U'A', 24);
    // Without differing advances, the checks below could not tell the two faces apart.
    ASSERT_NE(a.advance, reference.render(U'A', 24).advance) << "the two fonts should differ";
    EXPECT_EQ(text->loadGlyph(U'A', 24).advance, a.advance);
    // Found after another glyph of the size: no look-up may keep the old face's glyphs.
    EXPECT_EQ(text->loadGlyph(U'W', 24).advance, dejaVu.render(U'W', 24).advance);
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    renderFrame(black);
    EXPECT_TRUE(shows(a, {24, 24}, 24, white, black));
}

TEST_F(RenderTest, DestructorDeletesEveryGlObject) {
    text->drawText(u"A", {24.0f, 24.0f}, 24, white);
    // Two sizes create two atlas lists, and each must be deleted.
    text->drawText(u"A", {24.0f, 24.0f}, 40, white);
    const GLuint framebuffer = text->framebuffer;
    const GLuint colorTexture = text->colorTexture;
    const GLuint atlas24 = text->atlases.at(24).front().texture;
    const GLuint atlas40 = text->atlases.at(40).front().texture;
    text.reset();
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(colorTexture));
    EXPECT_FALSE(glIsTexture(atlas24));
    EXPECT_FALSE(glIsTexture(atlas40));
}

}  // namespace
