/*
 * Checks that CoverageBitmap turns a FreeType bitmap of any pixel mode with one coverage value per
 * pixel into a tight 8-bit grid, top row first, with row padding and unused bits dropped. The
 * parameterised cases build an FT_Bitmap over copied bytes, convert it, and compare width, rows
 * and pixels with the expected grid. Two plain tests then check that a tight grey bitmap is used
 * without copying, and that modes with no single coverage per pixel are refused.
 */
#include "opengl/text/CoverageBitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::CoverageBitmap;

// A bitmap as FreeType could hand it over, with the coverage it stands for, top row first.
struct BitmapCase {
    const char* name;
    unsigned char pixelMode;
    unsigned width;
    unsigned rows;
    int pitch;
    // With a negative pitch the first stored row is the bottom one, so "GreyBottomUp" lists {4, 5,
    // 6} before {1, 2, 3}.
    std::vector<unsigned char> bytes;  // in memory order: bottom row first when pitch < 0
    std::vector<unsigned char> expected;
};

// Lets gtest name a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const BitmapCase& testCase, std::ostream* out) { *out << testCase.name; }

class CoverageBitmapTest : public ::testing::TestWithParam<BitmapCase> {
protected:
    // The bytes are copied into the fixture so the buffer stays alive for the whole test; an empty
    // case gets a null buffer rather than a pointer into an empty vector.
    FT_Bitmap bitmap() {
        bytes = GetParam().bytes;
        FT_Bitmap result{};
        result.pixel_mode = GetParam().pixelMode;
        result.width = GetParam().width;
        result.rows = GetParam().rows;
        result.pitch = GetParam().pitch;
        result.buffer = bytes.empty() ? nullptr : bytes.data();
        return result;
    }

    std::vector<unsigned char> bytes;
};

// Each pixel is read back through pixels() for width * rows bytes. For "MonoNinePixels" the second
// row's 0b01000001 gives 0, 255, 0, 0, 0, 0, 0, 255, and the next byte's high bit 0 gives the
// ninth pixel; its seven set low bits are never read.
TEST_P(CoverageBitmapTest, GivesOneByteOfCoveragePerPixel) {
    CoverageBitmap coverage;
    ASSERT_TRUE(coverage.convert(bitmap()));
    EXPECT_EQ(coverage.width(), GetParam().width);
    EXPECT_EQ(coverage.rows(), GetParam().rows);
    const std::size_t size = static_cast<std::size_t>(coverage.width()) * coverage.rows();
    const std::vector<unsigned char> pixels(coverage.pixels(), coverage.pixels() + size);
    EXPECT_EQ(pixels, GetParam().expected);
}

// The empty prefix and the name lambda make each case appear under its own name. In "Grey4", 0x80
// gives level 8, which scales to 136, and its low nibble is padding past width 3. In
// "BgraBottomUpPadded", alpha 200 sits in the first stored row, so it lands in the bottom row.
INSTANTIATE_TEST_SUITE_P(
    , CoverageBitmapTest,
    ::testing::Values(
        BitmapCase{"Empty", FT_PIXEL_MODE_GRAY, 0, 0, 0, {}, {}},
        BitmapCase{"Grey", FT_PIXEL_MODE_GRAY, 3, 2, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        BitmapCase{"GreyPaddedRows", FT_PIXEL_MODE_GRAY, 3, 2, 4, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 4, 5, 6}},
        BitmapCase{"GreyBottomUp", FT_PIXEL_MODE_GRAY, 3, 2, -4, {4, 5, 6, 99, 1, 2, 3, 99}, {1, 2, 3, 4, 5, 6}},
        // Nine pixels take two bytes; the seven low bits of the second are padding.
        BitmapCase{"MonoNinePixels",
                   FT_PIXEL_MODE_MONO,
                   9,
                   2,
                   2,
                   {0b10110000, 0b10000000, 0b01000001, 0b01111111},
                   {255, 0, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0}},
        BitmapCase{"MonoThirteenPixelsBottomUpPadded",
                   FT_PIXEL_MODE_MONO,
                   13,
                   2,
                   -4,
                   {0b00000000, 0b00001000, 0xFF, 0xFF, 0b10000000, 0b00000111, 0xFF, 0xFF},
                   {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        // Four 2-bit levels per byte, leftmost in the high bits: 0, 1, 2, 3 scale to 0, 85, 170, 255.
        BitmapCase{"Grey2", FT_PIXEL_MODE_GRAY2, 5, 1, 2, {0b00011011, 0b11000000}, {0, 85, 170, 255, 255}},
        // Two 4-bit levels per byte: 15 -> 255, 8 -> 136, 1 -> 17.
        BitmapCase{"Grey4", FT_PIXEL_MODE_GRAY4, 3, 2, 2, {0x0F, 0x80, 0x10, 0x0F}, {0, 255, 136, 17, 0, 0}},
        BitmapCase{"BgraTakesAlpha", FT_PIXEL_MODE_BGRA, 2, 1, 8, {10, 20, 30, 40, 50, 60, 70, 80}, {40, 80}},
        BitmapCase{"BgraBottomUpPadded",
                   FT_PIXEL_MODE_BGRA,
                   1,
                   2,
                   -8,
                   {1, 2, 3, 200, 9, 9, 9, 9, 4, 5, 6, 100, 9, 9, 9, 9},
                   {100, 200}}),
    [](const ::testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.name); });

// Here the pitch equals the width, so the rows have no padding and the test expects pixels() to
// point at the caller's own buffer.
TEST(CoverageBitmap, TightGreyIsUsedInPlace) {
    std::vector<unsigned char> bytes{1, 2, 3, 4};
    FT_Bitmap bitmap{};
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.width = 2;
    bitmap.rows = 2;
    bitmap.pitch = 2;
    bitmap.buffer = bytes.data();
    CoverageBitmap coverage;
    ASSERT_TRUE(coverage.convert(bitmap));
    EXPECT_EQ(coverage.pixels(), bytes.data());
}

// After a refusal the width and rows read 0, so callers cannot take a stale size from a failed
// conversion.
TEST(CoverageBitmap, ModesWithoutOneCoveragePerPixelAreRefused) {
    for (const unsigned char mode : {FT_PIXEL_MODE_NONE, FT_PIXEL_MODE_LCD, FT_PIXEL_MODE_LCD_V}) {
        std::vector<unsigned char> bytes(6, 255);
        FT_Bitmap bitmap{};
        bitmap.pixel_mode = mode;
        bitmap.width = 3;
        bitmap.rows = 2;
        bitmap.pitch = 3;
        bitmap.buffer = bytes.data();
        CoverageBitmap coverage;
        EXPECT_FALSE(coverage.convert(bitmap)) << "mode " << int(mode);
        EXPECT_EQ(coverage.width(), 0u);
        EXPECT_EQ(coverage.rows(), 0u);
    }
}

}  // namespace

