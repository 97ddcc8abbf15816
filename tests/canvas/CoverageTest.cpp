// Anti-aliasing against the exact coverage: each pixel's alpha against the fraction of the
// pixel that the shape covers, found by supersampling, for shapes placed between pixels.

#include "tests/canvas/CanvasTest.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillbeck::test {

namespace {

constexpr float tolerance = 0.1f;
const glm::vec4 white{1.0f};

// Whether p lies in the rectangle from a to b, `width` across.
bool onLine(glm::vec2 p, glm::vec2 a, glm::vec2 b, float width) {
    const glm::vec2 low = glm::min(a, b) - width, high = glm::max(a, b) + width;
    if (p.x < low.x || p.y < low.y || p.x > high.x || p.y > high.y) return false;
    const float length = glm::length(b - a);
    const glm::vec2 u = (b - a) / length;
    const float t = glm::dot(p - a, u);
    const float s = glm::dot(p - a, glm::vec2(-u.y, u.x));
    return t >= 0.0f && t <= length && std::abs(s) <= width / 2;
}

Inside lineShape(glm::vec2 a, glm::vec2 b, float width) {
    return [=](glm::vec2 p) { return onLine(p, a, b, width); };
}

// The segments' rectangles and a disc at every join.
Inside polylineShape(std::vector<glm::vec2> points, float width, bool closed) {
    return [=](glm::vec2 p) {
        const std::size_t n = points.size();
        const std::size_t segments = closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            if (onLine(p, points[i], points[(i + 1) % n], width)) return true;
        }
        for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
            if (glm::length(p - points[i]) <= width / 2) return true;
        }
        return false;
    };
}

Inside roundedRectShape(glm::vec2 topLeft, glm::vec2 size, float radius) {
    return [=](glm::vec2 p) {
        const glm::vec2 low = topLeft + radius, high = topLeft + size - radius;
        return glm::length(p - glm::clamp(p, low, high)) <= radius;
    };
}

Inside discShape(glm::vec2 centre, float radius) {
    return [=](glm::vec2 p) { return glm::length(p - centre) <= radius; };
}

Inside without(Inside outer, Inside inner) {
    return [=](glm::vec2 p) { return outer(p) && !inner(p); };
}

Inside triangleShape(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    return [=](glm::vec2 p) {
        const auto side = [](glm::vec2 from, glm::vec2 to, glm::vec2 q) {
            return (to.x - from.x) * (q.y - from.y) - (to.y - from.y) * (q.x - from.x);
        };
        const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    };
}

struct ShapeCase {
    std::string name;
    std::function<void(nuv::talmo::opengl::Canvas&)> draw;
    Inside inside;
    std::vector<glm::vec2> extent;  // points the shape lies around
    float alpha = 1.0f;
};

class CanvasCoverageTest : public CanvasTest {
protected:
    void expectCoverage(const ShapeCase& shape) {
        SCOPED_TRACE(shape.name);
        clearTarget();
        shape.draw(*canvas);
        canvas->render();
        expectNoGlError();
        const CoverageError found = coverageError(readTarget(), shape.inside, boxAround(shape.extent, 8.0f), shape.alpha);
        EXPECT_LE(found.error, tolerance) << shape.name << ": " << found;
    }
};

// Widths from a quarter pixel (which must fade, not vanish) to six, at angles from flat to
// steep, with both ends between pixels.
TEST_F(CanvasCoverageTest, LinesMatchTheirExactCoverage) {
    const glm::vec2 centre{64.2f, 63.6f};
    const float length = 70.37f;
    for (float width : {0.25f, 0.5f, 1.0f, 1.5f, 3.0f, 6.0f}) {
        for (float degrees : {0.0f, 17.0f, 45.0f, 90.0f, 133.0f}) {
            const float angle = glm::radians(degrees);
            const glm::vec2 half = 0.5f * length * glm::vec2(std::cos(angle), std::sin(angle));
            const glm::vec2 a = centre - half, b = centre + half;
            expectCoverage({"width " + std::to_string(width) + " at " + std::to_string(degrees) + " degrees",
                            [=](nuv::talmo::opengl::Canvas& c) { c.line(a, b, width, white); },
                            lineShape(a, b, width),
                            {a, b}});
        }
    }
}

