/*
 * Supplies the text benchmarks' inputs and their per-frame measurement: paragraphsFor gives the
 * strings that a Cycle hands out, makeText builds the Text that draws them, and drawTextFrame
 * times one frame. Each drawTextFrame call adds that frame's operator new calls to the caller's
 * running totals, kept apart for drawText and render.
 */
#include "bench/TextFrames.h"

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/SampleText.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>

namespace quillbeck::bench {

namespace {

constexpr std::size_t paragraphGlyphs = 1000;

}  // namespace

std::vector<std::u16string> paragraphsFor(TextChange change) {
    std::vector<std::u16string> lines = sampleLines(paragraphGlyphs, sampleColumns);
    if (change == TextChange::none) return {joinLines(lines)};
    std::vector<std::u16string> paragraphs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        paragraphs.push_back(joinLines(lines));
        // Rotating after each copy leaves the first paragraph unrotated: lines a, b, c give the
        // paragraphs abc, bca, cab.
        std::rotate(lines.begin(), lines.begin() + 1, lines.end());
    }
    return paragraphs;
}

std::unique_ptr<nuv::talmo::opengl::object::Text> makeText(TextMode mode) {
    auto text = std::make_unique<nuv::talmo::opengl::object::Text>();
    text->setOffscreen(mode == TextMode::offscreen);
    text->loadFont(fontPath());
    text->setViewport(0, 0, windowWidth, windowHeight);
    return text;
}

Cost drawTextFrame(nuv::talmo::opengl::object::Text& overlay, std::string_view utf8, TextAllocations& allocations) {
    Cost cost;
    // Wall time starts before the clear and CPU time starts after it, so the frame cost takes in
    // the clear, glFinish and the swap, while the CPU cost covers only drawText and render.
    const double frameStart = wallSeconds();
    clearFrame();
    const double cpuStart = threadCpuSeconds();
    const std::uint64_t beforeDraw = allocationCount();
    overlay.drawText(utf8, textPen, pixelSize, textColor);
    const std::uint64_t beforeRender = allocationCount();
    overlay.render();
    const std::uint64_t after = allocationCount();
    cost.cpu = threadCpuSeconds() - cpuStart;
    allocations.drawText += beforeRender - beforeDraw;
    allocations.render += after - beforeRender;
    finishAndSwap();
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

}  // namespace quillbeck::bench
