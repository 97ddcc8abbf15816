// The warm paragraph of BM_ParagraphText drawn by Dear ImGui: ImDrawList::AddText into the
// foreground draw list, rendered by ImGui's OpenGL 3 backend on the same GLFW window.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/SampleText.h"
#include "bench/Samples.h"
#include "opengl/object/Text.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#ifdef QUILLBECK_IMGUI_FREETYPE
#include <imgui_freetype.h>
#endif

#include <string>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::object::Text;

constexpr std::size_t paragraphGlyphs = 1000;
const ImVec2 textPen{20.0f, 20.0f};  // pixels from the top-left, as in BM_ParagraphText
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
// of D2Coding holding exactly the glyphs of `text`. The platform backend installs no
// callbacks and is not polled per frame: drawing text needs no input.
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
        ImGui::GetForegroundDrawList()->AddText(font, font->FontSize, textPen, IM_COL32_WHITE, text.data(),
                                                text.data() + text.size());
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

// Per frame: clear, one ImGui frame drawing the paragraph (backend new frame, NewFrame,
// AddText, Render, RenderDrawData), glFinish, swap. frame_us is the median wall-clock time
// of a frame, call_cpu_us the median CPU time of the calling thread in the ImGui frame.
void BM_ParagraphImGui(benchmark::State& state) {
    const std::u16string paragraphUtf16 = joinLines(sampleLines(paragraphGlyphs, sampleColumns));
    const std::string paragraph = toUtf8(paragraphUtf16);
    ImGuiText imgui(paragraph);
    state.SetLabel(builderName);
    if (!imgui.hasFont()) {
        state.SkipWithError("ImGui cannot load the font");
        return;
    }
    for (int i = 0; i < warmUpFrames; ++i) {
        clearFrame();
        imgui.draw(paragraph);
        finishAndSwap();
    }
    if (!sameGlyphSize(imgui, paragraphUtf16)) {
        state.SkipWithError("ImGui's glyphs differ in size from Text's");
        return;
    }
    Samples frames(state);
    Samples cpu(state);
    for (auto _ : state) {
        const double frameStart = wallSeconds();
        clearFrame();
        const double cpuStart = threadCpuSeconds();
        imgui.draw(paragraph);
        cpu.add(threadCpuSeconds() - cpuStart);
        finishAndSwap();
        frames.add(wallSeconds() - frameStart);
    }
    state.counters["frame_us"] = frames.medianMicroseconds();
    state.counters["call_cpu_us"] = cpu.medianMicroseconds();
}
BENCHMARK(BM_ParagraphImGui)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
