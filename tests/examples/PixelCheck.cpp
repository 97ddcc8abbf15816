/*
 * Turns a "<region>:<expectation>" string into a PixelCheck and judges a screenshot against it.
 * parsePixelCheck splits at the first colon, then tries the region keywords before a percent
 * rectangle, and the expectation keywords before a "#rrggbb" colour. evaluate takes the region's
 * rectangles for this image's size from rectangles and clips them to the image. In one pass it
 * counts pixels near the background, pixels near the check's colour, and each channel's lowest and
 * highest value. The expectation then picks which measure decides, and the result carries a
 * measured detail for the report.
 */
#include "tests/examples/PixelCheck.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace quillbeck::examples {

namespace {

constexpr int cornerSize = 8;           // pixels
constexpr int centreShare = 3;          // percent of the shorter side
constexpr int minimumCentreRadius = 4;  // pixels
constexpr int variedSpread = 30;        // levels of one channel
constexpr int colourTolerance = 40;     // levels per channel
constexpr int minimumColourPixels = 20;

// Succeeds only when from_chars consumes the whole text, so "10 " and "" give nothing, as does a
// value that overflows int; a leading '-' is accepted, so callers check ranges themselves.
std::optional<int> parseNumber(std::string_view text, int base = 10) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads four comma-separated integers in 0..100: the first three end at a comma, the last takes
// the rest, so "0,0,30,10,5" leaves "10,5" for the last parse, which fails; "30,0,10,10" parses
// but is refused because x0 must be below x1 and y0 below y1.
std::optional<glm::ivec4> parsePercentRect(std::string_view text) {
    glm::ivec4 rect;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const auto value = parseNumber(text.substr(0, comma));
        if (!value || *value < 0 || *value > 100) return std::nullopt;
        rect[i] = *value;
        // On the last pass comma equals the size, so min keeps remove_prefix from going past the
        // end.
        text.remove_prefix(std::min(text.size(), comma + 1));
    }
    if (rect.x >= rect.z || rect.y >= rect.w) return std::nullopt;
    return rect;
}

// Rectangles may reach past the image, for example corners on an image under 8 pixels or a radius
// above half a side; evaluate clips them.
std::vector<PixelRect> rectangles(const PixelCheck& check, const Image& image) {
    const int w = image.width, h = image.height;
    switch (check.region) {
    case PixelCheck::Region::centre: {
        // For 800 x 600, 600 * 3 / 100 = 18, so the square runs from (382, 282) to (418, 318), 36
        // pixels a side; below 134 pixels on the shorter side the 4-pixel minimum applies.
        const int radius = std::max(minimumCentreRadius, std::min(w, h) * centreShare / 100);
        return {{w / 2 - radius, h / 2 - radius, w / 2 + radius, h / 2 + radius}};
    }
    case PixelCheck::Region::corners:
        return {{0, 0, cornerSize, cornerSize},
                {w - cornerSize, 0, w, cornerSize},
                {0, h - cornerSize, cornerSize, h},
                {w - cornerSize, h - cornerSize, w, h}};
    case PixelCheck::Region::percent:
        // Integer division truncates: 0,0,20,10 on 1000 x 500 gives columns 0 to 199 and rows 0 to
        // 49.
        return {{w * check.percent.x / 100, h * check.percent.y / 100, w * check.percent.z / 100,
                 h * check.percent.w / 100}};
    }
    // Reached only for a region outside the three enumerators; no rectangles lead to the no-pixel
    // result.
    return {};
}

// A per-channel box rather than a distance: every channel must differ by at most tolerance.
bool near(glm::ivec3 a, glm::ivec3 b, int tolerance) {
    const glm::ivec3 d = glm::abs(a - b);
    return d.r <= tolerance && d.g <= tolerance && d.b <= tolerance;
}

}  // namespace

