// Costs of the viewer's frame and of its frame-rate text. Draw benchmarks end with
// glFinish, so they include the driver's rendering, not only the submission.

#include "bench/Harness.h"
#include "opengl/object/AxisLine.h"
#include "opengl/object/Cube.h"
#include "opengl/object/Text.h"
#include "opengl/shader/VertexColorShader.h"
#include "sample/Viewer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::AxisLine;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::VertexColorShader;

// The viewer's scene.
struct Scene {
    Scene() {
        cube.init();
        axisLine.init();
        text.loadFont(fontPath());
        text.setViewport(0, 0, windowWidth, windowHeight);
        colorShader->build();
        cube.setShader(colorShader);
        axisLine.setShader(colorShader);
        cube.setModelMatrix(viewer::initialCubeTilt());
    }

    void drawFrameRate(double delta) {
        text.drawText(viewer::toUtf16(viewer::frameRateText(delta)), viewer::frameRatePen,
                      viewer::frameRatePixelSize, viewer::frameRateColor);
    }

    Cube cube;
    AxisLine axisLine;
    Text text;
    std::shared_ptr<VertexColorShader> colorShader = std::make_shared<VertexColorShader>();
};

constexpr double frameDelta = 1.0 / 60.0;  // seconds

// What the viewer does between two buffer swaps: tick, clear, render callback.
void BM_ViewerFrame(benchmark::State& state) {
    Scene scene;
    const glm::mat4 projection = window().projectionMatrix();
    const glm::mat4 view = window().viewMatrix();
    for (auto _ : state) {
        scene.cube.setModelMatrix(viewer::spin(scene.cube.modelMatrix(), frameDelta));
        glViewport(0, 0, windowWidth, windowHeight);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.colorShader->setUniform(Shader::uniformProjection, false, projection);
        scene.colorShader->setUniform(Shader::uniformView, false, view);
        scene.axisLine.render();
        scene.cube.render();
        scene.text.render();
        scene.drawFrameRate(frameDelta);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
}
BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameRateText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(viewer::toUtf16(viewer::frameRateText(frameDelta)));
}
BENCHMARK(BM_FrameRateText);

// Layout, upload and the glyph pass of the frame-rate string, every glyph already cached.
void BM_DrawTextFrameRate(benchmark::State& state) {
    Scene scene;
    scene.drawFrameRate(frameDelta);
    for (auto _ : state) {
        scene.drawFrameRate(frameDelta);
        glFinish();
    }
}
BENCHMARK(BM_DrawTextFrameRate)->Unit(benchmark::kMicrosecond);

void BM_LoadGlyphCached(benchmark::State& state) {
    Scene scene;
    scene.text.loadGlyph(U'F', viewer::frameRatePixelSize);
    for (auto _ : state) benchmark::DoNotOptimize(&scene.text.loadGlyph(U'F', viewer::frameRatePixelSize));
}
BENCHMARK(BM_LoadGlyphCached);

}  // namespace

}  // namespace quillbeck::bench
