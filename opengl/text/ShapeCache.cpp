/*
 * Entries are searched in order; each hit or store stamps lastUse from a rising counter, so the
 * smallest stamp is the slot store() reuses, and 0 marks a slot with no layout.
 */
#include "opengl/text/ShapeCache.h"

#include <algorithm>

namespace nuv::talmo::opengl::text {

bool ShapeCache::matches(const Entry& entry, const Key& key) {
    // lastUse 0: never stored.
    return entry.lastUse != 0 && entry.utf16 == key.utf16 && entry.pixelSize == key.pixelSize &&
           entry.shaping == key.shaping && entry.box.maxWidth == key.box.maxWidth &&
           entry.box.align == key.box.align && entry.bytes == key.bytes;
}

ShapeCache::Entry* ShapeCache::find(const Key& key) {
    for (Entry& entry : entries) {
        if (!matches(entry, key)) continue;
        entry.lastUse = ++uses;
        return &entry;
    }
    return nullptr;
}

ShapeCache::Entry& ShapeCache::store(const Key& key, const std::vector<PositionedGlyph>& glyphs,
                                           const std::vector<LaidLine>& lines) {
    Entry& entry = *std::min_element(entries.begin(), entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    // The key only views its bytes, so the entry keeps its own copy for later matches.
    entry.bytes.assign(key.bytes);
    entry.utf16 = key.utf16;
    entry.pixelSize = key.pixelSize;
    entry.shaping = key.shaping;
    entry.box = key.box;
    entry.glyphs = glyphs;
    entry.lines = lines;
    // These records belonged to the old layout and are found again when the entry is first placed.
    entry.records.clear();
    entry.lastUse = ++uses;
    return entry;
}

void ShapeCache::clear() {
    // Zeroing the stamps alone keeps each entry's storage for store() to reuse.
    for (Entry& entry : entries) entry.lastUse = 0;
}

}  // namespace nuv::talmo::opengl::text
