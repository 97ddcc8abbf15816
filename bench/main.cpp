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

// Each row pairs a printed label with a benchmark run name (with its argument suffix, such as
// /same_text or /0) and the counter of that run to read. Its fourth value is a number in some rows
// and empty ({}) in others. The table goes unchanged to the RatioReporter built in main. Many
// benchmarks appear twice, once for calling-thread CPU ("cpu") and once for the whole frame
// ("frame"). Every operator new row reads a per-call or per-frame counter and carries 0.0.
const std::vector<Comparison> comparisons = {
    {"warm paragraph, same text each frame: calling-thread CPU, ours / ImGui", "ParagraphTextVsImGui/same_text",
     "cpu", 1.0},
    {"warm paragraph, same text each frame: whole frame, ours / ImGui", "ParagraphTextVsImGui/same_text", "frame",
     1.0},
    {"warm paragraph, text changing every frame: calling-thread CPU, ours / ImGui",
     "ParagraphTextVsImGui/changing_text", "cpu", 1.0},
    {"warm paragraph, text changing every frame: whole frame, ours / ImGui", "ParagraphTextVsImGui/changing_text",
     "frame", 1.0},
    {"direct text, same text each frame: calling-thread CPU, ours / ImGui", "ParagraphTextVsImGui/direct_same_text",
     "cpu", {}},
    {"direct text, same text each frame: whole frame, ours / ImGui", "ParagraphTextVsImGui/direct_same_text", "frame",
     1.0},
    {"direct text, text changing every frame: calling-thread CPU, ours / ImGui",
     "ParagraphTextVsImGui/direct_changing_text", "cpu", 0.8},
    {"direct text, text changing every frame: whole frame, ours / ImGui", "ParagraphTextVsImGui/direct_changing_text",
     "frame", 1.0},
    {"10,000-point polyline 1.5 px wide, changing every frame: calling-thread CPU, Canvas / ImGui",
     "CanvasVsImGui/polyline", "cpu", 0.8},
    {"10,000-point polyline 1.5 px wide, changing every frame: whole frame, Canvas / ImGui", "CanvasVsImGui/polyline",
     "frame", 1.0},
    {"10,000-point polyline with 0.4 px of noise (nothing merged): calling-thread CPU, Canvas / ImGui",
     "CanvasVsImGui/noisy_polyline", "cpu", {}},
    {"10,000-point polyline with 0.4 px of noise (nothing merged): whole frame, Canvas / ImGui",
     "CanvasVsImGui/noisy_polyline", "frame", {}},
    {"1,000 circles of radius 6, changing every frame: calling-thread CPU, Canvas / ImGui", "CanvasVsImGui/circles",
     "cpu", 0.8},
    {"1,000 circles of radius 6, changing every frame: whole frame, Canvas / ImGui", "CanvasVsImGui/circles", "frame",
     1.0},
    {"retained 10-glyph overlay: frame / empty frame", "OverlayVsEmptyFrame/10", "frame", 1.3},
    {"retained 1,000-glyph paragraph overlay: frame / empty frame", "OverlayVsEmptyFrame/1000", "frame", {}},
    {"retained 10,000-glyph overlay: frame / empty frame", "OverlayVsEmptyFrame/10000", "frame", {}},
    {"cold glyphs: calling-thread CPU, ours / bare FreeType", "ColdGlyphsVsFreeType", "cpu", 1.1},
    {"first drawText of 2,445 new glyphs: whole call, ours / FreeType into memory", "FirstDrawTextVsFreeType",
     "frame", 1.4},
    {"warm shaped paragraph, same text each frame: calling-thread CPU, shaped / unshaped",
     "ShapedParagraphVsUnshaped", "cpu", 1.3},
    {"1,000 cubes: calling-thread CPU, ours / direct GL calls", "CubesVsDirectGl", "cpu", 1.1},
    {"10,000 cubes instanced: calling-thread CPU, ours / plain-GL instanced draw", "InstancedCubesVsPlainGl", "cpu",
     1.1},
    {"10,000 cubes instanced: calling-thread CPU, ours / 10,000 Object::render", "InstancedCubesVsObjects", "cpu",
     {}},
    {"10,000 cubes instanced: whole frame, ours / 10,000 Object::render", "InstancedCubesVsObjects", "frame", {}},
    {"100 textured models: calling-thread CPU, ours / direct GL calls", "ModelsVsDirectGl", "cpu", {}},
    {"large glTF load: whole load, Model::load / assimp's import alone", "ModelLoadVsAssimp/0", "frame", 1.3},
    {"large glTF load: CPU with the import helper's, Model::load / assimp's import alone", "ModelLoadVsAssimp/0",
     "cpu", {}},
    {"OBJ box load: whole load, Model::load / assimp's import alone", "ModelLoadVsAssimp/1", "frame", {}},
    {"large glTF, first load of a process: whole load, Model::load / assimp's import alone",
     "FirstModelLoadVsAssimp/0", "frame", {}},
    {"OBJ box, first load of a process: whole load, Model::load / assimp's import alone",
     "FirstModelLoadVsAssimp/1", "frame", {}},
    {"operator new per steady-state Text::drawText, text changing every frame", "ParagraphText/changing_text",
     "new_per_drawText", 0.0},
    {"operator new per steady-state Text::drawText, same text each frame", "ParagraphText/same_text",
     "new_per_drawText", 0.0},
    {"operator new per steady-state Text::render", "ParagraphText/changing_text", "new_per_render", 0.0},
    {"operator new per steady-state Text::drawText in direct mode, text changing every frame",
     "ParagraphText/direct_changing_text", "new_per_drawText", 0.0},
    {"operator new per steady-state Text::render in direct mode", "ParagraphText/direct_changing_text",
     "new_per_render", 0.0},
    {"operator new per steady-state Canvas frame (10,000-point polyline)", "CanvasVsImGui/polyline", "new_per_frame",
     0.0},
    {"operator new per steady-state Canvas frame (1,000 circles)", "CanvasVsImGui/circles", "new_per_frame", 0.0},
    {"operator new per steady-state Object::render", "CubesVsDirectGl", "new_per_render", 0.0},
    {"operator new per steady-state Mesh::render", "CubeMeshRender", "new_per_render", 0.0},
    {"operator new per steady-state Object::renderInstances of 10,000 cubes", "InstancedCubesVsPlainGl",
     "new_per_render", 0.0},
    {"operator new per steady-state Model::render", "ModelsVsDirectGl", "new_per_render", 0.0},
};