// A short line ending inside a pixel on both sides.
TEST_F(CanvasCoverageTest, ShortLinesCoverOnlyTheirLength) {
    for (float length : {0.4f, 1.3f, 2.7f}) {
        const glm::vec2 a{40.3f, 50.8f}, b = a + length * glm::normalize(glm::vec2(1.0f, 0.4f));
        expectCoverage({"length " + std::to_string(length), [=](nuv::talmo::opengl::Canvas& c) { c.line(a, b, 2.0f, white); },
                        lineShape(a, b, 2.0f), {a, b}});
    }
}

TEST_F(CanvasCoverageTest, FilledShapesMatchTheirExactCoverage) {
    const glm::vec2 topLeft{20.3f, 30.6f}, size{70.4f, 40.25f};
    std::vector<ShapeCase> shapes;
    for (float radius : {0.0f, 3.5f, 12.0f, 20.125f}) {
        shapes.push_back({"rect, corner radius " + std::to_string(radius),
                          [=](nuv::talmo::opengl::Canvas& c) { c.rect(topLeft, size, white, radius); },
                          roundedRectShape(topLeft, size, radius), {topLeft, topLeft + size}});
    }
    const glm::vec2 thinTopLeft{10.6f, 60.3f}, thinSize{50.2f, 0.6f};
    shapes.push_back({"rect thinner than a pixel", [=](nuv::talmo::opengl::Canvas& c) { c.rect(thinTopLeft, thinSize, white); },
                      roundedRectShape(thinTopLeft, thinSize, 0.0f), {thinTopLeft, thinTopLeft + thinSize}});
    for (float radius : {2.5f, 6.0f, 20.3f, 50.7f}) {
        const glm::vec2 centre{63.7f, 64.45f};
        shapes.push_back({"circle, radius " + std::to_string(radius),
                          [=](nuv::talmo::opengl::Canvas& c) { c.circle(centre, radius, white); }, discShape(centre, radius),
                          {centre - radius, centre + radius}});
    }
    const glm::vec2 a{20.5f, 100.2f}, b{64.3f, 15.7f}, c{110.8f, 90.1f};
    shapes.push_back({"triangle", [=](nuv::talmo::opengl::Canvas& canvas) { canvas.triangle(a, b, c, white); },
                      triangleShape(a, b, c), {a, b, c}});
    for (const ShapeCase& shape : shapes) expectCoverage(shape);
}

TEST_F(CanvasCoverageTest, OutlinesMatchTheirExactCoverage) {
    const glm::vec2 topLeft{20.3f, 30.6f}, size{70.4f, 40.25f}, centre{64.3f, 63.8f};
    std::vector<ShapeCase> shapes;
    for (float width : {0.5f, 1.5f, 4.0f}) {
        for (float radius : {0.0f, 9.0f}) {
            shapes.push_back({"rect outline " + std::to_string(width) + " wide, radius " + std::to_string(radius),
                              [=](nuv::talmo::opengl::Canvas& c) { c.rectOutline(topLeft, size, width, white, radius); },
                              without(roundedRectShape(topLeft, size, radius),
                                      roundedRectShape(topLeft + width, size - 2.0f * width, std::max(radius - width, 0.0f))),
                              {topLeft, topLeft + size}});
        }
        shapes.push_back({"circle outline " + std::to_string(width) + " wide",
                          [=](nuv::talmo::opengl::Canvas& c) { c.circleOutline(centre, 40.2f, width, white); },
                          without(discShape(centre, 40.2f), discShape(centre, 40.2f - width)),
                          {centre - 40.2f, centre + 40.2f}});
    }
    for (const ShapeCase& shape : shapes) expectCoverage(shape);
}

