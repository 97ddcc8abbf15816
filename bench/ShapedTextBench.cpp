// Shaped text against unshaped text, warm: what shaping costs once its results are cached.

#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/SampleText.h"
#include "bench/TextFrames.h"

#include <benchmark/benchmark.h>

namespace quillbeck::bench {

namespace {

// Subject: drawTextFrame of the 1,000-character paragraph of BM_ParagraphText/same_text
// through a Text with shaping on. Baseline: the same through a Text with shaping off. Both
// warm: every glyph cached, the shaped one's layout too. See PairedCosts for the counters;
// new_per_drawText counts operator new in the shaped drawText.
void BM_ShapedParagraphVsUnshaped(benchmark::State& state) {
    const std::string paragraph = toUtf8(paragraphsFor(TextChange::none)).front();
    const std::unique_ptr<nuv::talmo::opengl::object::Text> shaped = makeText();
    shaped->setShaping(true);
    const std::unique_ptr<nuv::talmo::opengl::object::Text> unshaped = makeText();
    TextAllocations shapedAllocations;
    TextAllocations unshapedAllocations;
    const auto shapedFrame = [&] { return drawTextFrame(*shaped, paragraph, shapedAllocations); };
    const auto unshapedFrame = [&] { return drawTextFrame(*unshaped, paragraph, unshapedAllocations); };
    for (int i = 0; i < warmUpFrames; ++i) {
        shapedFrame();
        unshapedFrame();
    }
    shapedAllocations = {};
    comparePairs(state, shapedFrame, unshapedFrame);
    state.counters["new_per_drawText"] = perIteration(static_cast<double>(shapedAllocations.drawText));
}
BENCHMARK(BM_ShapedParagraphVsUnshaped)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
