/*
 * Supports the canvas tests: SetUp builds a Canvas over the whole offscreen target once the base
 * set-up has passed, and TearDown drops it before the base tears down. coverageError walks every
 * pixel of a read-back target and compares its alpha, divided by the shape's own alpha, against
 * the supersampled share of the pixel the shape covers inside a box. Outside the box any alpha
 * counts as a full error. boxAround derives that box from the shape's points. Both pixel readers
 * flip rows, because the read-back vector holds the bottom row first.
 */
#include "tests/canvas/CanvasTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillbeck::test {

namespace {

// 1024 samples a pixel, so a sampled coverage moves in steps of 1/1024.
constexpr int samplesPerSide = 32;

constexpr int coarseSamplesPerSide = 8;

// The share of `n` x `n` points spread evenly over pixel (x, y) that lie inside.
float sampledCoverage(const Inside& inside, int x, int y, int n) {
    int hits = 0;
    for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
            // Each sample sits at the centre of its sub-cell: with n = 8 and sx = 0 the point is x
            // + 0.0625.
            const glm::vec2 point(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / static_cast<float>(n),
                                  static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / static_cast<float>(n));
            hits += inside(point) ? 1 : 0;
        }
    }
    return static_cast<float>(hits) / static_cast<float>(n * n);
}

// A pixel that 8 x 8 points find wholly inside or outside is taken as such (the shapes
// tested have no part thinner than an eighth of a pixel); others get the full sampling.
float exactCoverage(const Inside& inside, int x, int y) {
    const float coarse = sampledCoverage(inside, x, y, coarseSamplesPerSide);
    // The exact comparisons hold because hits / 64 is exactly 0 or 1 only when no point or every
    // point hit.
    return coarse == 0.0f || coarse == 1.0f ? coarse : sampledCoverage(inside, x, y, samplesPerSide);
}

}  // namespace

void CanvasTest::SetUp() {
    OffscreenTest::SetUp();
    // After a fatal failure in the base, the Canvas is never built.
    if (HasFatalFailure()) return;
    canvas.emplace();
    canvas->setViewport(0, 0, targetSize, targetSize);
}

void CanvasTest::TearDown() {
    // Released first, the reverse of SetUp's order.
    canvas.reset();
    OffscreenTest::TearDown();
}

glm::u8vec4 CanvasTest::at(const std::vector<glm::u8vec4>& pixels, int x, int y) {
    // With targetSize 128, canvas row y = 0 is vector row 127.
    return pixels[static_cast<std::size_t>((targetSize - 1 - y) * targetSize + x)];
}

std::ostream& operator<<(std::ostream& out, const CoverageError& found) {
    return out << "error " << found.error << " at pixel (" << found.pixel.x << ", " << found.pixel.y
               << "): expected alpha " << found.expected << ", drawn " << found.actual;
}

CoverageError coverageError(const std::vector<glm::u8vec4>& pixels, const Inside& inside, glm::ivec4 box,
                            float alpha) {
    CoverageError worst;
    const int size = OffscreenTest::targetSize;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The box is half-open: the right column and the bottom row are outside it.
            const bool inBox = x >= box.x && x < box.z && y >= box.y && y < box.w;
            const float expected = inBox ? exactCoverage(inside, x, y) : 0.0f;
            const std::size_t index = static_cast<std::size_t>((size - 1 - y) * size + x);
            // Example: byte 128 drawn at alpha 0.5 gives 128 / 255 / 0.5, about 1.004.
            const float actual = static_cast<float>(pixels[index].a) / 255.0f / alpha;
            const float error = inBox ? std::abs(actual - expected) : (actual > 0.0f ? 1.0f : 0.0f);
            // Strict > keeps the first pixel with the largest error; if every error is 0, pixel
            // stays (-1, -1).
            if (error > worst.error) worst = {error, {x, y}, expected, actual};
        }
    }
    return worst;
}

glm::ivec4 boxAround(const std::vector<glm::vec2>& points, float margin) {
    // With no points, low stays above high, so the box's left lies past its right and no pixel is
    // in it.
    glm::vec2 low(1e9f), high(-1e9f);
    for (glm::vec2 point : points) {
        low = glm::min(low, point);
        high = glm::max(high, point);
    }
    const int size = OffscreenTest::targetSize;
    // Floor and ceil widen outward to whole pixels: low.x 20.3 with margin 8 gives 12.
    const glm::ivec2 from = glm::max(glm::ivec2(glm::floor(low - margin)), 0);
    const glm::ivec2 to = glm::min(glm::ivec2(glm::ceil(high + margin)), size);
    return {from.x, from.y, to.x, to.y};
}

}  // namespace quillbeck::test
