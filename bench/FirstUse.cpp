// What a program pays the first time it draws text: printable ASCII and the 2,350 common Hangul
// syllables at 24 px, in a fresh process, measured two ways.
//
// - The first drawText on the first Text of the process (constructed, font loaded and
//   viewport set before), against Dear ImGui building and uploading an atlas of the same
//   glyphs (context, backends and font file read before) and against bare FreeType rendering
//   them into memory (library and face opened before).
// - The whole first use: a new Text, loadFont, setViewport, the first drawText and the first
//   render(), against ImGui's context, backend set-up, font file, atlas build and upload and
//   its first frame showing the same text. Work that one side moves from one call to another
//   (Text builds its glyph pass's pipeline in setViewport) shows here in full.
//
// Every iteration starts one process per side (this program with --measure=<side>), in turns,
// so both sides meet the same load; a process makes its window outside the measured part and
// prints what the measured part cost: wall time up to glFinish, and the CPU time of the whole
// process (llvmpipe rasterises and uploads on threads of its own). Mesa keeps the programs it
// compiles in its shader cache on disk, so after the first run a fresh process finds them
// there; MESA_SHADER_CACHE_DISABLE=true measures a first run on a new machine. Needs a
// display, as the other benchmarks do: scripts/with-display.sh build/bench/quillbeck_first_use

#include "bench/Clocks.h"
#include "bench/GlyphsIntoMemory.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "bench/SampleText.h"
#include "opengl/object/Text.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#ifdef QUILLBECK_IMGUI
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#ifdef QUILLBECK_IMGUI_FREETYPE
#include <imgui_freetype.h>
#endif
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::Text;

constexpr std::string_view measureFlag = "--measure=";
// ImGui sizes a font by its ascender-to-descender height: 26 px gives D2Coding's 24 px em.
constexpr float imguiFontPixels = 26.0f;

std::string selfPath;  // this program, started again for each measured process

std::vector<char32_t> coldCodes() {
    std::vector<char32_t> codes;
    for (char16_t code : printableAscii()) codes.push_back(code);
    for (char16_t code : hangulSyllables()) codes.push_back(code);
    return codes;
}

// The codes as one UTF-16 paragraph of 50 characters a line, as the warm benchmark draws them.
std::u16string coldText(const std::vector<char32_t>& codes) {
    std::u16string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i != 0 && i % 50 == 0) text.push_back(u'\n');
        text.push_back(static_cast<char16_t>(codes[i]));
    }
    return text;
}

template <typename Measured>
Cost timed(Measured&& measured) {
    Cost cost;
    const double wallStart = wallSeconds();
    const double cpuStart = processCpuSeconds();
    measured();
    cost.cpu = processCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - wallStart;
    return cost;
}

// The first drawText of the paragraph on the process's first Text (font loaded and viewport
// set before), then glFinish.
Cost measureText() {
    const std::u16string text = coldText(coldCodes());
    Text overlay;
    overlay.loadFont(fontPath());
    overlay.setViewport(0, 0, windowWidth, windowHeight);
    glFinish();
    return timed([&] {
        overlay.drawText(text, glm::vec2(20.0f, 20.0f), pixelSize, glm::vec4(1.0f));
        glFinish();
    });
}

// Everything from a new Text to the paragraph on screen: the object, its font, its target,
// the first drawText and the first render(), then glFinish. The object is destroyed after
// the measured part, as ImGui's context is.
Cost measureTextWhole() {
    const std::u16string text = coldText(coldCodes());
    std::optional<Text> overlay;
    clearFrame();
    glFinish();
    return timed([&] {
        overlay.emplace();
        overlay->loadFont(fontPath());
        overlay->setViewport(0, 0, windowWidth, windowHeight);
        overlay->drawText(text, glm::vec2(20.0f, 20.0f), pixelSize, glm::vec4(1.0f));
        glViewport(0, 0, windowWidth, windowHeight);
        overlay->render();
        glFinish();
    });
}

#ifdef QUILLBECK_IMGUI
// An ImGui context with the GLFW and OpenGL 3 backends and the font file read; the atlas is
// built at the first Build() or, in a frame, at ImGui_ImplOpenGL3_NewFrame.
ImFont* startImGui(const ImVector<ImWchar>& ranges) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window().handle(), false);
    ImGui_ImplOpenGL3_Init("#version 430 core");
#ifdef QUILLBECK_IMGUI_FREETYPE
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
#endif
    ImFontConfig config;
    return io.Fonts->AddFontFromFileTTF(fontPath().c_str(), imguiFontPixels, &config, ranges.Data);
}

void stopImGui() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

void buildRanges(ImVector<ImWchar>& rangeList) {
    ImFontGlyphRangesBuilder ranges;
    for (char32_t code : coldCodes()) ranges.AddChar(static_cast<ImWchar>(code));
    ranges.BuildRanges(&rangeList);
}