// Each channel is two characters read in base 16, either case, so "#A0b1c2" is (160, 177, 194),
// while "#fff" fails the length test.
std::optional<glm::ivec3> parseColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    glm::ivec3 colour;
    for (int i = 0; i < 3; ++i) {
        const auto value = parseNumber(text.substr(1 + 2 * i, 2), 16);
        if (!value) return std::nullopt;
        colour[i] = *value;
    }
    return colour;
}

std::optional<PixelCheck> parsePixelCheck(std::string_view text) {
    // Splits at the first colon, so any later colon stays in the expectation and fails its match.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view region = text.substr(0, colon);
    const std::string_view expectation = text.substr(colon + 1);

    PixelCheck check;
    check.text = std::string(text);
    if (region == "centre") {
        check.region = PixelCheck::Region::centre;
    } else if (region == "corners") {
        check.region = PixelCheck::Region::corners;
    } else if (const auto rect = parsePercentRect(region)) {
        check.region = PixelCheck::Region::percent;
        check.percent = *rect;
    } else {
        return std::nullopt;
    }

    if (expectation == "background") {
        check.expectation = PixelCheck::Expectation::background;
    } else if (expectation == "drawn") {
        check.expectation = PixelCheck::Expectation::drawn;
    } else if (expectation == "varied") {
        check.expectation = PixelCheck::Expectation::varied;
    } else if (const auto colour = parseColour(expectation)) {
        check.expectation = PixelCheck::Expectation::colour;
        check.colour = *colour;
    } else {
        return std::nullopt;
    }
    return check;
}

// Pixels outside the image are skipped; on images under 16 pixels wide or high the corner squares
// overlap, and shared pixels are counted twice.
CheckResult evaluate(const PixelCheck& check, const Image& image, glm::ivec3 background) {
    int pixels = 0, backgroundPixels = 0, colourPixels = 0;
    // Start at the opposite extremes so the first pixel sets both; with no pixel they are never
    // read, because of the early return.
    glm::ivec3 lowest{255}, highest{0};
    for (const PixelRect& rect : rectangles(check, image)) {
        for (int y = std::max(0, rect.top); y < std::min(image.height, rect.bottom); ++y)
            for (int x = std::max(0, rect.left); x < std::min(image.width, rect.right); ++x) {
                const glm::ivec3 c = image.at(x, y);
                ++pixels;
                if (near(c, background, backgroundTolerance)) ++backgroundPixels;
                // check.colour stays (0, 0, 0) for the other expectations, and this count is then
                // not used.
                if (near(c, check.colour, colourTolerance)) ++colourPixels;
                lowest = glm::min(lowest, c);
                highest = glm::max(highest, c);
            }
    }
    // For example 0,0,10,10 on a 5 x 5 image truncates to the empty rectangle 0 to 0.
    if (pixels == 0) return {false, "the region holds no pixel of a " + std::to_string(image.width) +
                                        " x " + std::to_string(image.height) + " picture"};

    const std::string counts = std::to_string(pixels - backgroundPixels) + " of " +
                               std::to_string(pixels) + " pixels are not background";
    switch (check.expectation) {
    case PixelCheck::Expectation::background:
        return {backgroundPixels == pixels, counts};
    case PixelCheck::Expectation::drawn:
        // Integer form of "at least three quarters": of 80 pixels, 60 must not be background.
        return {4 * (pixels - backgroundPixels) >= 3 * pixels, counts};
    case PixelCheck::Expectation::varied: {
        const glm::ivec3 range = highest - lowest;
        const int spread = std::max({range.r, range.g, range.b});
        // The largest single-channel range decides, so a flat fill has spread 0 and fails.
        return {spread > variedSpread, "channels span up to " + std::to_string(spread) + " levels"};
    }
    case PixelCheck::Expectation::colour:
        // An absolute count, not a share: 20 matching pixels pass however large the region is.
        return {colourPixels >= minimumColourPixels,
                std::to_string(colourPixels) + " of " + std::to_string(pixels) + " pixels have that colour"};
    }
    // Unreachable for the four enumerators; an unknown one gives passed false.
    return {};
}

}  // namespace quillbeck::examples
