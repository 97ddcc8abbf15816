// Text against Dear ImGui on the warm paragraphs of BM_ParagraphText, the same text in
// every frame or text changing every frame: ImGui draws them with ImDrawList::AddText into
// the foreground draw list and its OpenGL 3 backend, on the same GLFW window.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/SampleText.h"
#include "bench/TextFrames.h"
#include "opengl/object/Text.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#ifdef QUILLBECK_IMGUI_FREETYPE
#include <imgui_freetype.h>
#endif

#include <string>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

// ImGui sizes a font by its height from descender to ascender; D2Coding's is 1.08 em, so
// 26 px gives the 24 px em that Text draws with.
constexpr float imguiFontPixels = 26.0f;
constexpr float frameSeconds = 1.0f / 60.0f;

#ifdef QUILLBECK_IMGUI_FREETYPE
const char* const builderName = "FreeType font builder";
#else
const char* const builderName = "stb_truetype font builder (libimgui has no FreeType builder)";
#endif

// An ImGui context with the GLFW and OpenGL 3 backends on the benchmark window and an atlas
// of D2Coding holding exactly the glyphs of `text`, which are those of every paragraph of
// paragraphsFor. The platform backend installs no callbacks and is not polled per frame:
// drawing text needs no input.
class ImGuiText {
public:
    explicit ImGuiText(const std::string& text) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window().handle(), false);
        ImGui_ImplOpenGL3_Init("#version 430 core");

        ImFontGlyphRangesBuilder builder;
        builder.AddText(text.data(), text.data() + text.size());
        builder.BuildRanges(&ranges);
#ifdef QUILLBECK_IMGUI_FREETYPE
        io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
#endif
        ImFontConfig config;
        config.FontNo = 0;
        font = io.Fonts->AddFontFromFileTTF(fontPath().c_str(), imguiFontPixels, &config, ranges.Data);
        io.DisplaySize = ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
        io.DeltaTime = frameSeconds;
    }

    ~ImGuiText() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }

    ImGuiText(const ImGuiText&) = delete;
    ImGuiText& operator=(const ImGuiText&) = delete;

    // One ImGui frame whose only content is `text` in opaque white.
    void draw(const std::string& text) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::GetForegroundDrawList()->AddText(font, font->FontSize, ImVec2(textPen.x, textPen.y), IM_COL32_WHITE,
                                                text.data(), text.data() + text.size());
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    // Pen advance of `code` in pixels.
    float advance(char16_t code) const { return font->FindGlyph(code)->AdvanceX; }

    bool hasFont() const { return font != nullptr; }

private:
    ImVector<ImWchar> ranges;  // read by the atlas when it builds
    ImFont* font = nullptr;
};

// Both sides must draw glyphs of the same size: the pen advance of every character of
// `paragraph` in ImGui's font equals the one Text rasterises at 24 px.
bool sameGlyphSize(const ImGuiText& imgui, const std::u16string& paragraph) {
    Text text;
    text.loadFont(fontPath());
    for (char16_t code : paragraph) {
        if (code == u'\n') continue;
        if (imgui.advance(code) != static_cast<float>(text.loadGlyph(code, pixelSize).advance)) return false;
    }
    return true;
}

// One frame: clear, ImGuiText::draw of `text`, glFinish, swap. The cost's CPU time is that
// of the ImGui frame.
Cost drawImGuiFrame(ImGuiText& imgui, const std::string& text) {
    Cost cost;
    const double frameStart = wallSeconds();
    clearFrame();
    const double cpuStart = threadCpuSeconds();
    imgui.draw(text);
    cost.cpu = threadCpuSeconds() - cpuStart;
    finishAndSwap();
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

// Subject: drawTextFrame of the paragraphs of `change` in turn (paragraphsFor), with Text in
// `mode`. Baseline:
// drawImGuiFrame of the same paragraphs in the same turn (ImGui backend new frame,
// NewFrame, AddText, Render, RenderDrawData). Both sides get the same UTF-8 bytes. See
// PairedCosts for the counters.
void BM_ParagraphTextVsImGui(benchmark::State& state, TextChange change, TextMode mode) {
    const std::vector<std::u16string> paragraphs = paragraphsFor(change);
    const std::vector<std::string> paragraphsUtf8 = toUtf8(paragraphs);
    Cycle<std::string> textParagraphs(paragraphsUtf8);
    Cycle<std::string> imguiParagraphs(paragraphsUtf8);
    const std::unique_ptr<Text> text = makeText(mode);
    ImGuiText imgui(paragraphsUtf8.front());
    state.SetLabel(builderName);
    if (!imgui.hasFont()) {
        state.SkipWithError("ImGui cannot load the font");
        return;
    }
    TextAllocations allocations;
    const auto textFrame = [&] { return drawTextFrame(*text, textParagraphs.next(), allocations); };
    const auto imguiFrame = [&] { return drawImGuiFrame(imgui, imguiParagraphs.next()); };
    for (int i = 0; i < warmUpFrames; ++i) {
        textFrame();
        imguiFrame();
    }
    if (!sameGlyphSize(imgui, paragraphs.front())) {
        state.SkipWithError("ImGui's glyphs differ in size from Text's");
        return;
    }
    comparePairs(state, textFrame, imguiFrame);
}
BENCHMARK_CAPTURE(BM_ParagraphTextVsImGui, same_text, TextChange::none, TextMode::offscreen)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphTextVsImGui, changing_text, TextChange::everyFrame, TextMode::offscreen)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphTextVsImGui, direct_same_text, TextChange::none, TextMode::direct)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParagraphTextVsImGui, direct_changing_text, TextChange::everyFrame, TextMode::direct)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
