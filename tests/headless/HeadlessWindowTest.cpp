// Headless windows: creation with no display, the frame loop's counts, pixels read back,
// and several contexts in one process. ctest runs these with DISPLAY unset.

#include "opengl/GlContext.h"
#include "opengl/Mesh.h"
#include "opengl/Window.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/headless/DecodePng.h"
#include "tests/support/MarkerPicture.h"
#include "tests/support/GlTest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::GlContext;
using nuv::talmo::opengl::Image;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::StderrCapture;

namespace fs = std::filesystem;

// Reads pixel (x, y) from a row-major, top-row-first buffer of 4 bytes per pixel, so callers must
// keep x and y inside the image; for example (29, 19) in a 200-wide image starts at (19 * 200 +
// 29) * 4 = 15316.
glm::u8vec4 pixelOf(const Image& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// A headless window must come up with DISPLAY unset, have a null handle(), own a context that
// creation makes current, and report the requested size for both the window and the framebuffer.
TEST(HeadlessCreate, NeedsNoDisplay) {
    // ctest clears DISPLAY for these tests; run by hand, they must not lean on one either.
    unsetenv("DISPLAY");
    Window window;
    ASSERT_EQ(window.createHeadless(320, 200), 0);
    EXPECT_TRUE(window.isHeadless());
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_NE(window.context(), nullptr);
    EXPECT_EQ(GlContext::current(), window.context());
    EXPECT_EQ(window.getWidth(), 320u);
    EXPECT_EQ(window.getHeight(), 200u);
    EXPECT_EQ(window.getFramebufferWidth(), 320u);
    EXPECT_EQ(window.getFramebufferHeight(), 200u);

    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Folds the version into one number, so 4.3 gives 43 and 4.6 gives 46; a core profile of at
    // least 4.3 is required.
    EXPECT_GE(major * 10 + minor, 43);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // The default framebuffer: RGBA8 and a 24-bit depth buffer, one sample.
    GLint red = 0;
    GLint alpha = 0;
    GLint depth = 0;
    // Starts at -1 so that a query which writes nothing cannot pass the check against 0.
    GLint samples = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    // Depth is asked of the GL_DEPTH attachment; GL_BACK_LEFT holds only the colour buffer.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(alpha, 8);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Any query above that was invalid for this context would leave its error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One refused size: name becomes the test's suffix, and line is the text the single stderr line
// must start with.
struct BadSize {
    const char* name;
    int width;
    int height;
    const char* line;
};

class HeadlessBadSize : public ::testing::TestWithParam<BadSize> {};

// Each bad size must fail with -1, write exactly one line, leave the Window neither headless nor
// holding a context, and still accept a valid size afterwards.
TEST_P(HeadlessBadSize, IsRefusedWithItsReasonAndTheWindowStaysUsable) {
    const BadSize c = GetParam();
    Window window;
    // Collects what is written to stderr from here on, returned by text().
    StderrCapture capture;
    EXPECT_EQ(window.createHeadless(c.width, c.height), -1);
    const std::string text = capture.text();
    // rfind(line, 0) == 0 is a prefix test, because the TooWide and TooTall messages go on with
    // the driver's own limit and only their start is fixed.
    EXPECT_EQ(text.rfind(c.line, 0), 0u) << text;
    // Exactly one newline means the refusal is reported once.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(window.isHeadless());
    EXPECT_EQ(window.context(), nullptr);
    // A refused size leaves the Window free for a good one.
    ASSERT_EQ(window.createHeadless(16, 8), 0);
    EXPECT_EQ(window.getFramebufferWidth(), 16u);
    EXPECT_EQ(window.runFrames(1), 0);
}

// 1 << 20 is 1048576 in one dimension, which is expected to exceed the driver's largest size; the
// lambda names each instance after its case, as in
// Sizes/HeadlessBadSize.IsRefusedWithItsReasonAndTheWindowStaysUsable/ZeroWidth.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HeadlessBadSize,
    ::testing::Values(
        BadSize{"ZeroWidth", 0, 64, "Cannot create headless window: invalid size 0x64 (needs at least 1x1)\n"},
        BadSize{"ZeroHeight", 64, 0, "Cannot create headless window: invalid size 64x0 (needs at least 1x1)\n"},
        BadSize{"Negative", -640, 480, "Cannot create headless window: invalid size -640x480 (needs at least 1x1)\n"},
        BadSize{"TooWide", 1 << 20, 4, "Cannot create headless window: 1048576x4 is larger than the driver's largest"},
        BadSize{"TooTall", 4, 1 << 20, "Cannot create headless window: 4x1048576 is larger than the driver's largest"}),
    [](const ::testing::TestParamInfo<BadSize>& info) { return std::string(info.param.name); });

// A Window that already holds a headless window refuses a second of either kind, with one line
// each, and keeps its first context and size.
TEST(HeadlessCreate, AWindowHoldsOneWindowOfEitherKind) {
    Window window;
    ASSERT_EQ(window.createHeadless(32, 32), 0);
    const GlContext::Id first = window.context();
    StderrCapture capture;
    EXPECT_EQ(window.createHeadless(64, 64), -1);
    // Refused before GLFW is asked, so no display is needed to hear it.
    EXPECT_EQ(window.create(64, 64, "second", false, 0, false), -1);
    EXPECT_EQ(capture.text(), "Window already created\nWindow already created\n");
    EXPECT_EQ(window.context(), first);
    EXPECT_EQ(window.getFramebufferWidth(), 32u);
}

// What runFrames did: the frames begun, the tick and render calls, its result.
struct FrameRun {
    int count;        // runFrames' argument
    int closeInTick;  // close() in this frame's tick (1-based), 0: never
    int tickFails;    // the tick returns 3 in this frame, 0: never
    int renderFails;  // the render returns -2 in this frame, 0: never
    int frames;       // expected frames begun
    int renders;      // expected render calls
    int result;       // expected result
    // Suffix of the generated test's name.
    const char* name;
};

class RunFrames : public ::testing::TestWithParam<FrameRun> {};

// Both callbacks count their own calls from 1, so closeInTick and tickFails name a frame by number
// and renderFails names the nth render call.
TEST_P(RunFrames, RunsTheCountUnlessClosedOrFailed) {
    const FrameRun c = GetParam();
    Window window;
    ASSERT_EQ(window.createHeadless(8, 8), 0);
    int ticks = 0;
    int renders = 0;
    // ticks equals the 1-based frame number, because each frame begun calls the tick once.
    window.setTickCallback([&](Window* w, double) {
        ++ticks;
        if (ticks == c.closeInTick) w->close();
        return ticks == c.tickFails ? 3 : 0;
    });
    window.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
        ++renders;
        return renders == c.renderFails ? -2 : 0;
    });
    StderrCapture capture;
    EXPECT_EQ(window.runFrames(c.count), c.result);
    // Called only to swallow whatever the failing cases write; the text is not checked.
    capture.text();
    EXPECT_EQ(window.getFrameCount(), static_cast<std::uint64_t>(c.frames));
    EXPECT_EQ(ticks, c.frames);
    EXPECT_EQ(renders, c.renders);
}