// Turns of up to 170 degrees, open and closed, opaque and translucent: a gap at a join, a
// spike past it or a pixel drawn twice where segments meet all show as coverage errors.
TEST_F(CanvasCoverageTest, PolylineJoinsAtSharpAnglesHaveNoGapsOrSpikes) {
    const std::vector<glm::vec2> zigzag{{15.3f, 110.2f}, {40.6f, 15.4f}, {52.2f, 112.7f}, {70.1f, 20.3f},
                                        {73.4f, 108.8f}, {112.6f, 64.1f}, {100.2f, 118.7f}};
    const std::vector<glm::vec2> arrow{{20.3f, 20.6f}, {108.2f, 30.1f}, {40.7f, 45.4f}, {100.1f, 100.3f}, {25.6f, 110.2f}};
    for (float width : {1.0f, 2.5f, 6.0f}) {
        for (float alpha : {1.0f, 0.5f}) {
            const glm::vec4 colour{0.2f, 0.8f, 0.4f, alpha};
            const std::string suffix = std::to_string(width) + " wide, alpha " + std::to_string(alpha);
            expectCoverage({"zigzag " + suffix, [=](nuv::talmo::opengl::Canvas& c) { c.polyline(zigzag, width, colour); },
                            polylineShape(zigzag, width, false), zigzag, alpha});
            expectCoverage({"closed arrow " + suffix,
                            [=](nuv::talmo::opengl::Canvas& c) { c.polyline(arrow, width, colour, true); },
                            polylineShape(arrow, width, true), arrow, alpha});
        }
    }
}

// More points than pixels, as a chart has: runs that are straight to within 1/32 pixel are
// drawn as one segment, and the picture still matches the line through every point.
TEST_F(CanvasCoverageTest, DenseSmoothPolylinesMergeWithinTolerance) {
    constexpr float left = 10.3f, step = 0.135f, width = 1.5f;
    std::vector<glm::vec2> wave;
    for (int i = 0; i < 800; ++i) {
        const float x = left + step * static_cast<float>(i);
        wave.emplace_back(x, 64.2f + 40.0f * std::sin(x / 13.0f) + 6.0f * std::sin(x / 2.9f));
    }
    // The points run left to right at even steps: only those near p's column can reach p.
    const Inside onWave = [&](glm::vec2 p) {
        const auto near = [&](float x) {
            return static_cast<std::size_t>(std::clamp((x - left) / step, 0.0f, static_cast<float>(wave.size() - 1)));
        };
        const std::size_t from = near(p.x - width), to = std::min(near(p.x + width) + 1, wave.size() - 1);
        for (std::size_t i = from; i < to; ++i) {
            if (onLine(p, wave[i], wave[i + 1], width)) return true;
            if (i > 0 && glm::length(p - wave[i]) <= width / 2) return true;
        }
        return false;
    };
    // Square ends after segments longer than the line is wide: beside a shorter one, the round
    // join at the next point would reach past the end, and merging leaves that join out.
    const glm::vec2 start = wave.front() - glm::vec2(3.0f, 0.0f), end = wave.back() + glm::vec2(3.0f, 0.0f);
    const Inside onLineAndEnds = [&](glm::vec2 p) {
        return onWave(p) || onLine(p, start, wave.front(), width) || onLine(p, wave.back(), end, width) ||
               glm::length(p - wave.front()) <= width / 2 || glm::length(p - wave.back()) <= width / 2;
    };
    std::vector<glm::vec2> drawn{start};
    drawn.insert(drawn.end(), wave.begin(), wave.end());
    drawn.push_back(end);
    canvas->polyline(drawn, width, white);
    EXPECT_LT(canvas->shapeCount(), wave.size() / 2) << "straight runs merged";
    canvas->render();
    expectCoverage({"dense wave", [&](nuv::talmo::opengl::Canvas& c) { c.polyline(drawn, width, white); }, onLineAndEnds,
                    drawn});
}

}  // namespace

}  // namespace quillbeck::test
