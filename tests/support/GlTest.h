#pragma once

#include "opengl/Window.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace quillbeck::test {

// Whether fixtures make headless windows (Window::createHeadless) unless they ask for a
// window on the display: true in the test programs that link HeadlessWindows.cpp, which
// run with no display, false in the others.
bool headlessByDefault();
// Called by HeadlessWindows.cpp before main.
void makeHeadlessTheDefault();

// Window parameters of a test fixture; the defaults match the viewer except that vsync is
// off, so that frame loops in tests are not throttled. A headless window uses only the
// size: it has one sample and never changes size.
struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool resizable = true;
    int samples = 0;
    bool vsync = false;
    bool headless = headlessByDefault();
};

// Makes `window` as `options` say, headless or on the display; create()'s result.
int createWindow(nuv::talmo::opengl::Window& window, const WindowOptions& options);

// Collects GL errors reported through synchronous debug output and glGetError.
class GlErrorSink {
public:
    void install();
    // Every error seen since the last call, one line each; empty when there was none.
    std::vector<std::string> take();

private:
    std::vector<std::string> messages;
};

// A test with a real, created Window (headless or on the display, see WindowOptions) and
// its GL context current. Any GL error left at the
// end of a test fails it; call expectNoGlError() after draws to fail at the spot.
class GlTest : public ::testing::Test {
protected:
    virtual WindowOptions windowOptions() const { return {}; }
    void SetUp() override;
    void TearDown() override;

    void expectNoGlError();
    // Discards errors a test provoked on purpose.
    void clearGlErrors();

    nuv::talmo::opengl::Window window;
    GlErrorSink glErrors;
};

// RGBA of one pixel of the bound read framebuffer (default: the back buffer), with y
// counted from the top of a viewport `height` pixels tall.
glm::u8vec4 readPixelFromTop(int x, int y, int height);
// RGBA of one pixel, GL convention (y from the bottom).
glm::u8vec4 readPixel(int x, int y);
// All pixels of a rectangle, GL convention, rows bottom to top, 4 bytes each.
std::vector<glm::u8vec4> readPixels(int x, int y, int width, int height);
// The viewport GL holds now: x, y, width, height.
std::array<GLint, 4> currentViewport();

// Whether every channel of `actual` is within `tolerance` (in 0..255 units) of `expected`
// (0..1 floats).
::testing::AssertionResult colorNear(glm::u8vec4 actual, glm::vec4 expected, int tolerance);

// The message of the std::runtime_error that `action` throws, or "" when it throws nothing.
std::string thrownMessage(const std::function<void()>& action);

// Captures standard error for the life of the object; text() ends the capture.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();

private:
    bool capturing = true;
};

}  // namespace quillbeck::test