// None shows that a count of 0 begins no frame and returns 0. TickFailsInTheFourth begins 4
// frames, but the fourth tick's 3 ends the loop before that frame's render, giving 3 renders and a
// result of 3. RenderFailsInTheSecond stops after frame 2 and returns -2. The 250 case checks that
// a long run is counted in full.
INSTANTIATE_TEST_SUITE_P(Cases, RunFrames,
                         ::testing::Values(FrameRun{5, 0, 0, 0, 5, 5, 0, "AllOfThem"},
                                           FrameRun{0, 0, 0, 0, 0, 0, 0, "None"},
                                           FrameRun{1, 0, 0, 0, 1, 1, 0, "One"},
                                           // close() ends the loop after the frame it came in.
                                           FrameRun{5, 3, 0, 0, 3, 3, 0, "ClosedInTheThird"},
                                           FrameRun{5, 0, 4, 0, 4, 3, 3, "TickFailsInTheFourth"},
                                           FrameRun{5, 0, 0, 2, 2, 2, -2, "RenderFailsInTheSecond"},
                                           FrameRun{250, 0, 0, 0, 250, 250, 0, "MoreThanTheFrameRing"}),
                         [](const ::testing::TestParamInfo<FrameRun>& info) { return std::string(info.param.name); });

// Frame counts keep adding across runFrames calls, and both a negative count and a Window never
// created return -1 without calling the tick.
TEST(RunFramesMore, CountsOnAcrossCallsAndRefusesANegativeCount) {
    Window window;
    ASSERT_EQ(window.createHeadless(8, 8), 0);
    int ticks = 0;
    window.setTickCallback([&](Window*, double delta) {
        ++ticks;
        // The time between frames must never be negative, including in the first frame.
        EXPECT_GE(delta, 0.0);
        return 0;
    });
    EXPECT_EQ(window.runFrames(2), 0);
    EXPECT_EQ(window.runFrames(3), 0);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(window.getFrameCount(), 5u);

    StderrCapture capture;
    EXPECT_EQ(window.runFrames(-1), -1);
    EXPECT_EQ(capture.text(), "Cannot run -1 frames: the count is negative\n");
    // The refused run called no tick, so the count stays at 5.
    EXPECT_EQ(ticks, 5);

    // Never created, so it has no context to run in.
    Window never;
    StderrCapture neverCapture;
    EXPECT_EQ(never.runFrames(3), -1);
    EXPECT_EQ(neverCapture.text(), "Cannot run a window that was not created\n");
}

