// The text overlay's steady-state costs: a warm paragraph drawn and composited every frame,
// the same one or one that changes, and a retained overlay composited over an otherwise
// empty frame.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/SampleText.h"
#include "bench/Samples.h"
#include "bench/TextFrames.h"
#include "tests/support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

// Lines are at most about 31 px apart at 24 px per em: 20 of them fit in 720 px.
constexpr std::size_t linesPerScreen = 20;

// drawTextFrame of the paragraphs of `change` in turn (paragraphsFor), in UTF-8 as ImGui
// takes them in BM_ParagraphTextVsImGui. Counters: frame_us
// and cpu_us, the medians of the frame's wall-clock time and of the CPU time in drawText and
// render; operator new per call of each.
void BM_ParagraphText(benchmark::State& state, TextChange change, TextMode mode) {
    Cycle<std::string> paragraphs(toUtf8(paragraphsFor(change)));
    const std::unique_ptr<Text> text = makeText(mode);
    TextAllocations allocations;
    for (int i = 0; i < warmUpFrames; ++i) drawTextFrame(*text, paragraphs.next(), allocations);
    allocations = {};
    Samples frames(state);
    Samples cpu(state);
    for (auto _ : state) {
        const Cost cost = drawTextFrame(*text, paragraphs.next(), allocations);
        frames.add(cost.frame);
        cpu.add(cost.cpu);
    }
    state.counters["frame_us"] = frames.median() * microsecondsPerSecond;
    state.counters["cpu_us"] = cpu.median() * microsecondsPerSecond;
    state.counters["new_per_drawText"] = perIteration(static_cast<double>(allocations.drawText));
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations.render));
}
BENCHMARK_CAPTURE(BM_ParagraphText, same_text, TextChange::none, TextMode::offscreen)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphText, changing_text, TextChange::everyFrame, TextMode::offscreen)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphText, direct_same_text, TextChange::none, TextMode::direct)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphText, direct_changing_text, TextChange::everyFrame, TextMode::direct)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A Text holding `glyphs` characters of sample text, drawn once in screenfuls laid over
// each other.
std::unique_ptr<Text> makeRetainedOverlay(std::size_t glyphs) {
    std::unique_ptr<Text> text = makeText();
    const std::vector<std::u16string> lines = sampleLines(glyphs, sampleColumns);
    for (std::size_t first = 0; first < lines.size(); first += linesPerScreen) {
        const std::size_t last = std::min(first + linesPerScreen, lines.size());
        const std::vector<std::u16string> screen(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                                 lines.begin() + static_cast<std::ptrdiff_t>(last));
        text->drawText(joinLines(screen), textPen, pixelSize, textColor);
    }
    return text;
}

// Subject: clear, Text::render of a retained overlay of range(0) glyphs, glFinish; the CPU
// time is that of render. Baseline: clear, glFinish. See PairedCosts for the counters;
// new_per_render counts operator new in render.
void BM_OverlayVsEmptyFrame(benchmark::State& state) {
    const std::unique_ptr<Text> text = makeRetainedOverlay(static_cast<std::size_t>(state.range(0)));
    std::uint64_t allocations = 0;
    const auto overlayFrame = [&text, &allocations] {
        Cost cost;
        const double frameStart = wallSeconds();
        clearFrame();
        const double cpuStart = threadCpuSeconds();
        const std::uint64_t before = allocationCount();
        text->render();
        allocations += allocationCount() - before;
        cost.cpu = threadCpuSeconds() - cpuStart;
        glFinish();
        cost.frame = wallSeconds() - frameStart;
        return cost;
    };
    const auto emptyFrame = [] {
        Cost cost;
        const double frameStart = wallSeconds();
        clearFrame();
        glFinish();
        cost.frame = wallSeconds() - frameStart;
        return cost;
    };
    for (int i = 0; i < warmUpFrames; ++i) {
        overlayFrame();
        emptyFrame();
    }
    allocations = 0;
    comparePairs(state, overlayFrame, emptyFrame);
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations));
}
// 1,000 glyphs are the paragraph of BM_ParagraphText, so that run's frame_us less
// baseline_frame_us is what compositing the paragraph costs.
BENCHMARK(BM_OverlayVsEmptyFrame)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
