/*
 * Checks that ShapeCache looks up stored glyphs and lines only under an equal key, and that a full
 * cache evicts the entry that has gone longest without a store or find. The key holds the text, a
 * flag, a pixel size, a second flag and a box of width and alignment, and the tests change each of
 * these in turn.
 */
#include "opengl/text/ShapeCache.h"

#include <gtest/gtest.h>

namespace {

using nuv::talmo::opengl::text::LaidLine;
using nuv::talmo::opengl::text::PositionedGlyph;
using nuv::talmo::opengl::text::ShapeCache;
using nuv::talmo::opengl::text::TextAlign;

// Any field of the key that differs is another layout; the same key finds what was stored.
TEST(ShapeCacheTest, EveryPartOfTheKeyTellsLayoutsApart) {
    ShapeCache cache;
    const ShapeCache::Key stored{"label", false, 24, true, {100.0f, TextAlign::Center}};
    // The stored glyph has index 7 and the stored line has right 640; the hit below checks these
    // values.
    cache.store(stored, {{1, 7, 3, 0}}, {{0, 1, 0, 640}});
    // Each key differs from the stored one in exactly one field, so a miss on every key shows that
    // each field takes part in the match.
    const ShapeCache::Key others[] = {
        {"label!", false, 24, true, {100.0f, TextAlign::Center}},
        {"label", true, 24, true, {100.0f, TextAlign::Center}},
        {"label", false, 25, true, {100.0f, TextAlign::Center}},
        {"label", false, 24, false, {100.0f, TextAlign::Center}},
        {"label", false, 24, true, {101.0f, TextAlign::Center}},
        {"label", false, 24, true, {100.0f, TextAlign::Right}},
    };
    for (const ShapeCache::Key& other : others) EXPECT_EQ(cache.find(other), nullptr);
    // This is a separate string object, so a hit shows that keys are compared by their text and
    // not by identity.
    const std::string sameBytes = "label";
    const ShapeCache::Entry* hit = cache.find({sameBytes, false, 24, true, {100.0f, TextAlign::Center}});
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->glyphs.size(), 1u);
    EXPECT_EQ(hit->glyphs[0].index, 7u);
    EXPECT_EQ(hit->lines[0].right, 640);
    cache.clear();
    EXPECT_EQ(cache.find(stored), nullptr);
}

// A full cache gives up the string used longest ago, not one used lately.
TEST(ShapeCacheTest, TheStringUsedLongestAgoMakesRoom) {
    // With a capacity of two, the third store has to evict one entry.
    ShapeCache cache(2);
    const ShapeCache::Key a{"a", false, 24, true, {}};
    const ShapeCache::Key b{"b", false, 24, true, {}};
    const ShapeCache::Key c{"c", false, 24, true, {}};
    cache.store(a, {}, {});
    cache.store(b, {}, {});
    // This find also marks a as used, which leaves b as the oldest entry when c arrives.
    ASSERT_NE(cache.find(a), nullptr);
    cache.store(c, {}, {});
    EXPECT_NE(cache.find(a), nullptr);
    EXPECT_EQ(cache.find(b), nullptr);
    EXPECT_NE(cache.find(c), nullptr);
}

}  // namespace