// run() with no count loops until close(); close() in the 10th render still lets that frame
// finish, so exactly 10 frames are counted.
TEST(RunFramesMore, CloseEndsRunAfterTheFrameAndKeepsItClosed) {
    Window window;
    ASSERT_EQ(window.createHeadless(8, 8), 0);
    int renders = 0;
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        if (++renders == 10) w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(renders, 10);
    EXPECT_EQ(window.getFrameCount(), 10u);
    // Nobody reopens a headless window: later loops run no frame.
    EXPECT_EQ(window.run(), 0);
    // A bounded run on a closed window also begins no frame and still returns 0.
    EXPECT_EQ(window.runFrames(4), 0);
    EXPECT_EQ(renders, 10);
}


// The checks expect paintMarkers(200, 100, 30, 20) to leave a red 30x20 block at the top-left,
// blue elsewhere and white at the bottom-right pixel; each pair sits on either side of an edge
// (29/30, 19/20, 198/199), so an off-by-one or a flipped row order fails.
void expectMarkers(const Image& image) {
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 100);
    EXPECT_EQ(pixelOf(image, 0, 0), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(pixelOf(image, 29, 19), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(pixelOf(image, 30, 19), glm::u8vec4(0, 0, 255, 255));
    EXPECT_EQ(pixelOf(image, 29, 20), glm::u8vec4(0, 0, 255, 255));
    EXPECT_EQ(pixelOf(image, 199, 99), glm::u8vec4(255, 255, 255, 255));
    EXPECT_EQ(pixelOf(image, 198, 99), glm::u8vec4(0, 0, 255, 255));
}

// Pixels read inside the render callback and after runFrames returns must both come out top row
// first, and the second read shows that the last frame is still in the framebuffer after the loop.
TEST(HeadlessPixels, ReadBackTopRowFirstInTheFrameAndAfterTheLoop) {
    Window window;
    ASSERT_EQ(window.createHeadless(200, 100), 0);
    Image during;
    window.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
        paintMarkers(200, 100, 30, 20);
        // Inside the callback, the loop has this window's context current.
        during = window.readPixels();
        return 0;
    });
    ASSERT_EQ(window.runFrames(2), 0);
    expectMarkers(during);
    expectMarkers(window.readPixels());
}

