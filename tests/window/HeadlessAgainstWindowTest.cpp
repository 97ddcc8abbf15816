// A headless window draws what a window on the display draws, and both kinds live side by
// side in one process; runFrames on a window.

#include "opengl/GlContext.h"
#include "opengl/Window.h"
#include "opengl/object/AxisLine.h"
#include "opengl/object/Cube.h"
#include "opengl/object/Model.h"
#include "opengl/object/Text.h"
#include "opengl/shader/LitShader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::GlContext;
using nuv::talmo::opengl::Image;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::AxisLine;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::object::Model;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::LitShader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::GlfwSpy;
using quillbeck::test::StderrCapture;

constexpr int width = 480;  // both windows' framebuffers, pixels
constexpr int height = 270;

// The viewer's picture at a fixed moment, and more: the tilted cube, the axis lines, a
// textured glTF box beside the cube and a line of text over them. Built in the context
// current at construction; the window's render callback owns it, so that it goes with
// that window's context current.
class Scene {
public:
    Scene() : colourShader(std::make_shared<VertexColorShader>()), litShader(std::make_shared<LitShader>()) {
        cube.init();
        axisLine.init();
        colourShader->build();
        cube.setShader(colourShader);
        axisLine.setShader(colourShader);
        cube.setModelMatrix(glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::normalize(glm::vec3(1, 1, 0))));
        litShader->build();
        model.load("/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
        model.setShader(litShader);
        model.setModelMatrix(glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 3.5f}), glm::vec3(2.0f)));
        text.loadFont("/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc");
        text.setViewport(0, 0, width, height);
    }

    // Draws the frame; the text shows from the second frame on, as in the viewer.
    void render(const glm::mat4& projection, const glm::mat4& view) {
        for (Shader* shader : {static_cast<Shader*>(colourShader.get()), static_cast<Shader*>(litShader.get())}) {
            shader->setUniform(Shader::uniformProjection, false, projection);
            shader->setUniform(Shader::uniformView, false, view);
        }
        axisLine.render();
        cube.render();
        model.render();
        text.render();
        text.drawText(u"Headless 4.3 \u00c4\u00d6\u00dc \uac00\ub098", {24.0f, 24.0f}, 24, {1.0f, 0.0f, 0.0f, 1.0f});
    }

private:
    std::shared_ptr<VertexColorShader> colourShader;
    std::shared_ptr<LitShader> litShader;
    Cube cube;
    AxisLine axisLine;
    Model model;
    Text text;
};

// Installs a scene on the window, made in its context, whose render callback keeps the
// frame's pixels in `picture`.
void showScene(Window& window, Image& picture) {
    GlContext::makeCurrent(window.context());
    auto scene = std::make_shared<Scene>();
    window.setOrbit(30.0f, 20.0f, 9.0f);
    window.setRenderCallback([scene, &picture](Window* w, double, const glm::mat4& projection, const glm::mat4& view) {
        scene->render(projection, view);
        picture = w->readPixels();
        return 0;
    });
}

struct Difference {
    int largest = 0;   // over the colour channels of every pixel, in 0..255 units
    int pixels = 0;    // pixels with any channel different
};

Difference compare(const Image& a, const Image& b) {
    Difference difference;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int largest = 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            largest = std::max(largest, std::abs(int(a.rgba[i + channel]) - int(b.rgba[i + channel])));
        }
        difference.largest = std::max(difference.largest, largest);
        if (largest > 0) ++difference.pixels;
    }
    return difference;
}

// Pixels that are not the background: the picture has something in it to compare.
int drawnPixels(const Image& image) {
    int drawn = 0;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 77) ++drawn;
    }
    return drawn;
}

// Creating a window makes GLX contexts current, which libglvnd refuses (ending the process
// with an X error) while an EGL context is: the headless context gives way, and is current
// again when the window is refused. Run first in its process, this also takes the path
// that asks the driver for its largest framebuffer through a hidden window.
TEST(HeadlessAgainstWindow, AWindowRefusedWhileHeadlessIsCurrentLeavesItCurrent) {
    Window headless;
    ASSERT_EQ(headless.createHeadless(32, 32), 0);
    Window refused;
    StderrCapture capture;
    EXPECT_EQ(refused.create(100000, 100000, "Quillbeck refused", false, 0, false), -1);
    EXPECT_NE(capture.text().find("is larger than the driver's largest framebuffer"), std::string::npos);
    EXPECT_EQ(GlContext::current(), headless.context());
    EXPECT_EQ(headless.runFrames(1), 0);
}

