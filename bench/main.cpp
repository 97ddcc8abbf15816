// Benchmarks of the text overlay, the scene objects and the viewer frame, on a real window
// and GL context, with a table of ratios against peers and baselines measured in the same
// run. Needs a display: scripts/with-display.sh build/bench/quillbeck_bench

#include "bench/Harness.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using quillbeck::bench::Comparison;

const std::vector<Comparison> comparisons = {
    {"warm 1,000-glyph text, calling-thread CPU, ours / ImGui", "ParagraphTextVsImGui", "cpu", "<= 1.0"},
    {"warm 1,000-glyph text, whole frame, ours / ImGui", "ParagraphTextVsImGui", "frame", "<= 1.0"},
    {"retained 10-glyph overlay draw / empty frame", "OverlayVsEmptyFrame/10", "frame", "<= 1.3"},
    {"retained 10,000-glyph overlay draw / empty frame", "OverlayVsEmptyFrame/10000", "frame", ""},
    {"cold glyphs / bare FreeType, calling-thread CPU", "ColdGlyphsVsFreeType", "cpu", "<= 1.1"},
    {"1,000 cubes, calling-thread CPU / direct GL calls", "CubesVsDirectGl", "cpu", "<= 1.1"},
    {"operator new per steady-state Text::drawText", "ParagraphText", "new_per_drawText", "0"},
    {"operator new per steady-state Text::render", "ParagraphText", "new_per_render", "0"},
    {"operator new per steady-state Object::render", "CubesVsDirectGl", "new_per_render", "0"},
    {"operator new per steady-state Mesh::render", "CubeMeshRender", "new_per_render", "0"},
};

std::string glString(GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return value != nullptr ? value : "";
}

void describeContext() {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    benchmark::AddCustomContext("gl_renderer", glString(GL_RENDERER));
    benchmark::AddCustomContext("gl_version", glString(GL_VERSION));
    benchmark::AddCustomContext("window", std::to_string(quillbeck::bench::windowWidth) + " x " +
                                              std::to_string(quillbeck::bench::windowHeight) + ", " +
                                              std::to_string(samples) + " samples, swap interval 0");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    nuv::talmo::opengl::Window window;
    if (window.create(quillbeck::bench::windowWidth, quillbeck::bench::windowHeight, "Quillbeck benchmarks", false,
                      quillbeck::bench::windowSamples, false) != 0) {
        return 1;
    }
    glfwSwapInterval(0);
    quillbeck::bench::setWindow(&window);
    describeContext();

    quillbeck::bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        comparisons);
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
