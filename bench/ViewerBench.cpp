// Costs of the viewer's frame and of its parts, on a real window and GL context. Draw
// benchmarks end with glFinish, so they include the driver's rendering, not only the
// submission. Needs a display: scripts/with-display.sh build/bench/quillbeck_bench

#include "opengl/Window.h"
#include "opengl/object/AxisLine.h"
#include "opengl/object/Cube.h"
#include "opengl/object/Text.h"
#include "opengl/shader/VertexColorShader.h"
#include "sample/Viewer.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

namespace {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::AxisLine;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::object::Text;
using nuv::talmo::opengl::shader::VertexColorShader;

// The viewer's scene, built once for every benchmark.
struct Scene {
    Scene() {
        cube.init();
        axisLine.init();
        text.loadFont(std::filesystem::path(QUILLBECK_BINARY_DIR) / "res" / "D2Coding.ttc");
        text.setViewport(0, 0, 1280, 720);
        colorShader->build();
        cube.setShader(colorShader);
        axisLine.setShader(colorShader);
        cube.setModelMatrix(quillbeck::viewer::initialCubeTilt());
    }

    Cube cube;
    AxisLine axisLine;
    Text text;
    std::shared_ptr<VertexColorShader> colorShader = std::make_shared<VertexColorShader>();
};

Window* window = nullptr;
Scene* scene = nullptr;

constexpr double frameDelta = 1.0 / 60.0;  // seconds

void drawFrameRate(double delta) {
    scene->text.drawText(quillbeck::viewer::toUtf16(quillbeck::viewer::frameRateText(delta)),
                         quillbeck::viewer::frameRatePen, quillbeck::viewer::frameRatePixelSize,
                         quillbeck::viewer::frameRateColor);
}

// What the viewer does between two buffer swaps: tick, clear, render callback.
void BM_ViewerFrame(benchmark::State& state) {
    const glm::mat4 projection = window->projectionMatrix();
    const glm::mat4 view = window->viewMatrix();
    for (auto _ : state) {
        scene->cube.setModelMatrix(quillbeck::viewer::spin(scene->cube.modelMatrix(), frameDelta));
        glViewport(0, 0, 1280, 720);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->colorShader->setUniform(Shader::uniformProjection, false, projection);
        scene->colorShader->setUniform(Shader::uniformView, false, view);
        scene->axisLine.render();
        scene->cube.render();
        scene->text.render();
        drawFrameRate(frameDelta);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
}
BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameRateText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            quillbeck::viewer::toUtf16(quillbeck::viewer::frameRateText(frameDelta)));
}
BENCHMARK(BM_FrameRateText);

// Layout, upload and the glyph pass of the frame-rate string, every glyph already cached.
void BM_DrawTextFrameRate(benchmark::State& state) {
    drawFrameRate(frameDelta);
    for (auto _ : state) {
        drawFrameRate(frameDelta);
        glFinish();
    }
}
BENCHMARK(BM_DrawTextFrameRate)->Unit(benchmark::kMicrosecond);

void BM_LoadGlyphCached(benchmark::State& state) {
    scene->text.loadGlyph(U'F', quillbeck::viewer::frameRatePixelSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(&scene->text.loadGlyph(U'F', quillbeck::viewer::frameRatePixelSize));
}
BENCHMARK(BM_LoadGlyphCached);

void BM_CubeMeshRender(benchmark::State& state) {
    scene->colorShader->setUniform(Shader::uniformProjection, false, window->projectionMatrix());
    scene->colorShader->setUniform(Shader::uniformView, false, window->viewMatrix());
    const auto& mesh = scene->cube.getMeshes().front();
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        mesh->render(scene->cube.modelMatrix(), 0);
        glFinish();
    }
    glDisable(GL_DEPTH_TEST);
}
BENCHMARK(BM_CubeMeshRender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Window viewerWindow;
    window = &viewerWindow;
    if (viewerWindow.create(1280, 720, "Quillbeck benchmarks", false, 4, false) != 0) return 1;
    try {
        Scene viewerScene;
        scene = &viewerScene;
        benchmark::RunSpecifiedBenchmarks();
        scene = nullptr;
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
