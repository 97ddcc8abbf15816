#pragma once

#include "opengl/Window.h"
#include "tests/support/GlTest.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbeck::test {

// A Window whose camera state and matrix providers a test may set directly.
class TestWindow : public nuv::talmo::opengl::Window {
public:
    using Window::distance;
    using Window::framebufferSizeEvent;
    using Window::windowSizeEvent;
    using Window::pitch;
    using Window::projectionProvider;
    using Window::viewProvider;
    using Window::yaw;
};

// A resize as GLFW delivers it on X11: the framebuffer-size event, then the window-size
// event, both with the same size.
inline void resizeAsOnX11(nuv::talmo::opengl::Window& window, int width, int height) {
    window.onFramebufferSize(width, height);
    window.onWindowSize(width, height);
}

// A created window of type W (1280 x 720, resizable, no multisampling, vsync off) with its
// context current; any GL error left at the end fails the test.
template <class W>
class WindowTest : public ::testing::Test {
protected:
    virtual std::string title() const { return "Quillbeck window test"; }

    void SetUp() override {
        ASSERT_EQ(window.create(1280, 720, title().c_str(), true, 0, false), 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        glErrors.install();
    }

    void TearDown() override {
        for (const std::string& error : glErrors.take()) ADD_FAILURE() << "GL error: " << error;
        glDebugMessageCallback(nullptr, nullptr);
    }

    W window;
    GlErrorSink glErrors;
};

}  // namespace quillbeck::test
