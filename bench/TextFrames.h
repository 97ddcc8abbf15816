#pragma once

#include "bench/Pairing.h"
#include "opengl/object/Text.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text that the text benchmarks draw, and one frame of it through Text.
namespace quillbeck::bench {

const glm::vec2 textPen{20.0f, 20.0f};  // layout pixels from the top-left
const glm::vec4 textColor{1.0f};        // opaque white

// Whether a paragraph benchmark draws the same text in every frame.
enum class TextChange { none, everyFrame };

// What a paragraph benchmark draws, one paragraph per frame in turn: 1,000 characters of
// sample text (sampleLines) in lines joined by line feeds, or, with the text changing every
// frame, that paragraph with its lines rotated by 0, 1, 2, ... lines, as many paragraphs as
// it has lines. Rotated, every paragraph holds the same characters (a glyph cached for one
// is cached for all), and each puts every line somewhere else than the one before it, so
// no frame can reuse the last one's layout.
std::vector<std::u16string> paragraphsFor(TextChange change);

// Items handed out in turn, the first again after the last.
template <typename Item>
class Cycle {
public:
    explicit Cycle(std::vector<Item> items) : items(std::move(items)) {}

    const Item& next() {
        const Item& item = items[position];
        position = (position + 1) % items.size();
        return item;
    }

private:
    std::vector<Item> items;
    std::size_t position = 0;
};

// How a paragraph benchmark's Text draws: into its offscreen texture, composited in render()
// (the default), or straight into the frame in render() (Text::setOffscreen(false)).
enum class TextMode { offscreen, direct };

// A Text with the viewer's font and a viewport the size of the window.
std::unique_ptr<nuv::talmo::opengl::object::Text> makeText(TextMode mode = TextMode::offscreen);

// Calls of operator new inside Text's calls, summed over frames.
struct TextAllocations {
    std::uint64_t drawText = 0;
    std::uint64_t render = 0;
};

// One frame: clear, Text::drawText of `utf8` at 24 px, Text::render, glFinish, swap. The
// cost's CPU time is that of drawText and render.
Cost drawTextFrame(nuv::talmo::opengl::object::Text& overlay, std::string_view utf8, TextAllocations& allocations);

}  // namespace quillbeck::bench
