// Composition, order, images, the caller's GL state, draw calls, viewports, bad input and
// steady-state allocation of Canvas.

#include "tests/canvas/CanvasTest.h"
#include "tests/scene/GlCallCount.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/PixelBox.h"

#include "opengl/Messages.h"
#include "opengl/shader/VertexColorShader.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quillbeck::test {

namespace {

using nuv::talmo::opengl::Canvas;

constexpr int channelTolerance = 2;  // of 255: 8-bit rounding of the blend

// What straight-alpha "over" gives: colour * alpha + destination * (1 - alpha), and for
// alpha, alpha + destination alpha * (1 - alpha).
glm::vec4 over(glm::vec4 source, glm::vec4 destination) {
    // For source (1, 0.5, 0.25, 0.6) over (0.2, 0.4, 0.6, 1): rgb 0.6 + 0.08, 0.3 + 0.16, 0.15 +
    // 0.24 = (0.68, 0.46, 0.39), and alpha 0.6 + 0.4 = 1.
    return {glm::vec3(source) * source.a + glm::vec3(destination) * (1.0f - source.a),
            source.a + destination.a * (1.0f - source.a)};
}

// Collects the library's message lines for the life of the object.
class Messages {
public:
    Messages() {
        // The handler captures this, so the object must outlive every message written while it is
        // installed; the destructor installs an empty handler.
        nuv::talmo::opengl::setMessageHandler([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~Messages() { nuv::talmo::opengl::setMessageHandler({}); }
    std::vector<std::string> lines;
};

// A 2 x 2 RGBA texture, rows bottom first as Texture stores images: bottom red, green; top
// blue, half-transparent white. Nearest filtering.
GLuint makeTestTexture() {
    // Four bytes a texel in RGBA order: the first row (bottom) holds red then green, the second
    // (top) holds blue then white with alpha 128.
    const std::array<unsigned char, 16> texels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(CanvasTest, TranslucentShapesComposeStraightAlphaOverInRecordedOrder) {
    const glm::vec4 background{0.2f, 0.4f, 0.6f, 1.0f};
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    const glm::vec4 first{1.0f, 0.5f, 0.25f, 0.6f}, second{0.0f, 0.2f, 1.0f, 0.3f};
    // The squares span 10..50 and 30..70, so (20, 20) is first only, (60, 60) is second only, (40,
    // 40) is both and (100, 100) is neither.
    canvas->rect({10, 10}, {40, 40}, first);
    canvas->rect({30, 30}, {40, 40}, second);
    canvas->render();
    expectNoGlError();
    const std::vector<glm::u8vec4> pixels = readTarget();
    EXPECT_TRUE(colorNear(at(pixels, 20, 20), over(first, background), channelTolerance));
    EXPECT_TRUE(colorNear(at(pixels, 60, 60), over(second, background), channelTolerance));
    // Only the recorded order, second over first, gives this colour; the reverse order would blend
    // to something else.
    EXPECT_TRUE(colorNear(at(pixels, 40, 40), over(second, over(first, background)), channelTolerance));
    EXPECT_TRUE(colorNear(at(pixels, 100, 100), background, channelTolerance));
}

// Over a transparent target the pixels hold colour times alpha, alpha: what compositing that
// target "over" another picture needs.
TEST_F(CanvasTest, OverTransparentLeavesPremultipliedColour) {
    const glm::vec4 colour{1.0f, 0.5f, 0.25f, 0.6f};
    canvas->circle({64, 64}, 20, colour);
    canvas->render();
    // With a zero destination, "over" gives colour times alpha: (0.6, 0.3, 0.15, 0.6).
    EXPECT_TRUE(colorNear(at(readTarget(), 64, 64), over(colour, glm::vec4(0.0f)), channelTolerance));
}

TEST_F(CanvasTest, ImagesShowUprightTimesTheirTint) {
    const GLuint texture = makeTestTexture();
    const glm::vec4 tint{1.0f, 0.5f, 1.0f, 1.0f};
    // The 2 x 2 texture stretched over 40 x 40 pixels with nearest filtering gives each texel a 20
    // x 20 block, so each check below sits well inside one block.
    canvas->image(texture, {20, 20}, {40, 40}, tint);
    canvas->render();
    expectNoGlError();
    const std::vector<glm::u8vec4> pixels = readTarget();
    EXPECT_TRUE(colorNear(at(pixels, 25, 25), glm::vec4(0, 0, 1, 1) * tint, channelTolerance)) << "top left: blue";
    EXPECT_TRUE(colorNear(at(pixels, 25, 55), glm::vec4(1, 0, 0, 1) * tint, channelTolerance)) << "bottom left: red";
    // Green (0, 1, 0, 1) times the tint (1, 0.5, 1, 1) is (0, 0.5, 0, 1).
    EXPECT_TRUE(colorNear(at(pixels, 55, 55), glm::vec4(0, 0.5f, 0, 1), channelTolerance)) << "bottom right: green";
    const float alpha = 128.0f / 255.0f;
    // The white texel tinted is (1, 0.5, 1, 128/255) and lands premultiplied over the target's
    // transparent texels.
    EXPECT_TRUE(colorNear(at(pixels, 55, 25), over({1, 0.5f, 1, alpha}, glm::vec4(0)), channelTolerance))
        << "top right: translucent white, tinted";
    glDeleteTextures(1, &texture);
}

// Shapes other than images join any run; each change of image texture starts a draw call.
TEST_F(CanvasTest, DrawsOncePerChangeOfTexture) {
    const GLuint first = makeTestTexture(), second = makeTestTexture();
    const glm::vec4 white{1.0f};
    // Only draw calls made during render() are counted, and the count must match what Canvas
    // reports through lastDrawCalls().
    const auto countDraws = [&](const std::function<void()>& record) {
        record();
        GlCallCount<__glewDrawElementsBaseVertex> draws;
        canvas->render();
        EXPECT_EQ(static_cast<std::size_t>(draws.count()), canvas->lastDrawCalls());
        return draws.count();
    };
    // Rectangle, polyline and circle need no texture, so all three go in one draw.
    EXPECT_EQ(countDraws([&] {
                  canvas->rect({1, 1}, {5, 5}, white);
                  canvas->polyline({{1, 1}, {50, 9}, {3, 90}}, 2, white);
                  canvas->circle({40, 40}, 5, white);
              }),
              1);
    // Runs break at first, then second, then first again: the rectangle and line join the first
    // run and the circle joins the second, giving three draws.
    EXPECT_EQ(countDraws([&] {
                  canvas->rect({1, 1}, {5, 5}, white);
                  canvas->image(first, {10, 10}, {8, 8});
                  canvas->line({1, 1}, {9, 9}, 1, white);
                  canvas->image(first, {20, 10}, {8, 8});
                  canvas->image(second, {30, 10}, {8, 8});
                  canvas->circle({40, 40}, 5, white);
                  canvas->image(first, {40, 10}, {8, 8});
              }),
              3);
    // A frame with nothing recorded issues no draw.
    EXPECT_EQ(countDraws([] {}), 0);
    expectNoGlError();
    const GLuint textures[] = {first, second};
    glDeleteTextures(2, textures);
}

// Every piece of state render() changes is put back, and none of the caller's settings
// (wireframe, culling, a colour mask, a depth test that would reject everything) keeps the
// shapes from being drawn.
TEST_F(CanvasTest, GivesTheCallerStateBack) {
    auto shader = std::make_shared<nuv::talmo::opengl::shader::VertexColorShader>();
    shader->build();
    GLuint vertexArray = 0, buffer = 0, textures[2] = {0, 0};
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glGenTextures(2, textures);
    glUseProgram(shader->programId());
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE1);
    // A buffer texture on another unit checks that a binding target other than 2D survives
    // render().
    glBindTexture(GL_TEXTURE_BUFFER, textures[1]);
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_COLOR, GL_DST_ALPHA, GL_ZERO, GL_ONE);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    // With depth cleared to 0 and the default less-than test, every fragment fails, so any ink
    // proves render() did its own depth setup.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_CULL_FACE);
    // Culling both faces discards every polygon, and line mode would draw only outlines; the
    // filled rectangle checked below rules out both.
    glCullFace(GL_FRONT_AND_BACK);
    // Green and alpha writes are masked, so a white rectangle read back as white shows the mask
    // was lifted for the draw.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    // An odd viewport checks that render() restores the caller's viewport after using its own.
    glViewport(3, 4, 50, 60);

    const GLuint image = makeTestTexture();
    canvas->rect({10, 10}, {20, 20}, {1, 1, 1, 1});
    canvas->image(image, {40, 10}, {20, 20});
    canvas->render();
    expectNoGlError();

    const auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(shader->programId()));
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vertexArray));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    // render() may switch texture units, but the caller's active unit, GL_TEXTURE3, must come
    // back.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_BUFFER), static_cast<GLint>(textures[1]));
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_COLOR);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_DST_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ZERO);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_MAX);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{3, 4, 50, 60}));

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    const std::vector<glm::u8vec4> pixels = readTarget();
    EXPECT_TRUE(colorNear(at(pixels, 20, 20), glm::vec4(1.0f), channelTolerance)) << "the rectangle, filled";
    // (45, 15) lies in the image's top-left block, which is blue.
    EXPECT_TRUE(colorNear(at(pixels, 45, 15), glm::vec4(0, 0, 1, 1), channelTolerance)) << "the image";
    const GLuint names[] = {textures[0], textures[1], image};
    glDeleteTextures(3, names);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
}

