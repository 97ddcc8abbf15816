// The text overlay's steady-state costs: a warm paragraph drawn and composited every frame,
// and a retained overlay composited over an otherwise empty frame.

#include "bench/AllocationCounter.h"
#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/SampleText.h"
#include "bench/Samples.h"
#include "opengl/object/Text.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

constexpr std::size_t paragraphGlyphs = 1000;
// Lines are at most about 31 px apart at 24 px per em: 20 of them fit in 720 px.
constexpr std::size_t linesPerScreen = 20;
const glm::vec2 textPen{20.0f, 20.0f};  // layout pixels from the top-left
const glm::vec4 white{1.0f};

std::unique_ptr<Text> makeText() {
    auto text = std::make_unique<Text>();
    text->loadFont(fontPath());
    text->setViewport(0, 0, windowWidth, windowHeight);
    return text;
}

// Per frame: clear, Text::drawText of 1,000 cached glyphs, Text::render, glFinish, swap.
// frame_us is the median wall-clock time of a frame, call_cpu_us the median CPU time of the
// calling thread inside drawText and render.
void BM_ParagraphText(benchmark::State& state) {
    const std::u16string paragraph = joinLines(sampleLines(paragraphGlyphs, sampleColumns));
    const std::unique_ptr<Text> text = makeText();
    for (int i = 0; i < warmUpFrames; ++i) {
        clearFrame();
        text->drawText(paragraph, textPen, pixelSize, white);
        text->render();
        finishAndSwap();
    }
    Samples frames(state);
    Samples cpu(state);
    std::uint64_t drawTextAllocations = 0;
    std::uint64_t renderAllocations = 0;
    for (auto _ : state) {
        const double frameStart = wallSeconds();
        clearFrame();
        const double cpuStart = threadCpuSeconds();
        const std::uint64_t beforeDraw = allocationCount();
        text->drawText(paragraph, textPen, pixelSize, white);
        const std::uint64_t beforeRender = allocationCount();
        text->render();
        const std::uint64_t after = allocationCount();
        cpu.add(threadCpuSeconds() - cpuStart);
        drawTextAllocations += beforeRender - beforeDraw;
        renderAllocations += after - beforeRender;
        finishAndSwap();
        frames.add(wallSeconds() - frameStart);
    }
    state.counters["frame_us"] = frames.medianMicroseconds();
    state.counters["call_cpu_us"] = cpu.medianMicroseconds();
    state.counters["new_per_drawText"] = perIteration(static_cast<double>(drawTextAllocations));
    state.counters["new_per_render"] = perIteration(static_cast<double>(renderAllocations));
}
BENCHMARK(BM_ParagraphText)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor the overlay is measured against: clear and glFinish. frame_us is the median
// wall-clock time of a frame.
void BM_EmptyFrame(benchmark::State& state) {
    Samples frames(state);
    for (auto _ : state) {
        const double frameStart = wallSeconds();
        clearFrame();
        glFinish();
        frames.add(wallSeconds() - frameStart);
    }
    state.counters["frame_us"] = frames.medianMicroseconds();
}
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Per frame: clear, Text::render of text drawn once before (range(0) glyphs, in screenfuls
// drawn over each other), glFinish. frame_us is the median wall-clock time of a frame,
// call_cpu_us the median CPU time of the calling thread in render.
void BM_OverlayRender(benchmark::State& state) {
    const std::vector<std::u16string> lines = sampleLines(static_cast<std::size_t>(state.range(0)), sampleColumns);
    const std::unique_ptr<Text> text = makeText();
    for (std::size_t first = 0; first < lines.size(); first += linesPerScreen) {
        const auto last = lines.begin() + static_cast<std::ptrdiff_t>(std::min(first + linesPerScreen, lines.size()));
        text->drawText(joinLines({lines.begin() + static_cast<std::ptrdiff_t>(first), last}), textPen, pixelSize,
                       white);
    }
    for (int i = 0; i < warmUpFrames; ++i) {
        clearFrame();
        text->render();
        glFinish();
    }
    Samples frames(state);
    Samples cpu(state);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const double frameStart = wallSeconds();
        clearFrame();
        const double cpuStart = threadCpuSeconds();
        const std::uint64_t before = allocationCount();
        text->render();
        allocations += allocationCount() - before;
        cpu.add(threadCpuSeconds() - cpuStart);
        glFinish();
        frames.add(wallSeconds() - frameStart);
    }
    state.counters["frame_us"] = frames.medianMicroseconds();
    state.counters["call_cpu_us"] = cpu.medianMicroseconds();
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations));
}
BENCHMARK(BM_OverlayRender)->Arg(10)->Arg(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