// The same scene in a window on the display (no multisampling, as a headless window has
// none) and in a headless window, their frames interleaved so that every frame switches
// between a GLX and an EGL context: the pictures are equal within 2 levels per channel
// (both come from the same driver; the tolerance allows for rounding between visuals).
TEST(HeadlessAgainstWindow, DrawTheSamePicture) {
    Window window;
    ASSERT_EQ(window.create(width, height, "Quillbeck headless comparison", false, 0, false), 0);
    Window headless;
    ASSERT_EQ(headless.createHeadless(width, height), 0);
    Image onDisplay;
    Image offscreen;
    showScene(window, onDisplay);
    showScene(headless, offscreen);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(window.runFrames(1), 0);
        EXPECT_EQ(GlContext::current(), window.context());
        ASSERT_EQ(headless.runFrames(1), 0);
        EXPECT_EQ(GlContext::current(), headless.context());
    }
    ASSERT_EQ(onDisplay.width, width);
    ASSERT_EQ(offscreen.width, width);
    ASSERT_EQ(offscreen.height, height);
    // The cube, the box and the text cover a good part of the frame.
    EXPECT_GT(drawnPixels(offscreen), width * height / 20);
    const Difference difference = compare(onDisplay, offscreen);
    EXPECT_LE(difference.largest, 2) << difference.pixels << " pixels differ";
}

// Each window releases what its callbacks hold in its own context, whichever kind is
// current when it goes, and gives that context back.
TEST(HeadlessAgainstWindow, EachKindGoesInItsOwnContext) {
    auto headless = std::make_unique<Window>();
    ASSERT_EQ(headless->createHeadless(32, 32), 0);
    Image ignored;
    showScene(*headless, ignored);
    Window window;
    ASSERT_EQ(window.create(64, 64, "Quillbeck headless beside", false, 0, false), 0);
    Image alsoIgnored;
    showScene(window, alsoIgnored);
    ASSERT_EQ(window.runFrames(1), 0);
    ASSERT_EQ(headless->runFrames(1), 0);
    GlContext::makeCurrent(window.context());
    StderrCapture capture;
    headless.reset();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(GlContext::current(), window.context());
    EXPECT_EQ(glfwGetCurrentContext(), window.handle());

    auto second = std::make_unique<Window>();
    ASSERT_EQ(second->createHeadless(16, 16), 0);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    StderrCapture windowCapture;
    {
        // A window deleted while a headless context is current releases its callbacks in its
        // own context and gives the headless one back.
        Window third;
        ASSERT_EQ(third.create(48, 48, "Quillbeck third", false, 0, false), 0);
        Image thirdPicture;
        showScene(third, thirdPicture);
        ASSERT_EQ(second->runFrames(1), 0);
    }
    EXPECT_EQ(windowCapture.text(), "");
    EXPECT_EQ(GlContext::current(), second->context());
    second.reset();
    ASSERT_TRUE(GlContext::makeCurrent(window.context()));
    ASSERT_EQ(window.runFrames(1), 0);
}

TEST(RunFramesOnAWindow, SwapsAndPollsOncePerFrame) {
    Window window;
    ASSERT_EQ(window.create(64, 64, "Quillbeck frames", false, 0, false), 0);
    GlfwSpy::get().calls.clear();
    int renders = 0;
    window.setRenderCallback([&renders](Window*, double, const glm::mat4&, const glm::mat4&) {
        ++renders;
        return 0;
    });
    EXPECT_EQ(window.runFrames(3), 0);
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(window.getFrameCount(), 3u);
    EXPECT_EQ(GlfwSpy::get().calls, (std::vector<std::string>{"swap", "poll", "swap", "poll", "swap", "poll"}));

    // close() ends it after the frame it came in, as it ends run().
    window.setTickCallback([&renders](Window* w, double) {
        if (renders == 4) w->close();
        return 0;
    });
    EXPECT_EQ(window.runFrames(10), 0);
    EXPECT_EQ(renders, 5);
    EXPECT_TRUE(glfwWindowShouldClose(window.handle()));
    EXPECT_EQ(window.runFrames(2), 0);
    EXPECT_EQ(renders, 5);
    window.setTickCallback(nullptr);
}

}  // namespace
