// Packing glyph cells into a page in memory, and the rectangle changed since the last upload.

#include "opengl/text/GlyphPage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nuv::talmo::opengl::text::GlyphPage;
using nuv::talmo::opengl::text::TexelRect;

constexpr std::uint32_t pageSize = GlyphPage::size;

// Cells of (cellWidth, height) reserved one after the other, and where each must land.
struct PackCase {
    const char* name;
    std::vector<glm::uvec2> cells;
    std::vector<glm::uvec2> expected;
};

void PrintTo(const PackCase& testCase, std::ostream* out) { *out << testCase.name; }

class PackTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackTest, CellsLandWhereTheRowRuleSays) {
    GlyphPage page(7, 24, 0);
    const PackCase& testCase = GetParam();
    ASSERT_EQ(testCase.cells.size(), testCase.expected.size());
    for (std::size_t i = 0; i < testCase.cells.size(); ++i) {
        const glm::uvec2 cell = testCase.cells[i];
        EXPECT_EQ(page.nextCell(cell.x), testCase.expected[i]) << "cell " << i;
        EXPECT_EQ(page.reserve(cell.x, cell.y), testCase.expected[i]) << "cell " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GlyphPage, PackTest,
    ::testing::Values(PackCase{"OneCellApart", {{11, 20}, {5, 9}, {1, 0}}, {{0, 0}, {11, 0}, {16, 0}}},
                      // 1000 + 24 ends exactly at the edge: the cell stays in its row.
                      PackCase{"CellEndingAtTheEdgeStays", {{1000, 10}, {24, 30}, {1, 5}}, {{0, 0}, {1000, 0}, {0, 30}}},
                      // The next row starts below the tallest bitmap of the row, not the last.
                      PackCase{"WrapGoesBelowTallest", {{600, 12}, {400, 40}, {30, 8}, {50, 3}}, {{0, 0}, {600, 0}, {0, 40}, {30, 40}}},
                      // A row of empty bitmaps (spaces) is zero rows tall.
                      PackCase{"EmptyBitmapsTakeNoRows", {{1024, 0}, {1, 0}, {1, 6}}, {{0, 0}, {0, 0}, {1, 0}}}),
    [](const auto& info) { return info.param.name; });

TEST(GlyphPageTest, FitsStopsAtTheBottomAndRightEdges) {
    GlyphPage page(1, 24, 0);
    EXPECT_TRUE(page.fits(pageSize, pageSize - 1, pageSize));
    EXPECT_FALSE(page.fits(pageSize + 1, pageSize + 1, 1));
    EXPECT_FALSE(GlyphPage::holds(1, pageSize + 1));
    // Fill rows down to 10 texels above the bottom.
    page.reserve(pageSize, pageSize - 10);
    EXPECT_TRUE(page.fits(5, 4, 10)) << "the next row has 10 rows left";
    EXPECT_FALSE(page.fits(5, 4, 11));
    // Huge sizes must not wrap the arithmetic round into a fit.
    EXPECT_FALSE(page.fits(1, 0xFFFFFFFFu, 1));
    EXPECT_FALSE(page.fits(1, 1, 0xFFFFFFFFu));
}

TEST(GlyphPageTest, WriteCopiesRowsAndGrowsTheChangedRectangle) {
    GlyphPage page(1, 24, 0);
    EXPECT_TRUE(page.changed().empty());
    const std::vector<unsigned char> bitmap{1, 2, 3, 4, 5, 6};  // 3 x 2
    page.write({10, 20}, 3, 2, bitmap.data());
    EXPECT_EQ(page.at(10, 20), 1);
    EXPECT_EQ(page.at(12, 20), 3);
    EXPECT_EQ(page.at(10, 21), 4);
    EXPECT_EQ(page.at(12, 21), 6);
    EXPECT_EQ(page.at(13, 20), 0) << "texels beside the bitmap stay 0";
    EXPECT_EQ(page.at(10, 22), 0);
    const TexelRect first = page.changed();
    EXPECT_EQ((std::vector<int>{first.left, first.top, first.right, first.bottom}), (std::vector<int>{10, 20, 13, 22}));

    // An empty bitmap changes nothing; a second one widens the rectangle to hold both.
    page.write({0, 0}, 0, 0, nullptr);
    page.write({1000, 5}, 3, 2, bitmap.data());
    const TexelRect both = page.changed();
    EXPECT_EQ((std::vector<int>{both.left, both.top, both.right, both.bottom}), (std::vector<int>{10, 5, 1003, 22}));

    page.takeChanges();
    EXPECT_TRUE(page.changed().empty());
    EXPECT_EQ(page.at(1002, 6), 6) << "taking the changes keeps the texels";
}

TEST(GlyphPageTest, BitmapAtTheBottomRightCorner) {
    GlyphPage page(1, 24, 0);
    const std::vector<unsigned char> bitmap(4, 255);  // 2 x 2
    page.write({pageSize - 2, pageSize - 2}, 2, 2, bitmap.data());
    EXPECT_EQ(page.at(pageSize - 1, pageSize - 1), 255);
    EXPECT_EQ(page.changed().right, static_cast<int>(pageSize));
    EXPECT_EQ(page.changed().bottom, static_cast<int>(pageSize));
}

}  // namespace