// With no render callback, runFrames must still clear to the colour from setBackgroundColor; a
// tolerance of 1 absorbs the rounding of 0.5 * 255 = 127.5.
TEST(HeadlessPixels, TheLoopClearsToTheBackgroundColour) {
    Window window;
    ASSERT_EQ(window.createHeadless(40, 30), 0);
    window.setBackgroundColor({1.0f, 0.5f, 0.0f, 1.0f});
    ASSERT_EQ(window.runFrames(1), 0);
    const Image image = window.readPixels();
    ASSERT_EQ(image.rgba.size(), 40u * 30u * 4u);
    // Steps of 29 and 39 visit only y 0 and 29 and x 0 and 39, which are the four corners.
    for (int y = 0; y < 30; y += 29) {
        for (int x = 0; x < 40; x += 39) {
            EXPECT_TRUE(quillbeck::test::colorNear(pixelOf(image, x, y), {1.0f, 0.5f, 0.0f, 1.0f}, 1)) << x << "," << y;
        }
    }
}

// saveScreenshot must write a PNG that decodes, through stb_image rather than the code under test,
// to exactly the bytes readPixels returns.
TEST(HeadlessPixels, ScreenshotIsThePngOfReadPixels) {
    Window window;
    ASSERT_EQ(window.createHeadless(200, 100), 0);
    window.setRenderCallback([](Window*, double, const glm::mat4&, const glm::mat4&) {
        paintMarkers(200, 100, 30, 20);
        return 0;
    });
    ASSERT_EQ(window.runFrames(1), 0);
    // The process id in the name keeps parallel test processes from writing to the same file.
    const fs::path path = fs::temp_directory_path() / ("quillbeck-headless-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(window.saveScreenshot(path.string()));
    const Image decoded = quillbeck::test::decodePng(path);
    // Removed before the checks, so a failing expectation leaves no file behind.
    fs::remove(path);
    const Image expected = window.readPixels();
    EXPECT_EQ(decoded.width, 200);
    EXPECT_EQ(decoded.height, 100);
    EXPECT_TRUE(decoded.rgba == expected.rgba);
    expectMarkers(decoded);

    StderrCapture capture;
    // A missing directory must make saveScreenshot return false and write one line with the path
    // and the system's error text.
    EXPECT_FALSE(window.saveScreenshot("/nonexistent-quillbeck-dir/shot.png"));
    EXPECT_EQ(capture.text(),
              "Cannot save screenshot \"/nonexistent-quillbeck-dir/shot.png\": No such file or directory\n");
}

// A triangle over the whole viewport in one colour.
class Fill {
public:
    // Identity projection and view make vertex coordinates clip coordinates; the triangle (-1,-1),
    // (3,-1), (-1,3) has x + y <= 2 along its long edge, so it covers the whole square [-1,1]² and
    // colours every pixel. It is built in whatever context is current at construction.
    explicit Fill(glm::vec4 color) : shader(std::make_shared<VertexColorShader>()), mesh("fill", GL_TRIANGLES) {
        shader->build();
        shader->setUniform(nuv::talmo::opengl::Shader::uniformProjection, false, glm::mat4(1.0f));
        shader->setUniform(nuv::talmo::opengl::Shader::uniformView, false, glm::mat4(1.0f));
        const glm::vec3 corners[] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        std::vector<Vertex> vertices(3);
        for (int i = 0; i < 3; ++i) {
            vertices[static_cast<std::size_t>(i)].coord = corners[i];
            vertices[static_cast<std::size_t>(i)].color = color;
        }
        mesh.setVertices(vertices);
        mesh.setShader(shader);
    }
    // Draws with an identity model matrix.
    void render() const { mesh.render(glm::mat4(1.0f), 0); }

private:
    // Shared with the mesh through setShader.
    std::shared_ptr<VertexColorShader> shader;
    Mesh mesh;
};

// Two headless windows in one process: each runFrames makes its own window's context current, so
// the red and green fills land in their own framebuffers, and readPixels refuses a window whose
// context is not current.
TEST(HeadlessContexts, EachWindowDrawsInItsOwnContext) {
    Window first;
    ASSERT_EQ(first.createHeadless(16, 16), 0);
    const Fill red({1, 0, 0, 1});
    first.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
        red.render();
        return 0;
    });
    {
        Window second;
        ASSERT_EQ(second.createHeadless(24, 24), 0);
        // Creating a window makes its context current in place of the first one's.
        EXPECT_EQ(GlContext::current(), second.context());
        const Fill green({0, 1, 0, 1});
        second.setRenderCallback([&](Window*, double, const glm::mat4&, const glm::mat4&) {
            green.render();
            return 0;
        });
        // Each loop makes its own context current for its frames.
        ASSERT_EQ(first.runFrames(1), 0);
        // The context stays current after runFrames returns, and the readback below relies on
        // this.
        EXPECT_EQ(GlContext::current(), first.context());
        ASSERT_EQ(second.runFrames(1), 0);
        // Running first again makes its context current for the read that follows.
        ASSERT_EQ(first.runFrames(1), 0);
        const Image firstPicture = first.readPixels();
        ASSERT_EQ(firstPicture.width, 16);
        EXPECT_EQ(pixelOf(firstPicture, 8, 8), glm::u8vec4(255, 0, 0, 255));
        // Another window's context would read another framebuffer.
        StderrCapture capture;
        // After first ran, second's context is not current, so the read gives an empty image and
        // one line.
        EXPECT_TRUE(second.readPixels().rgba.empty());
        EXPECT_EQ(capture.text(), "Cannot read pixels: the window's OpenGL context is not current\n");
        ASSERT_EQ(second.runFrames(1), 0);
        const Image secondPicture = second.readPixels();
        ASSERT_EQ(secondPicture.width, 24);
        EXPECT_EQ(pixelOf(secondPicture, 12, 12), glm::u8vec4(0, 255, 0, 255));
        // The callback captures green by reference, and green is destroyed before second at the
        // end of the block, so the callback is cleared first.
        second.setRenderCallback(nullptr);
    }
    // The first window's objects go in its own context.
    ASSERT_EQ(first.runFrames(1), 0);
    // red is declared after first, so it is destroyed before first; clearing the callback leaves
    // nothing that refers to it.
    first.setRenderCallback(nullptr);
}

