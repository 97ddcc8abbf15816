// Canvas against Dear ImGui's draw list: the same shapes, changing every frame, drawn by
// Canvas and by ImDrawList (anti-aliased lines and fill) with ImGui's OpenGL 3 backend, on
// the same GLFW window.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/TextFrames.h"
#include "opengl/Canvas.h"
#include "tests/support/AllocationCounter.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::Canvas;

constexpr std::size_t polylinePoints = 10000;
constexpr float polylineWidth = 1.5f;
constexpr std::size_t circleCount = 1000;
constexpr float circleRadius = 6.0f;
constexpr int framesInTurn = 16;  // different pictures drawn in turn
const glm::vec4 lineColour{0.1f, 0.6f, 1.0f, 1.0f};
const glm::vec4 circleColour{1.0f, 0.6f, 0.1f, 1.0f};

// What one frame draws, in both forms: the points of the polyline or the circles' centres.
struct ShapeFrame {
    std::vector<glm::vec2> points;
    std::vector<ImVec2> imguiPoints;
};

ImVec2 toImGui(glm::vec2 point) {
    return {point.x, point.y};
}

// A chart's line across the window: a slow and a fast wave, moved along by `frame`; with
// `noise`, every point is moved up or down by up to 0.4 px as well (a measured signal), so
// that no run of points is straight enough for Canvas to merge.
ShapeFrame polylineFrame(int frame, bool noise) {
    ShapeFrame shapes;
    std::uint32_t random = 12345u + static_cast<std::uint32_t>(frame);
    for (std::size_t i = 0; i < polylinePoints; ++i) {
        const float t = static_cast<float>(i) + 37.0f * static_cast<float>(frame);
        const float x = 20.0f + (windowWidth - 40.0f) * static_cast<float>(i) / (polylinePoints - 1);
        random = random * 1664525u + 1013904223u;
        const float jitter = noise ? 0.8f * (static_cast<float>(random >> 8) / 16777216.0f - 0.5f) : 0.0f;
        const float y = windowHeight / 2.0f + 220.0f * std::sin(t / 1300.0f) + 90.0f * std::sin(t / 97.0f) + jitter;
        shapes.points.emplace_back(x, y);
        shapes.imguiPoints.push_back(toImGui(shapes.points.back()));
    }
    return shapes;
}

// Circles on a 40 x 25 grid, each going round its own small orbit.
ShapeFrame circlesFrame(int frame) {
    ShapeFrame shapes;
    for (std::size_t i = 0; i < circleCount; ++i) {
        const float angle = 0.4f * static_cast<float>(frame) + 0.7f * static_cast<float>(i);
        const glm::vec2 cell(30.0f * static_cast<float>(i % 40) + 40.0f, 26.0f * static_cast<float>(i / 40) + 40.0f);
        shapes.points.push_back(cell + 7.3f * glm::vec2(std::cos(angle), std::sin(angle)));
        shapes.imguiPoints.push_back(toImGui(shapes.points.back()));
    }
    return shapes;
}

ImU32 imguiColour(glm::vec4 colour) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(colour.r, colour.g, colour.b, colour.a));
}

// An ImGui context with the GLFW and OpenGL 3 backends on the benchmark window, its default
// style (anti-aliased lines and fill) and font. No callbacks, no polling: drawing needs no
// input.
class ImGuiShapes {
public:
    ImGuiShapes() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window().handle(), false);
        ImGui_ImplOpenGL3_Init("#version 430 core");
        io.DisplaySize = ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~ImGuiShapes() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiShapes(const ImGuiShapes&) = delete;
    ImGuiShapes& operator=(const ImGuiShapes&) = delete;

    template <typename Draw>
    void frame(Draw&& draw) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        draw(*ImGui::GetForegroundDrawList());
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
};

// One frame: clear, `draw` (the cost's CPU time), glFinish, swap.
template <typename Draw>
Cost timedFrame(Draw&& draw) {
    Cost cost;
    const double frameStart = wallSeconds();
    clearFrame();
    const double cpuStart = threadCpuSeconds();
    draw();
    cost.cpu = threadCpuSeconds() - cpuStart;
    finishAndSwap();
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

enum class Scene { polyline, noisyPolyline, circles };

void drawWithCanvas(Canvas& canvas, Scene scene, const ShapeFrame& shapes) {
    if (scene != Scene::circles) {
        canvas.polyline(shapes.points, polylineWidth, lineColour);
    } else {
        for (glm::vec2 centre : shapes.points) canvas.circle(centre, circleRadius, circleColour);
    }
    canvas.render();
}

void drawWithImGui(ImDrawList& list, Scene scene, const ShapeFrame& shapes) {
    if (scene != Scene::circles) {
        list.AddPolyline(shapes.imguiPoints.data(), static_cast<int>(shapes.imguiPoints.size()), imguiColour(lineColour),
                         ImDrawFlags_None, polylineWidth);
    } else {
        const ImU32 colour = imguiColour(circleColour);
        for (ImVec2 centre : shapes.imguiPoints) list.AddCircleFilled(centre, circleRadius, colour);
    }
}

// Subject: clear, Canvas recording of the frame's shapes and Canvas::render, glFinish, swap.
// Baseline: the same shapes through ImGui (backend new frame, NewFrame, the draw list calls,
// Render, RenderDrawData). The frames take turns through framesInTurn pictures. Counters as
// PairedCosts, and new_per_frame: operator new in the Canvas calls per frame.
void BM_CanvasVsImGui(benchmark::State& state, Scene scene) {
    std::vector<ShapeFrame> frames;
    for (int i = 0; i < framesInTurn; ++i) {
        frames.push_back(scene == Scene::circles ? circlesFrame(i) : polylineFrame(i, scene == Scene::noisyPolyline));
    }
    Canvas canvas;
    canvas.setViewport(0, 0, windowWidth, windowHeight);
    ImGuiShapes imgui;
    Cycle<ShapeFrame> canvasFrames(frames);
    Cycle<ShapeFrame> imguiFrames(frames);
    std::uint64_t canvasAllocations = 0;
    const auto canvasFrame = [&] {
        const ShapeFrame& shapes = canvasFrames.next();
        return timedFrame([&] {
            const std::uint64_t before = allocationCount();
            drawWithCanvas(canvas, scene, shapes);
            canvasAllocations += allocationCount() - before;
        });
    };
    const auto imguiFrame = [&] {
        const ShapeFrame& shapes = imguiFrames.next();
        return timedFrame([&] { imgui.frame([&](ImDrawList& list) { drawWithImGui(list, scene, shapes); }); });
    };
    for (int i = 0; i < warmUpFrames; ++i) {
        canvasFrame();
        imguiFrame();
    }
    canvasAllocations = 0;
    comparePairs(state, canvasFrame, imguiFrame);
    state.counters["new_per_frame"] = perIteration(static_cast<double>(canvasAllocations));
}
BENCHMARK_CAPTURE(BM_CanvasVsImGui, polyline, Scene::polyline)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CanvasVsImGui, noisy_polyline, Scene::noisyPolyline)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CanvasVsImGui, circles, Scene::circles)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
