// The memory and time one huge string costs a Text, and what stays after it: lays out
// --megabytes of words (lower-case words of 2 to 9 letters, one space between) with
// drawText(), in a TextBox --box pixels wide (0: no box), shaping on or off, then draws
// --later short labels, and prints the time of the huge call, the peak resident memory and
// the resident memory before, right after and after the later draws. Run it in a process of
// its own per measurement (peak memory is the process's):
//
//     quillbeck_huge_text [--megabytes 10] [--box 600] [--shaping 0|1] [--later 5] [--size 16]
//                         [--measure]   (measureText() instead of drawText())

#include "opengl/Window.h"
#include "opengl/object/Text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

long residentKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::char_traits<char>::length(field), nullptr, 10);
    }
    return -1;
}

std::string words(std::size_t bytes) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> length(2, 9), letter('a', 'z');
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        for (int n = length(random); n > 0; --n) text += static_cast<char>(letter(random));
        text += ' ';
    }
    text.resize(bytes);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = 10;
    float box = 600;
    bool shaping = false, measure = false;
    int later = 5;
    unsigned size = 16;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "0";
        if (arg == "--megabytes") megabytes = std::atof(value), ++i;
        else if (arg == "--box") box = static_cast<float>(std::atof(value)), ++i;
        else if (arg == "--shaping") shaping = std::atoi(value) != 0, ++i;
        else if (arg == "--later") later = std::atoi(value), ++i;
        else if (arg == "--size") size = static_cast<unsigned>(std::atoi(value)), ++i;
        else if (arg == "--measure") measure = true;
        else {
            std::fprintf(stderr, "Unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    nuv::talmo::opengl::Window window;
    if (window.create(1280, 720, "Huge text", false, 0, false) != 0) return 1;
    nuv::talmo::opengl::object::Text text;
    text.loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    text.setViewport(0, 0, 1280, 720);
    text.setShaping(shaping);
    const glm::vec4 white{1.0f};
    // Glyphs and pages first, so that the huge call measures layout, not rasterising.
    const std::string huge = words(static_cast<std::size_t>(megabytes * 1e6));
    text.drawText(std::string("abcdefghijklmnopqrstuvwxyz 0123456789"), {10.0f, 10.0f}, size, white,
                  nuv::talmo::opengl::object::TextBox{box});
    text.render();
    const long before = residentKib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const nuv::talmo::opengl::object::TextBox textBox{box};
    if (measure) {
        text.measureText(huge, size, textBox);
    } else if (box > 0) {
        text.drawText(huge, {10.0f, 10.0f}, size, white, textBox);
    } else {
        text.drawText(huge, {10.0f, 10.0f}, size, white);
    }
    text.render();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = residentKib("VmRSS:");
    for (int i = 0; i < later; ++i) {
        text.drawText(std::string("frame ") + std::to_string(i), {10.0f, 10.0f}, size, white, textBox);
        text.render();
    }
    std::printf("%.1f MB %s, box %.0f px, shaping %s, %u px: %.2f s; peak RSS %ld MiB; RSS %ld MiB before, %ld MiB "
                "after, %ld MiB after %d later draws\n",
                megabytes, measure ? "measured" : "drawn", box, shaping ? "on" : "off", size, seconds,
                residentKib("VmHWM:") / 1024, before / 1024, after / 1024, residentKib("VmRSS:") / 1024, later);
    return 0;
}
