/*
 * Runs the hb-shape program on a temporary file that holds the text, then parses its JSON output
 * with a regular expression rather than a JSON parser. Every failure throws std::runtime_error: no
 * temporary file, a nonzero exit, or empty output. Each glyph comes from the g, cl, dx, dy and ax
 * fields of one output object, in output order.
 */
#include "tests/support/HbShape.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace quillbeck::test {

std::vector<HbGlyph> hbShape(const std::string& fontPath, unsigned pixelSize, const std::string& text) {
    // The text goes through a file: no quoting of the shell to get right.
    char textPath[] = "/tmp/quillbeck-hb-shape-XXXXXX";
    const int fd = mkstemp(textPath);
    if (fd < 0) throw std::runtime_error("hb-shape: no temporary file");
    // Only the file name is needed; the file is reopened as a stream on the next line.
    close(fd);
    std::ofstream(textPath, std::ios::binary) << text;
    // A font size of 64 units per pixel gives positions in 26.6.
    const std::string command = "hb-shape --output-format=json --no-glyph-names --font-size=" +
                                std::to_string(pixelSize * 64) + " --text-file=" + textPath + " '" + fontPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe != nullptr) {
        char chunk[4096];
        for (std::size_t read; (read = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, read);
        // A nonzero exit status discards whatever was printed, so partial output never becomes
        // glyphs.
        if (pclose(pipe) != 0) output.clear();
    }
    unlink(textPath);
    if (output.empty()) throw std::runtime_error("hb-shape failed: " + command);
    // The fields must appear adjacent and in this order; an object laid out differently is skipped
    // silently.
    static const std::regex glyph(R"re(\{"g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))re");
    std::vector<HbGlyph> glyphs;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), glyph); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        glyphs.push_back({static_cast<unsigned>(std::stoul(m[1])), static_cast<unsigned>(std::stoul(m[2])),
                          std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
    }
    return glyphs;
}

}  // namespace quillbeck::test
