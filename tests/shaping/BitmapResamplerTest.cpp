/*
 * Checks BitmapResampler::resample against output pixels worked out by hand as area means of the
 * source, then checks that a large downscale keeps the summed coverage once it is scaled by the
 * area ratio. Each case gives a source bitmap with width, rows and interleaved channels, the
 * target size and the exact bytes expected, so rounding shows up too.
 */
#include "opengl/text/BitmapResampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nuv::talmo::opengl::text::BitmapResampler;

struct ResampleCase {
    const char* name;
    unsigned width, rows, channels;
    std::vector<std::uint8_t> pixels;
    unsigned newWidth, newRows;
    std::vector<std::uint8_t> expected;
};

// Area averages worked out by hand.
TEST(BitmapResamplerTest, EachPixelIsTheMeanOfTheAreaItCovers) {
    // In "three to two" each output pixel covers 1.5 source pixels: (0 + 90×0.5)/1.5 = 30 and
    // (90×0.5 + 180)/1.5 = 150. "Halved both ways" gives 555/4 = 138.75, which rounds to 139, and
    // "halved across" gives 127.5, which rounds up to 128.
    const ResampleCase cases[] = {
        {"halved both ways", 2, 2, 1, {0, 100, 200, 255}, 1, 1, {139}},
        {"halved across", 4, 1, 1, {0, 255, 100, 100}, 2, 1, {128, 100}},
        {"tripled", 1, 1, 1, {77}, 3, 3, {77, 77, 77, 77, 77, 77, 77, 77, 77}},
        {"three to two", 3, 1, 1, {0, 90, 180}, 2, 1, {30, 150}},
        {"colour channels apart", 2, 1, 4, {255, 0, 0, 255, 0, 0, 255, 255}, 1, 1, {128, 0, 128, 255}},
        {"rows only", 1, 4, 1, {0, 0, 255, 255}, 1, 2, {0, 255}},
    };
    BitmapResampler resampler;
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resampler.resample(c.pixels.data(), c.width, c.rows, c.channels, c.newWidth, c.newRows),
                  c.expected);
    }
}

// A glyph-sized bitmap keeps its total ink (coverage x area) through a downscale.
TEST(BitmapResamplerTest, DownscalingKeepsTheInk) {
    std::vector<std::uint8_t> strike(136 * 128);
    // The multiplier 37 makes the values vary from pixel to pixel, so the sum depends on how each
    // source pixel is weighted.
    for (std::size_t i = 0; i < strike.size(); ++i) strike[i] = static_cast<std::uint8_t>((i * 37) % 256);
    double ink = 0;
    for (std::uint8_t value : strike) ink += value;
    BitmapResampler resampler;
    const std::vector<std::uint8_t>& small = resampler.resample(strike.data(), 136, 128, 1, 30, 28);
    double smallInk = 0;
    for (std::uint8_t value : small) smallInk += value;
    // Each small pixel is a mean over about 136·128/(30·28) ≈ 20.7 source pixels, so scaling the
    // small sum by that ratio should recover the original sum to within 1%.
    EXPECT_NEAR(smallInk * (136.0 * 128.0) / (30.0 * 28.0), ink, ink * 0.01);
}

}  // namespace
