// What a program pays the first time it draws text: printable ASCII and the 2,350 common Hangul
// syllables at 24 px, on the first Text of a fresh process, against Dear ImGui building and
// uploading an atlas of the same glyphs in a fresh process and against bare FreeType rendering
// them into memory in a fresh process.
//
// Every iteration starts one process per side (this program with --measure=<side>), in turns,
// so both sides meet the same load; a process makes its window and loads the font outside the
// measured part and prints what the measured part cost. Needs a display, as the other
// benchmarks do: scripts/with-display.sh build/bench/quillbeck_first_use

#include "bench/Clocks.h"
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
constexpr std::size_t pageSide = 1024;  // bytes per side of a page in memory, as the text atlas's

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
    const double cpuStart = threadCpuSeconds();
    measured();
    cost.cpu = threadCpuSeconds() - cpuStart;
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

#ifdef QUILLBECK_IMGUI
// ImGui's atlas of the same glyphs built (its FreeType builder when the library has it) and
// uploaded by its OpenGL 3 backend, then glFinish. The context and backends come before.
Cost measureImGui() {
    const std::vector<char32_t> codes = coldCodes();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window().handle(), false);
    ImGui_ImplOpenGL3_Init("#version 430 core");
    ImFontGlyphRangesBuilder ranges;
    for (char32_t code : codes) ranges.AddChar(static_cast<ImWchar>(code));
    ImVector<ImWchar> rangeList;
    ranges.BuildRanges(&rangeList);
    glFinish();
    const Cost cost = timed([&] {
#ifdef QUILLBECK_IMGUI_FREETYPE
        io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
#endif
        ImFontConfig config;
        io.Fonts->AddFontFromFileTTF(fontPath().c_str(), imguiFontPixels, &config, rangeList.Data);
        io.Fonts->Build();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        glFinish();
    });
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    return cost;
}
#endif

// FT_Set_Pixel_Sizes, then FT_Load_Char with FT_LOAD_RENDER per code and its rows copied into
// 1024 x 1024 pages in memory, packed row by row. The library and face come before.
Cost measureFreeType() {
    const std::vector<char32_t> codes = coldCodes();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath().c_str(), 0, &face) != 0)
        throw std::runtime_error("FreeType cannot open the font");
    const Cost cost = timed([&] {
        FT_Set_Pixel_Sizes(face, 0, pixelSize);
        std::vector<std::vector<unsigned char>> pages(1, std::vector<unsigned char>(pageSide * pageSide));
        std::size_t x = 0, y = 0, rowHeight = 0;
        for (char32_t code : codes) {
            FT_Load_Char(face, code, FT_LOAD_RENDER);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            if (x + bitmap.width + 1 > pageSide) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            if (y + bitmap.rows > pageSide) {
                pages.emplace_back(pageSide * pageSide);
                x = y = rowHeight = 0;
            }
            for (unsigned row = 0; row < bitmap.rows; ++row)
                std::memcpy(&pages.back()[(y + row) * pageSide + x], bitmap.buffer + row * bitmap.pitch, bitmap.width);
            x += bitmap.width + 1;
            rowHeight = std::max<std::size_t>(rowHeight, bitmap.rows);
        }
        benchmark::DoNotOptimize(pages.back().data());
    });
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
    } else if (side == "freetype") {
        cost = measureFreeType();
#ifdef QUILLBECK_IMGUI
    } else if (side == "imgui") {
        cost = measureImGui();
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

// Subject: the first drawText (measureText). Baseline: the side named by the argument.
template <const char* baseline>
void BM_FirstUseInFreshProcess(benchmark::State& state) {
    comparePairs(
        state, [] { return measureInFreshProcess("text"); }, [] { return measureInFreshProcess(baseline); });
}

constexpr char freetype[] = "freetype";
BENCHMARK_TEMPLATE(BM_FirstUseInFreshProcess, freetype)
    ->Name("FirstDrawTextFreshProcessVsFreeType")
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#ifdef QUILLBECK_IMGUI
constexpr char imgui[] = "imgui";
BENCHMARK_TEMPLATE(BM_FirstUseInFreshProcess, imgui)
    ->Name("FirstDrawTextFreshProcessVsImGui")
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