// glGetString returns null when the query fails, and a std::string cannot be built from a null
// pointer, so that case becomes an empty string.
std::string glString(GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return value != nullptr ? value : "";
}

// Adds the GL renderer, the GL version and the window setup to the benchmark's context block, so
// every report says which driver and framebuffer produced its times. GL_SAMPLES is read from the
// current context, and samples stays 0 if the query sets nothing.
void describeContext() {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    benchmark::AddCustomContext("gl_renderer", glString(GL_RENDERER));
    benchmark::AddCustomContext("gl_version", glString(GL_VERSION));
    // The swap interval is not queried: the text states what main sets just before this call.
    benchmark::AddCustomContext("window", std::to_string(quillbeck::bench::windowWidth) + " x " +
                                              std::to_string(quillbeck::bench::windowHeight) + ", " +
                                              std::to_string(samples) + " samples, swap interval 0");
}

}  // namespace

// Order matters here. Flags are parsed before any window exists, so an unknown flag exits with 1
// without opening a display. The window and its context must exist before describeContext and
// before any benchmark issues GL calls.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Lives on main's stack until return, so the GL context outlasts every benchmark that
    // RunSpecifiedBenchmarks runs.
    nuv::talmo::opengl::Window window;
    if (window.create(quillbeck::bench::windowWidth, quillbeck::bench::windowHeight, "Quillbeck benchmarks", false,
                      quillbeck::bench::windowSamples, false) != 0) {
        return 1;
    }
    // Turns off waiting for vertical sync, so a buffer swap does not hold a frame to the display's
    // refresh and whole-frame times measure the work itself.
    glfwSwapInterval(0);
    // Hands the window to the harness; benchmarks reach it through window(), as the viewer
    // benchmarks do for its projection and view matrices.
    quillbeck::bench::setWindow(&window);
    describeContext();

    // Colour codes are used only when stdout is a terminal, so output redirected to a file stays
    // plain tabular text.
    quillbeck::bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        comparisons);
    // An exception thrown while the benchmarks run ends the program with its message and exit
    // status 1.
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return 1;
    }
    // Reached only when the run finished without an exception; the error path returns before it.
    benchmark::Shutdown();
    return 0;
}