// ImGui's atlas of the same glyphs built (its FreeType builder when the library has it) and
// uploaded by its OpenGL 3 backend, then glFinish. The context, the backends and the font
// file (AddFontFromFileTTF reads it whole, as loadFont opens it) come before.
Cost measureImGui() {
    ImVector<ImWchar> rangeList;
    buildRanges(rangeList);
    startImGui(rangeList);
    glFinish();
    const Cost cost = timed([&] {
        ImGui::GetIO().Fonts->Build();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        glFinish();
    });
    stopImGui();
    return cost;
}

// Everything from a new ImGui context to the paragraph on screen: context, backends, font
// file, then one frame (the backend builds its shaders and the atlas and uploads it) with the
// paragraph in the foreground draw list, then glFinish.
Cost measureImGuiWhole() {
    ImVector<ImWchar> rangeList;
    buildRanges(rangeList);
    const std::string text = toUtf8(coldText(coldCodes()));
    clearFrame();
    glFinish();
    const Cost cost = timed([&] {
        ImFont* font = startImGui(rangeList);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::GetForegroundDrawList()->AddText(font, font->FontSize, ImVec2(20.0f, 20.0f), IM_COL32_WHITE,
                                                text.data(), text.data() + text.size());
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();
    });
    stopImGui();
    return cost;
}
#endif

// renderGlyphsIntoMemory of the codes; the library and face come before.
Cost measureFreeType() {
    const std::vector<char32_t> codes = coldCodes();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath().c_str(), 0, &face) != 0)
        throw std::runtime_error("FreeType cannot open the font");
    const Cost cost = timed([&] { renderGlyphsIntoMemory(face, pixelSize, codes); });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return cost;
}

// One measure in this process: its window, then the side's cost on standard output.
int measureHere(std::string_view side) {
    Window window;
    if (window.create(windowWidth, windowHeight, "Quillbeck first use", false, windowSamples, false) != 0) return 1;
    setWindow(&window);
    Cost cost;
    if (side == "text") {
        cost = measureText();
    } else if (side == "text-whole") {
        cost = measureTextWhole();
    } else if (side == "freetype") {
        cost = measureFreeType();
#ifdef QUILLBECK_IMGUI
    } else if (side == "imgui") {
        cost = measureImGui();
    } else if (side == "imgui-whole") {
        cost = measureImGuiWhole();
#endif
    } else {
        std::cerr << "Unknown side to measure: " << side << '\n';
        return 2;
    }
    std::printf("%.9f %.9f\n", cost.frame, cost.cpu);
    return 0;
}

// Starts this program to measure `side` and reads the cost it prints.
Cost measureInFreshProcess(const char* side) {
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string flag = std::string(measureFlag) + side;
    char* const argv[] = {selfPath.data(), const_cast<char*>(flag.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, selfPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the process measuring ") + side + " failed");
    Cost cost;
    if (std::sscanf(printed.c_str(), "%lf %lf", &cost.frame, &cost.cpu) != 2)
        throw std::runtime_error(std::string("the process measuring ") + side + " printed no cost");
    return cost;
}

// Subject and baseline: the sides named by the arguments, each in a fresh process.
template <const char* subject, const char* baseline>
void BM_FirstUseInFreshProcess(benchmark::State& state) {
    comparePairs(
        state, [] { return measureInFreshProcess(subject); }, [] { return measureInFreshProcess(baseline); });
}

constexpr char textSide[] = "text";
constexpr char freetypeSide[] = "freetype";
BENCHMARK_TEMPLATE(BM_FirstUseInFreshProcess, textSide, freetypeSide)
    ->Name("FirstDrawTextFreshProcessVsFreeType")
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#ifdef QUILLBECK_IMGUI
constexpr char imguiSide[] = "imgui";
BENCHMARK_TEMPLATE(BM_FirstUseInFreshProcess, textSide, imguiSide)
    ->Name("FirstDrawTextFreshProcessVsImGui")
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
constexpr char textWholeSide[] = "text-whole";
constexpr char imguiWholeSide[] = "imgui-whole";
BENCHMARK_TEMPLATE(BM_FirstUseInFreshProcess, textWholeSide, imguiWholeSide)
    ->Name("WholeFirstUseFreshProcessVsImGui")
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

}  // namespace quillbeck::bench

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).substr(0, quillbeck::bench::measureFlag.size()) ==
                         quillbeck::bench::measureFlag) {
        try {
            return quillbeck::bench::measureHere(std::string_view(argv[1]).substr(quillbeck::bench::measureFlag.size()));
        } catch (const std::exception& error) {
            std::cerr << "Error: " << error.what() << '\n';
            return 1;
        }
    }
    quillbeck::bench::selfPath = "/proc/self/exe";
    char resolved[4096];
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0) quillbeck::bench::selfPath.assign(resolved, static_cast<std::size_t>(length));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
