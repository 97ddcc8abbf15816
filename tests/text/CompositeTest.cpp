// The overlay composites only the texels drawn since the last clear, and clears only those:
// the screen must stay what compositing the whole offscreen texture gives, pixel for pixel,
// and the texture what a freshly cleared one holds after the same calls.

#include "opengl/shader/Texture1Shader.h"
#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "tests/support/DrawCall.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::Texture1Shader;
using quillbeck::test::d2codingPath;
using quillbeck::test::InspectedText;
using quillbeck::test::readPixels;
using quillbeck::test::readTexture;
using quillbeck::test::TextTest;

constexpr int windowWidth = 1280;   // pixels
constexpr int windowHeight = 720;   // pixels
// Cleared over the whole window before each of the two pictures, so any pixel the overlay leaves
// untouched reads the same in both.
const glm::vec4 background{0.1f, 0.2f, 0.3f, 1.0f};
// Alpha below one lets the background show through the glyphs, so the blend, and not only the
// coverage, must match.
const glm::vec4 amberAt80{1.0f, 0.75f, 0.0f, 0.8f};
const glm::ivec4 wholeWindow{0, 0, windowWidth, windowHeight};
// The overlay target's size when a frame names none; the test's running size starts here too, so
// such a frame is not a resize.
const glm::ivec2 windowSize{windowWidth, windowHeight};

