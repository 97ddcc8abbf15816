#pragma once

#include "opengl/Window.h"

#include <benchmark/benchmark.h>

#include <filesystem>

// What every benchmark shares: one window and its GL context, made by main() before any
// benchmark runs, and the font of the viewer.
namespace quillbeck::bench {

constexpr int windowWidth = 1280;   // pixels
constexpr int windowHeight = 720;   // pixels
constexpr unsigned pixelSize = 24;  // pixels per em of the benchmark text
// No multisampling: the default framebuffer of a plain GLFW window (and of ImGui's examples).
constexpr int windowSamples = 0;
// Frames drawn before measuring, so that glyphs are cached and the driver has compiled its
// shader variants: llvmpipe compiles a further one on the fifth draw with the same state.
constexpr int warmUpFrames = 10;

void setWindow(nuv::talmo::opengl::Window* window);
nuv::talmo::opengl::Window& window();

// D2Coding in the build tree, where the viewer reads it too.
std::filesystem::path fontPath();

// Clears colour and depth of the default framebuffer to opaque black, over the whole window.
void clearFrame();
// Waits for the driver to finish the frame, then shows it.
void finishAndSwap();

// A counter whose total is shown divided by the number of iterations.
inline benchmark::Counter perIteration(double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

}  // namespace quillbeck::bench
