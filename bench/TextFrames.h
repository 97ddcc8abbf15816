#pragma once

#include "bench/Pairing.h"
#include "opengl/object/Text.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>

// The text that the text benchmarks draw, and one frame of it through Text.
namespace quillbeck::bench {

const glm::vec2 textPen{20.0f, 20.0f};  // layout pixels from the top-left
const glm::vec4 textColor{1.0f};        // opaque white

// 1,000 characters of sample text (sampleLines) in lines joined by line feeds.
std::u16string sampleParagraph();

// A Text with the viewer's font and a target the size of the window.
std::unique_ptr<nuv::talmo::opengl::object::Text> makeText();

// Calls of operator new inside Text's calls, summed over frames.
struct TextAllocations {
    std::uint64_t drawText = 0;
    std::uint64_t render = 0;
};

// One frame: clear, Text::drawText of `text` at 24 px, Text::render, glFinish, swap. The
// cost's CPU time is that of drawText and render.
Cost drawTextFrame(nuv::talmo::opengl::object::Text& overlay, const std::u16string& text,
                   TextAllocations& allocations);

}  // namespace quillbeck::bench