// The whole offscreen texture over the current viewport, drawn the way the overlay is drawn
// when nothing limits it: the same quad, shader, matrices and blending, no depth test.
class FullComposite {
public:
    // Four corners at plus and minus one with texture coordinates from 0 to 1, so with the
    // orthographic box below the whole texture is stretched over whatever viewport is current.
    FullComposite() {
        const glm::vec4 none{0.0f};
        quad.addVertex(Vertex{{-1.0f, 1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}});
        quad.addVertex(Vertex{{1.0f, 1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}});
        quad.addVertex(Vertex{{-1.0f, -1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}});
        quad.addVertex(Vertex{{1.0f, -1.0f, 0.0f}, none, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f}});
        // Two triangles sharing the diagonal from corner 1 to corner 2 cover the quad.
        quad.addIndices(0, 1, 2);
        quad.addIndices(2, 1, 3);
        quad.upload(false);
        quad.createVertexArray(0);
        shader->build();
        // The box is exactly the quad's corners, so the quad fills the viewport; near 0.1 and far
        // 100 enclose the quad, which lies 10 units from the eye placed below.
        shader->setUniform(Shader::uniformProjection, false, glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f));
        shader->setUniform(Shader::uniformView, false,
                           glm::lookAt(glm::vec3(0.0f, 0.0f, -10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        quad.setShader(shader);
    }

    void draw(GLuint texture) {
        // One for the source and one minus source alpha for the destination treats the texture as
        // premultiplied: a texel of alpha 0.8 keeps 0.2 of what is under it, so a background red
        // of 0.1 becomes 0.02 plus the texel's own red.
        shader->setTexture(texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        quad.render(glm::mat4(1.0f), 0);
        // Turned off again so the picture render() makes next starts from the same state.
        glDisable(GL_BLEND);
    }

private:
    Mesh quad{"fullComposite", GL_TRIANGLES};
    std::shared_ptr<Texture1Shader> shader = std::make_shared<Texture1Shader>();
};

// One frame of the viewer's kind: the overlay target resized if its size changes, the
// calls, then render() over `renderViewport`, `renders` times. A caller's scissor box, when
// there is one, is set throughout: it limits the composite and nothing else.
struct Frame {
    // Defaults give a frame at window size, rendered once over the whole window with no scissor;
    // the cases name only what they change.
    Frame(std::vector<DrawCall> calls, glm::ivec2 targetSize = windowSize, glm::ivec4 renderViewport = wholeWindow,
          int renders = 1, std::optional<glm::ivec4> callerScissor = std::nullopt)
        : calls(std::move(calls)),
          targetSize(targetSize),
          renderViewport(renderViewport),
          renders(renders),
          callerScissor(callerScissor) {}

    std::vector<DrawCall> calls;
    // Compared with the previous frame's size; a change makes the test call setViewport() on the
    // overlay with it.
    glm::ivec2 targetSize;
    // May differ from targetSize: a 640 by 360 target rendered over 1280 by 720 is scaled by two,
    // and a 1000 by 300 one over 900 by 500 changes aspect.
    glm::ivec4 renderViewport;
    // More than one renders the same texture again with no drawText() between, and each must still
    // match the composite.
    int renders;
    std::optional<glm::ivec4> callerScissor;
};

struct CompositeCase {
    CompositeCase(const char* name, std::vector<Frame> frames, std::size_t pages = 1)
        : name(name), frames(std::move(frames)), pages(pages) {}

    const char* name;
    std::vector<Frame> frames;
    std::size_t pages;  // atlas pages the frames open at least, at one of their sizes
};

void PrintTo(const CompositeCase& testCase, std::ostream* out) { *out << testCase.name; }

::testing::AssertionResult samePixels(const std::vector<glm::u8vec4>& actual, const std::vector<glm::u8vec4>& expected,
                                      int rowLength) {
    // Size is checked first, so the loop below may index both vectors alike.
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    // Stops at the first differing pixel; its index gives x = i % rowLength and y = i / rowLength,
    // so with rows of 1280 index 2565 is (5, 2).
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // Widened to int so the channels stream as numbers, not as characters.
        const glm::ivec4 a(actual[i]);
        const glm::ivec4 e(expected[i]);
        return ::testing::AssertionFailure()
               << "first difference at (" << i % rowLength << ", " << i / rowLength << ") from the bottom-left: ("
               << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") instead of (" << e.r << ", " << e.g << ", "
               << e.b << ", " << e.a << ")";
    }
    return ::testing::AssertionSuccess();
}

void setCallerScissor(const std::optional<glm::ivec4>& box) {
    // Without a box the scissor test is left as it was; callers turn it off before and after.
    if (!box) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(box->x, box->y, box->z, box->w);
}

std::vector<glm::u8vec4> screenAfter(const Frame& frame, const std::function<void()>& draw) {
    // Scissor off and full viewport first, so the clear reaches every pixel and no earlier picture
    // survives.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    const glm::ivec4 viewport = frame.renderViewport;
    // Only now the frame's viewport and scissor, the same for the reference composite and for
    // render(), so a scissor cuts both alike.
    glViewport(viewport.x, viewport.y, viewport.z, viewport.w);
    setCallerScissor(frame.callerScissor);
    draw();
    // Off again so the next clear, and drawText() in the next frame, are not limited; the read
    // covers the whole window, outside the render viewport too.
    glDisable(GL_SCISSOR_TEST);
    return readPixels(0, 0, windowWidth, windowHeight);
}

class CompositeTest : public TextTest, public ::testing::WithParamInterface<CompositeCase> {
protected:
    void SetUp() override {
        TextTest::SetUp();
        if (HasFatalFailure()) return;
        text->loadFont(d2codingPath);
        text->setViewport(0, 0, windowWidth, windowHeight);
        // A second object with the same font, used only as the reference texture.
        fresh = std::make_unique<InspectedText>();
        fresh->loadFont(d2codingPath);
        fullComposite = std::make_unique<FullComposite>();
    }

    void TearDown() override {
        fullComposite.reset();
        fresh.reset();
        TextTest::TearDown();
    }

    // Glyphs reach both objects in the same order, so their atlases are laid out alike.
    void draw(Text& target, const Frame& frame) {
        for (const DrawCall& call : frame.calls) target.drawText(call.text, call.pen, call.pixelSize, call.color);
    }

    // Every frame starts the fresh object from a new, cleared texture.
    std::unique_ptr<InspectedText> fresh;
    std::unique_ptr<FullComposite> fullComposite;
};

TEST_P(CompositeTest, ScreenAndTextureMatchWholeTextureComposite) {
    // Matches the viewport set in SetUp, so a first frame at window size is not a resize.
    glm::ivec2 targetSize = windowSize;
    int frameNumber = 0;
    for (const Frame& frame : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(frameNumber++));
        const bool resized = frame.targetSize != targetSize;
        if (resized) {
            targetSize = frame.targetSize;
            text->setViewport(0, 0, targetSize.x, targetSize.y);
        }
        // The caller's scissor is on while the overlay draws into its texture, but the fresh
        // object draws with it off, so the texture comparison shows that the scissor cuts nothing
        // there.
        setCallerScissor(frame.callerScissor);
        draw(*text, frame);
        glDisable(GL_SCISSOR_TEST);
        // Without a call the texture keeps what earlier frames drew.
        if (resized || !frame.calls.empty()) {
            // Given the target size before its calls, so both textures have the same dimensions
            // when they are read below.
            fresh->setViewport(0, 0, targetSize.x, targetSize.y);
            draw(*fresh, frame);
        }
        // Texel for texel, including where earlier frames drew and must now be cleared.
        EXPECT_TRUE(samePixels(readTexture(text->colorTexture, targetSize.x, targetSize.y),
                               readTexture(fresh->colorTexture, targetSize.x, targetSize.y), targetSize.x))
            << "offscreen texture";
        for (int render = 0; render < frame.renders; ++render) {
            SCOPED_TRACE("render " + std::to_string(render));
            // The reference draws the whole texture, so where render() composites less, the texels
            // it leaves out must be zero, which blends to the background unchanged.
            const std::vector<glm::u8vec4> composite =
                screenAfter(frame, [&] { fullComposite->draw(text->colorTexture); });
            const std::vector<glm::u8vec4> screen = screenAfter(frame, [&] { text->render(); });
            EXPECT_TRUE(samePixels(screen, composite, windowWidth)) << "screen";
        }
    }
    std::size_t pages = 0;
    // The most pages any one pixel size reached; the atlases are keyed by size, each with its
    // pages.
    for (const auto& [size, sizePages] : text->atlases) pages = std::max(pages, sizePages.size());
    EXPECT_GE(pages, GetParam().pages) << "the case does not reach the pages it is about";
    expectNoGlError();
}

