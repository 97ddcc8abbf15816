#include "bench/Harness.h"

namespace quillbeck::bench {

namespace {

nuv::talmo::opengl::Window* benchWindow = nullptr;

}  // namespace

void setWindow(nuv::talmo::opengl::Window* window) { benchWindow = window; }

nuv::talmo::opengl::Window& window() { return *benchWindow; }

std::filesystem::path fontPath() {
    return std::filesystem::path(QUILLBECK_BINARY_DIR) / "res" / "D2Coding.ttc";
}

void clearFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    // Text leaves its own clear colour behind; every frame states the one it wants.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void finishAndSwap() {
    glFinish();
    glfwSwapBuffers(benchWindow->handle());
}

}  // namespace quillbeck::bench
