// What Text's offscreen texture holds and what to clear and composite, without a display.
#include "opengl/text/FontSet.h"
#include "opengl/text/GlyphCache.h"
#include "opengl/text/TextLayout.h"
#include "opengl/textgl/TargetContents.h"

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <vector>

namespace {

using nuv::talmo::opengl::text::FontSet;
using nuv::talmo::opengl::text::GlyphCache;
using nuv::talmo::opengl::text::TexelRect;
using nuv::talmo::opengl::text::TextLayout;
using nuv::talmo::opengl::textgl::TargetContents;
using Extent = TargetContents::Clear::Extent;

// Each case records its rectangles with the flag set to true and then takes the clear. Rectangles
// are layout corners (x0, y0, x1, y1), so {5, 5, 5, 9} has zero width and needs no clear. For "a
// line of text" in 1280 x 720, the box x is 1280 - 110 = 1170, its width 110 - 10 = 100 and its
// height 60 - 20 = 40. The two 100 x 100 cases mark the switch: a 50 x 10 box is still cleared as
// a box, and one more drawn texel makes it the whole texture.
TEST(TargetContents, TheClearCoversWhatWasDrawnMirroredOrTheWholeTextureWhenThatIsCheaper) {
    const struct {
        const char* name;
        glm::ivec2 size;
        std::vector<TexelRect> drawn;
        Extent extent;
        glm::ivec4 box;  // texture x, y, width, height when `extent` is box
    } cases[] = {
        {"nothing drawn", {1280, 720}, {}, Extent::nothing, {}},
        {"an empty rectangle", {1280, 720}, {{5, 5, 5, 9}}, Extent::nothing, {}},
        // Layout x runs right to left in the texture: the box's x counts from the right edge.
        {"a line of text", {1280, 720}, {{10, 20, 110, 60}}, Extent::box, {1170, 20, 100, 40}},
        {"two strings, united", {1280, 720}, {{10, 20, 110, 60}, {200, 80, 260, 100}}, Extent::box,
         {1020, 20, 250, 80}},
        {"exactly the largest share", {100, 100}, {{0, 0, 50, 10}}, Extent::box, {50, 0, 50, 10}},
        {"one texel more", {100, 100}, {{0, 0, 50, 10}, {0, 10, 1, 11}}, Extent::whole, {}},
        {"a paragraph", {1280, 720}, {{40, 40, 1240, 680}}, Extent::whole, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetContents contents;
        contents.resize(c.size.x, c.size.y);
        for (const TexelRect& rect : c.drawn) contents.recordDraw(rect, true);
        // takeClear both reports and resets, so afterwards the texture counts as empty and a
        // second call finds nothing to clear.
        const TargetContents::Clear clear = contents.takeClear();
        EXPECT_EQ(clear.extent, c.extent);
        if (c.extent == Extent::box) {
            EXPECT_EQ(clear.box, c.box);
        }
        EXPECT_TRUE(contents.drawnNothing());
        EXPECT_EQ(contents.takeClear().extent, Extent::nothing) << "a clear forgets what was drawn";
    }
}

// drawnNothing and holdsOnlyUpload are tracked apart. A fresh or resized texture has nothing drawn
// but does not hold the upload. A first draw with the flag true makes it hold only the upload, and
// a later draw with the flag false ends that. Resizing to the same size still resets both.
TEST(TargetContents, ANewTextureHoldsNothingAndOnlyAFirstDrawAfterAClearIsTheUploadAlone) {
    TargetContents contents;
    contents.resize(640, 360);
    EXPECT_TRUE(contents.drawnNothing());
    EXPECT_FALSE(contents.holdsOnlyUpload());
    contents.recordDraw({1, 1, 20, 20}, true);
    EXPECT_FALSE(contents.drawnNothing());
    EXPECT_TRUE(contents.holdsOnlyUpload());
    contents.recordDraw({30, 1, 50, 20}, false);
    EXPECT_FALSE(contents.holdsOnlyUpload()) << "a second string drawn over the first";
    contents.resize(640, 360);
    EXPECT_TRUE(contents.drawnNothing());
    EXPECT_FALSE(contents.holdsOnlyUpload());
    EXPECT_EQ(contents.takeClear().extent, Extent::nothing);
}

// holdsUploaded matches on the layout and the colour together, so the same layout in red misses.
// forgetUpload drops the record, so even the recorded pair stops matching.
TEST(TargetContents, TheUploadIsTheLayoutsQuadsInOneColourUntilTheGlyphsAreForgotten) {
    FontSet fonts;
    GlyphCache cache(fonts);
    TextLayout layout(cache);
    TargetContents contents;
    const glm::vec4 white{1.0f};
    EXPECT_FALSE(contents.holdsUploaded(layout, white)) << "nothing uploaded yet";
    contents.recordUpload(layout, white);
    EXPECT_TRUE(contents.holdsUploaded(layout, white));
    EXPECT_FALSE(contents.holdsUploaded(layout, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    contents.forgetUpload();
    EXPECT_FALSE(contents.holdsUploaded(layout, white));
}

TEST(TargetContents, TheOverlayBoxReachesTheFilteredNeighboursOfWhatWasDrawn) {
    const struct {
        const char* name;
        int first, last, texels, origin, pixels;
        bool fromEnd;
        int start, end;
    } spans[] = {
        // One texel and one more for the filter to each side at one pixel per texel.
        {"unit scale", 100, 200, 1000, 0, 1000, false, 98, 202},
        {"counted from the far end", 100, 200, 1000, 0, 1000, true, 798, 902},
        {"two pixels per texel, moved", 100, 200, 500, 10, 1000, false, 207, 413},
        {"cut at the viewport", 1, 999, 1000, 0, 1000, false, 0, 1000},
        // The texture repeats: filtering at one edge reads the other.
        {"touching the first texel", 0, 10, 1000, 5, 1000, false, 5, 1005},
        {"touching the last texel", 990, 1000, 1000, 5, 1000, false, 5, 1005},
    };
    for (const auto& c : spans) {
        SCOPED_TRACE(c.name);
        // At one pixel per texel, texels 100 to 200 widen by two on each side, to 98 and 202.
        // Counted from the far end they become 1000 - 202 = 798 and 1000 - 98 = 902. A span that
        // runs past the viewport, or touches the first or last texel, covers origin to origin +
        // pixels.
        const auto [start, end] = TargetContents::pixelSpan(c.first, c.last, c.texels, c.origin, c.pixels, c.fromEnd);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }

    // Columns 98 to 202 land at 10 + 98 = 108, 104 wide, and are not mirrored. Rows 50 to 100
    // widen to 48 to 102, which is 54 rows, so from the top of the 500-high viewport at y 20 the
    // box starts at 20 + 500 - 102 = 418.
    TargetContents contents;
    contents.resize(1000, 500);
    contents.recordDraw({100, 50, 200, 100}, true);
    // Layout y runs down, window y up: the rows count from the viewport's top.
    EXPECT_EQ(contents.overlayBox({10, 20, 1000, 500}), glm::ivec4(108, 418, 104, 54));
}

}  // namespace
