// The Quillbeck viewer: a colour cube turning at the origin, the three axis lines and the
// frame rate in red at the top-left. Left-drag orbits the camera, the wheel zooms, closing
// the window quits. The font is read from res/D2Coding.ttc under the working directory.
//
//   quillbeck [--headless] [--frames N] [--screenshot PATH]
// draws with no display (--headless), stops after N frames, and saves the last frame as a
// PNG (see quillbeck::viewer::parseArguments).

#include "opengl/Window.h"
#include "opengl/object/AxisLine.h"
#include "opengl/object/Cube.h"
#include "opengl/object/Text.h"
#include "opengl/shader/VertexColorShader.h"
#include "sample/Viewer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::AxisLine;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::VertexColorShader;

// Started from another folder the viewer finds no font, and the library's lines that follow
// only say that the font did not open; this says where it looked and where the build put
// the font.
void reportMissingFont(const std::filesystem::path& font) {
    std::error_code error;
    if (std::filesystem::exists(font, error)) return;
    const std::filesystem::path copy = QUILLBECK_FONT_COPY;
    if (std::filesystem::exists(copy, error)) {
        std::cerr << "Font not found: " << font << ": the build folder has a copy at " << copy
                  << ", so run the viewer from " << copy.parent_path().parent_path() << std::endl;
    } else if (font == copy) {
        std::cerr << "Font not found: " << font << ": install fonts-naver-d2coding and build again"
                  << std::endl;
    } else {
        std::cerr << "Font not found: " << font << ": the build folder has no copy at " << copy
                  << " either: install fonts-naver-d2coding and build again" << std::endl;
    }
}

int createWindow(Window& window, const quillbeck::viewer::Options& options) {
    if (options.headless) return window.createHeadless(1280, 720);
    return window.create(1280, 720, "Quillbeck", true, 4, true);
}

// Every GL object of the scene is a local here, declared after the window, so an exception
// unwinds them in reverse order while the context still exists.
int runViewer(const quillbeck::viewer::Options& options) {
    Window window;
    if (createWindow(window, options) != 0) return EXIT_FAILURE;
    window.enablePerspective();

    Cube cube;
    AxisLine axisLine;
    Text text;
    cube.init();
    axisLine.init();
    const std::filesystem::path font = std::filesystem::current_path() / "res" / "D2Coding.ttc";
    reportMissingFont(font);
    text.loadFont(font);
    text.setViewport(0, 0, 1280, 720);

    auto colorShader = std::make_shared<VertexColorShader>();
    colorShader->build();
    cube.setShader(colorShader);
    axisLine.setShader(colorShader);
    cube.setModelMatrix(quillbeck::viewer::initialCubeTilt());

    window.setTickCallback([&cube](Window*, double delta) {
        cube.setModelMatrix(quillbeck::viewer::spin(cube.modelMatrix(), delta));
        return 0;
    });
    // The last frame of a counted run is saved from inside it, where its pixels are
    // dependable; a window closed by hand is saved after the loop.
    int framesDrawn = 0;
    bool saved = true;
    window.setRenderCallback([&cube, &axisLine, &text, colorShader, &options, &framesDrawn, &saved](
                                 Window* w, double delta, const glm::mat4& projection,
                                 const glm::mat4& view) {
        colorShader->setUniform(Shader::uniformProjection, false, projection);
        colorShader->setUniform(Shader::uniformView, false, view);
        axisLine.render();
        cube.render();
        // The overlay shows last frame's text; this frame's goes in after it is drawn.
        text.render();
        text.drawText(quillbeck::viewer::toUtf16(quillbeck::viewer::frameRateText(delta)),
                      quillbeck::viewer::frameRatePen, quillbeck::viewer::frameRatePixelSize,
                      quillbeck::viewer::frameRateColor);
        if (++framesDrawn == options.frames && !options.screenshot.empty()) {
            saved = w->saveScreenshot(options.screenshot);
        }
        return 0;
    });
    window.setResizeCallback(
        [&text](Window*, int width, int height) { text.setViewport(0, 0, width, height); });

    const int rc = options.frames > 0 ? window.runFrames(options.frames) : window.run();
    if (rc == 0 && options.frames == 0 && !options.screenshot.empty()) {
        saved = window.saveScreenshot(options.screenshot);
    }
    if (rc == 0 && !saved) return EXIT_FAILURE;
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const quillbeck::viewer::ParsedArguments parsed =
        quillbeck::viewer::parseArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    for (const std::string& note : parsed.notes) std::cerr << note << std::endl;
    if (!parsed.error.empty()) {
        std::cerr << "Cannot start the viewer: " << parsed.error << std::endl;
        return 2;
    }
    try {
        return runViewer(parsed.options);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}