// Canvas pixel (0, 0) is the top-left of the viewport given, wherever it lies in the target.
TEST_F(CanvasTest, DrawsInItsViewportFromTheTopLeft) {
    // The viewport spans x 16..80 and, from the bottom, y 8..72 of the target.
    canvas->setViewport(16, 8, 64, 64);
    canvas->rect({0, 0}, {4, 4}, {1, 1, 1, 1});
    canvas->rect({70, 10}, {20, 20}, {1, 1, 1, 1});  // outside the viewport: clipped
    canvas->render();
    const std::vector<glm::u8vec4> pixels = readTarget();
    // The viewport's top edge is at 8 + 64 = 72 from the bottom, 56 from the top.
    EXPECT_EQ(inkOf(pixels, targetSize, targetSize), (PixelBox{16, 56, 20, 60}));
}

TEST_F(CanvasTest, UnusableViewportOrInputWritesALineAndDrawsNothing) {
    Messages messages;
    // A zero-wide viewport is refused at render() with one line, and nothing is drawn.
    canvas->setViewport(0, 0, 0, 64);
    canvas->rect({0, 0}, {40, 40}, {1, 1, 1, 1});
    canvas->render();
    EXPECT_EQ(inkOf(readTarget(), targetSize, targetSize), PixelBox{});
    canvas->setViewport(0, 0, targetSize, targetSize);
    // A NaN in a position, a colour or one polyline point drops the whole shape with one line
    // each.
    const float nan = std::nanf("");
    canvas->line({0, 0}, {nan, 4}, 2, {1, 1, 1, 1});
    canvas->circle({10, 10}, 5, {1, 1, nan, 1});
    canvas->polyline({{1, 1}, {5, 5}, {nan, 5}}, 2, {1, 1, 1, 1});
    canvas->image(0, {1, 1}, {5, 5});
    EXPECT_EQ(canvas->shapeCount(), 0u);
    // Lines appear in call order; the viewport line comes from the render() above.
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"Canvas viewport not usable: 0 x 64",
                                                        "Canvas::line: not a finite number; nothing drawn",
                                                        "Canvas::circle: not a finite number; nothing drawn",
                                                        "Canvas::polyline: not a finite number; nothing drawn",
                                                        "Canvas::image: texture 0; nothing drawn"}));
    // Empty and invisible shapes are no error and draw nothing either.
    canvas->line({5, 5}, {5, 5}, 2, {1, 1, 1, 1});
    canvas->polyline({{5, 5}, {5, 5}}, 2, {1, 1, 1, 1});
    canvas->rect({5, 5}, {-3, 4}, {1, 1, 1, 1});
    canvas->circle({5, 5}, 3, {1, 1, 1, 0});
    canvas->triangle({1, 1}, {2, 2}, {3, 3}, {1, 1, 1, 1});
    EXPECT_EQ(canvas->shapeCount(), 0u);
    canvas->rect({2, 2}, {4, 4}, {1, 1, 1, 1});
    canvas->render();
    // The square at (2, 2), 4 wide, inks exactly x 2..6 and y 2..6.
    EXPECT_EQ(inkOf(readTarget(), targetSize, targetSize), (PixelBox{2, 2, 6, 6}));
    // Still five: the silent drops and this render() wrote nothing more.
    EXPECT_EQ(messages.lines.size(), 5u);
    expectNoGlError();
}

