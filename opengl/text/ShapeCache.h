#pragma once

#include "opengl/text/Glyph.h"
#include "opengl/text/PositionedGlyph.h"
#include "opengl/text/TextBox.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::talmo::opengl::text {

// Laid-out text kept per string, so that text drawn again (the same label every frame)
// costs a look-up instead of shaping and breaking it anew. Holds the last `capacity`
// different strings; the one used longest ago makes room. A hit allocates nothing.
//
// Threading: one thread at a time.
class ShapeCache {
public:
    // What a string was laid out as.
    struct Key {
        std::string_view bytes;  // the text as given: UTF-8, or UTF-16 code units as bytes
        bool utf16 = false;
        unsigned pixelSize = 0;
        bool shaping = false;
        TextBox box;
    };
    struct Entry {
        std::string bytes;
        bool utf16 = false;
        unsigned pixelSize = 0;
        bool shaping = false;
        TextBox box;
        std::vector<PositionedGlyph> glyphs;
        std::vector<LaidLine> lines;
        // The glyph records of `glyphs`, found when the entry is first placed (empty until
        // then); valid while the glyph cache keeps its records.
        std::vector<const Glyph*> records;
        std::uint64_t lastUse = 0;
    };

    explicit ShapeCache(std::size_t capacity = 32) : entries(capacity) {}

    // The entry laid out for `key`, or null.
    Entry* find(const Key& key);
    // Stores a layout for `key` in place of the entry used longest ago; returns it.
    Entry& store(const Key& key, const std::vector<PositionedGlyph>& glyphs, const std::vector<LaidLine>& lines);
    // Forgets every entry (after the faces or the glyph cache changed).
    void clear();

private:
    static bool matches(const Entry& entry, const Key& key);

    std::vector<Entry> entries;
    std::uint64_t uses = 0;
};

}  // namespace nuv::talmo::opengl::text