// Characters enough to fill a 200 px atlas page, so that the string's last one opens a second.
std::u16string hangulRun(std::size_t count) {
    // Code points from 0xAC00 on: 40 of them end at 0xAC27, the character the multi-page case
    // draws again on screen.
    std::u16string run;
    for (std::size_t i = 0; i < count; ++i) run += static_cast<char16_t>(0xAC00 + i);
    return run;
}

// Several lines of Latin, Hangul, digits and punctuation, so one call covers a wide rectangle of
// the texture.
const std::u16string paragraph =
    u"The overlay keeps a rectangle of what was drawn\n"
    u"since the last clear and composites only that part,\n"
    u"한글 문장도 함께 그립니다. 1234567890 !@#$%^&*()\n"
    u"so a paragraph covers much of the texture and a\n"
    u"label only a little of it.";

// Each case is named by its name field. The edge case puts pens at negative positions and beyond
// the window; the multi-page case draws 40 characters at x = -100000 so they fill the atlas off
// screen, then shows the first and last; others resize the target, draw empty strings, render
// without drawing, repeat or move a label, and set a scissor that limits the composite only.
INSTANTIATE_TEST_SUITE_P(
    , CompositeTest,
    ::testing::Values(
        CompositeCase{"TextAtEveryEdgeAndBeyond",
                      {Frame{{{u"Top-left corner", {-7.0f, -9.0f}, 24, white},
                              {u"Right edge", {1230.0f, 300.0f}, 24, amberAt80},
                              {u"Bottom edge", {600.0f, 705.0f}, 24, white},
                              {u"Wholly outside", {1500.0f, 900.0f}, 24, white}}},
                       Frame{{{u"Middle only", {500.0f, 350.5f}, 32, white}}},
                       Frame{{{u"Bottom-right", {1190.25f, 698.75f}, 24, amberAt80}}}}},
        CompositeCase{"SeveralCallsPerFrame",
                      {Frame{{{u"First call", {20.0f, 20.0f}, 24, white},
                              {u"Second call, elsewhere", {700.0f, 500.0f}, 40, amberAt80},
                              {u"Third over the first", {25.0f, 22.0f}, 24, amberAt80}}},
                       Frame{{{u"One call", {300.0f, 200.0f}, 24, white}}}}},
        CompositeCase{"SeveralAtlasPages",
                      {Frame{{{hangulRun(40), {-100000.0f, 0.0f}, 200, white},
                              {std::u16string{u'\xAC00', u'\xAC27'}, {10.0f, 10.0f}, 200, white}}},
                       Frame{{{std::u16string{u'\xAC27', u'\xAC01'}, {400.0f, 300.0f}, 200, amberAt80}}}},
                      2},
        CompositeCase{"ResizedAndScaledTarget",
                      {Frame{{{u"Full size", {30.0f, 30.0f}, 24, white}}},
                       Frame{{{u"Half size target, scaled up", {20.0f, 40.0f}, 24, white}}, {640, 360}},
                       Frame{{{u"Over the left edge", {-2.0f, 100.0f}, 24, white},
                              {u"and the right", {560.0f, 200.0f}, 24, white}},
                             {640, 360}},
                       // Scaled up, the edge texels are read at the opposite edge too.
                       Frame{{{u"Right edge only", {560.0f, 200.0f}, 24, white},
                              {u"Bottom edge only", {200.0f, 345.0f}, 24, white}},
                             {640, 360}},
                       Frame{{{u"Other aspect", {300.0f, 10.0f}, 24, amberAt80}}, {1000, 300}, {100, 80, 900, 500}},
                       Frame{{{u"Back to full size", {60.0f, 600.0f}, 24, white}}}}},
        CompositeCase{"EmptyAndBlankStrings",
                      {Frame{{{u"Before", {100.0f, 100.0f}, 24, white}}},
                       Frame{{{u"", {100.0f, 100.0f}, 24, white}}},
                       Frame{{{u"     ", {100.0f, 100.0f}, 24, white}}},
                       Frame{{{u"After", {200.0f, 120.0f}, 24, white}}}}},
        CompositeCase{"RendersWithoutDrawTextBetween",
                      {Frame{{{u"Shown twice", {50.0f, 60.0f}, 24, white}}, windowSize, wholeWindow, 2},
                       Frame{{}, windowSize, wholeWindow, 2},
                       Frame{{{u"Replaced", {400.0f, 60.0f}, 24, white}}}}},
        CompositeCase{"SameTextAgainAndAddedTo",
                      {Frame{{{u"Unchanged label", {40.0f, 40.0f}, 24, white}}},
                       Frame{{{u"Unchanged label", {40.0f, 40.0f}, 24, white}}},
                       Frame{{{u"Unchanged label", {40.0f, 40.0f}, 24, white},
                              {u"and more", {40.0f, 80.0f}, 24, white}}},
                       Frame{{{u"Unchanged label", {40.0f, 40.0f}, 24, white}}},
                       Frame{{{u"Unchanged label", {40.0f, 40.0f}, 24, amberAt80}}},
                       Frame{{{u"Unchanged label", {41.0f, 40.0f}, 24, amberAt80}}},
                       Frame{{{u"Unchanged label", {41.0f, 40.0f}, 24, amberAt80},
                              {u"Unchanged label", {41.0f, 40.0f}, 24, amberAt80}}}}},
        CompositeCase{"CallerScissorLimitsOnlyTheComposite",
                      {Frame{{{paragraph, {10.0f, 10.0f}, 24, white}}, windowSize, wholeWindow, 1,
                             glm::ivec4{100, 500, 300, 150}},
                       Frame{{{u"Label", {600.0f, 400.0f}, 24, white}}, windowSize, wholeWindow, 1,
                             glm::ivec4{0, 0, 700, 400}},
                       Frame{{{u"Label", {600.0f, 400.0f}, 24, white}}}}},
        CompositeCase{"ParagraphThenLabel",
                      {Frame{{{paragraph, {10.0f, 10.0f}, 24, white}}},
                       Frame{{{u"Label", {600.0f, 400.0f}, 24, white}}},
                       Frame{{{u"Label", {620.0f, 410.0f}, 24, white}}},
                       Frame{{{paragraph, {5.0f, 300.0f}, 32, amberAt80}}}}}),
    [](const ::testing::TestParamInfo<CompositeCase>& info) { return std::string(info.param.name); });

}  // namespace