// render() forgets what it drew; the next frame starts empty.
TEST_F(CanvasTest, RenderForgetsTheShapes) {
    canvas->rect({2, 2}, {4, 4}, {1, 1, 1, 1});
    canvas->render();
    EXPECT_EQ(canvas->shapeCount(), 0u);
    // Clearing wipes the first render's ink, so an empty target after the second render() shows
    // that the shapes were forgotten.
    clearTarget();
    canvas->render();
    EXPECT_EQ(inkOf(readTarget(), targetSize, targetSize), PixelBox{});
}

TEST_F(CanvasTest, SteadyFramesAllocateNothing) {
    const GLuint texture = makeTestTexture();
    std::vector<glm::vec2> points;
    // 500 points on a sine wave, 0.25 apart in x, swinging 30 pixels about y 64.
    for (int i = 0; i < 500; ++i) {
        const auto step = static_cast<float>(i);
        points.emplace_back(0.25f * step, 64.0f + 30.0f * std::sin(0.1f * step));
    }
    // Each frame moves the points and circles but keeps every shape count the same, so buffer
    // sizes stay steady.
    const auto frame = [&](float shift) {
        for (glm::vec2& point : points) point.y += shift;
        canvas->polyline(points, 1.5f, {0.1f, 0.6f, 1.0f, 1.0f});
        for (int i = 0; i < 50; ++i) canvas->circle({static_cast<float>(i) * 2.5f, 30.0f + shift}, 6.0f, {1, 0, 0, 0.5f});
        canvas->rect({4, 4}, {60, 20}, {0, 0, 0, 0.5f}, 6.0f);
        canvas->image(texture, {70, 70}, {30, 30});
        canvas->render();
    };
    // Three warm-up frames let Canvas's buffers grow to their steady size before counting starts.
    for (int i = 0; i < 3; ++i) frame(0.5f);
    const std::uint64_t before = allocationCount();
    for (int i = 0; i < 5; ++i) frame(-0.25f);
    // Five more frames of the same shape counts must add no heap allocation to allocationCount().
    EXPECT_EQ(allocationCount() - before, 0u);
    expectNoGlError();
    glDeleteTextures(1, &texture);
}

}  // namespace

}  // namespace quillbeck::test