// GL objects are deleted only while the context they were made in is current: a shader released
// under another context is left alone with one line, and its program still exists in its own
// context afterwards.
TEST(HeadlessContexts, ObjectsAreDeletedOnlyInTheirOwnContext) {
    auto first = std::make_unique<Window>();
    ASSERT_EQ(first->createHeadless(16, 16), 0);
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    const GLuint program = shader->programId();
    ASSERT_NE(program, 0u);

    {
        Window second;
        ASSERT_EQ(second.createHeadless(16, 16), 0);
        // The same name in the second context is not the shader's program.
        StderrCapture capture;
        // Moving and then resetting drops the last reference while the second window's context is
        // current.
        auto moved = std::move(shader);
        moved.reset();
        EXPECT_EQ(capture.text(), "Shader program " + std::to_string(program) +
                                      " left alone: the OpenGL context it was made in is not current\n");
        EXPECT_EQ(GlContext::current(), second.context());
    }
    // As with windows, a window that goes while current leaves no context current.
    EXPECT_EQ(GlContext::current(), nullptr);
    ASSERT_TRUE(GlContext::makeCurrent(first->context()));
    // The program was left alone, so its name still refers to a program in the first context.
    EXPECT_TRUE(glIsProgram(program));

    // A render callback's share of a shader goes while the window's own context is current,
    // even when another is current at the window's end.
    auto held = std::make_shared<VertexColorShader>();
    held->build();
    // The lambda holds a copy of held, so after held.reset() the callback holds the only
    // reference.
    first->setRenderCallback([held](Window*, double, const glm::mat4&, const glm::mat4&) { return 0; });
    held.reset();
    // Creating third makes its context current, so first is destroyed while another context is
    // current.
    Window third;
    ASSERT_EQ(third.createHeadless(8, 8), 0);
    StderrCapture capture;
    // Destroying first must release the callback's shader in first's own context, writing nothing,
    // and then leave third's context current.
    first.reset();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(GlContext::current(), third.context());
}

}  // namespace
