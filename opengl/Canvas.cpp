/*
 * Canvas turns drawing calls into packed shape records and draws them all at once. Each public
 * shape call rejects non-finite arguments with one message line, silently drops shapes that are
 * invisible or have no area or length, then fills the records that batch.reserve hands out before
 * batch.add counts them in. render draws everything gathered since the last render inside a
 * CanvasStateScope for the stored viewport, then empties the batch. Polylines go through
 * keepOutline first, which thins the points into the member buffer distinct before they become
 * segments.
 */
#include "opengl/Canvas.h"

#include "opengl/GlContext.h"
#include "opengl/Messages.h"
#include "opengl/canvas/CanvasStateScope.h"

#include <cmath>

namespace nuv::talmo::opengl {

using canvas::ShapeRecord;

namespace {

bool finite(float value) {
    return std::isfinite(value);
}
bool finite(glm::vec2 value) {
    return finite(value.x) && finite(value.y);
}
bool finite(glm::vec4 value) {
    return finite(value.x) && finite(value.y) && finite(value.z) && finite(value.w);
}

// Whether every argument is finite; writes the line when one is not.
template <typename... Values>
bool allFinite(const char* call, Values... values) {
    // The fold stops at the first non-finite value, so a call writes at most one message line
    // however many of its arguments are bad.
    if ((finite(values) && ...)) return true;
    MessageLine() << "Canvas::" << call << ": not a finite number; nothing drawn";
    return false;
}

// Alpha of zero or below draws nothing, so callers skip the record entirely instead of blending a
// transparent shape.
bool visible(glm::vec4 colour) {
    return colour.a > 0.0f;
}

void setFloats(float (&target)[4], glm::vec2 a, glm::vec2 b) {
    target[0] = a.x;
    target[1] = a.y;
    target[2] = b.x;
    target[3] = b.y;
}

// prev and next are the neighbouring points that decide the joins at each end; the line call
// passes a and b itself with no flags, so it has no neighbours.
void writeSegment(ShapeRecord& record, glm::vec2 a, glm::vec2 b, glm::vec2 prev, glm::vec2 next, float width,
                  std::uint32_t rgba, std::uint32_t flags) {
    setFloats(record.first, a, b);
    setFloats(record.second, prev, next);
    record.size = width;
    record.extra = 0.0f;
    record.rgba = rgba;
    record.kindAndFlags = ShapeRecord::segment | flags;
}

}  // namespace

Canvas::Canvas() {
    GlContext::require("Canvas");
}

// The viewport is stored even when unusable; render then draws nothing but still clears the batch,
// so shapes added meanwhile are lost rather than kept for later.
void Canvas::setViewport(int x, int y, int width, int height) {
    viewport = {x, y, width, height};
    viewportUsable = width > 0 && height > 0;
    if (!viewportUsable) MessageLine() << "Canvas viewport not usable: " << width << " x " << height;
}

void Canvas::line(glm::vec2 a, glm::vec2 b, float width, glm::vec4 colour) {
    if (!allFinite("line", a, b, width, colour)) return;
    if (width <= 0.0f || a == b || !visible(colour)) return;
    writeSegment(*batch.reserve(1), a, b, a, b, width, canvas::packColour(colour), 0);
    batch.add(1);
}

namespace {

// Whether every point strictly between points[from] and points[to] lies within
// Canvas::mergeTolerance of the straight segment between them.
bool nearChord(const std::vector<glm::vec2>& points, std::size_t from, std::size_t to) {
    const glm::vec2 a = points[from], ab = points[to] - a;
    const float lengthSquared = glm::dot(ab, ab);
    for (std::size_t i = from + 1; i < to; ++i) {
        // t is clamped to 0..1, so distance is measured to the segment itself; a point beyond
        // either end counts by its distance to that end.
        const float t = glm::clamp(glm::dot(points[i] - a, ab) / lengthSquared, 0.0f, 1.0f);
        const glm::vec2 off = points[i] - a - ab * t;
        if (glm::dot(off, off) > Canvas::mergeTolerance * Canvas::mergeTolerance) return false;
    }
    return true;
}

}  // namespace

// Repeats would make segments of no length, which have no direction to be drawn along. A
// point that lies (with the points before it back to the last one kept) within
// mergeTolerance of the straight line on to the next point is left out: a dense series
// (a chart of more points than pixels) then draws as fewer, longer segments, which costs
// the rasteriser far fewer overlapping quads, and the line moves by less than the tolerance.
void Canvas::keepOutline(const std::vector<glm::vec2>& points, bool closed) {
    distinct.clear();
    std::size_t anchor = 0;  // the last point kept
    std::size_t last = 0;    // the point after it, kept unless a further one replaces it
    // Worked example with (0,0),(1,0.1),(2,0),(3,5): (1,0.1) is 0.1 off the chord from (0,0) to
    // (2,0), so if mergeTolerance exceeds that and maxMergedPoints allows it, the result is
    // (0,0),(2,0),(3,5). The first and final points are always kept.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (distinct.empty()) {
            distinct.push_back(points[i]);
            anchor = last = i;
            continue;
        }
        // Only repeats of the current candidate are skipped; a point equal to an earlier one
        // further back is kept.
        if (points[i] == points[last]) continue;
        // The maxMergedPoints bound caps how many points nearChord rescans, so each step costs a
        // bounded amount.
        if (last != anchor && i - anchor <= maxMergedPoints && nearChord(points, anchor, i)) {
            last = i;
            continue;
        }
        if (last != anchor) distinct.push_back(points[last]);
        anchor = last;
        last = i;
    }
    if (last != anchor) distinct.push_back(points[last]);
    // A closed outline that returns to its start would otherwise add a zero-length closing
    // segment.
    if (closed && distinct.size() > 1 && distinct.back() == distinct.front()) distinct.pop_back();
}

void Canvas::polyline(const std::vector<glm::vec2>& points, float width, glm::vec4 colour, bool closed) {
    // Stops at the first non-finite point, so one message is written and nothing from this
    // polyline is added.
    for (glm::vec2 point : points) {
        if (!allFinite("polyline", point)) return;
    }
    if (!allFinite("polyline", width, colour)) return;
    if (width <= 0.0f || !visible(colour)) return;
    keepOutline(points, closed);
    const std::size_t n = distinct.size();
    if (n < 2) return;
    // Two points closed would be two segments over each other, each leaving every pixel to
    // the other: drawn as one segment instead.
    const bool loop = closed && n > 2;
    const std::size_t segments = loop ? n : n - 1;
    const std::uint32_t rgba = canvas::packColour(colour);
    ShapeRecord* record = batch.reserve(segments);
    // All segments share one reservation and the pointer steps through it. For open n = 3, segment
    // 0 has only a next neighbour and segment 1 only a previous one; closed n = 4 wraps with
    // segment 3 going from distinct[3] to distinct[0], prev distinct[2], next distinct[1].
    for (std::size_t i = 0; i < segments; ++i, ++record) {
        const glm::vec2 a = distinct[i];
        const glm::vec2 b = distinct[(i + 1) % n];
        const bool hasPrev = loop || i > 0;
        const bool hasNext = loop || i + 2 < n;
        const glm::vec2 prev = hasPrev ? distinct[(i + n - 1) % n] : a;
        const glm::vec2 next = hasNext ? distinct[(i + 2) % n] : b;
        writeSegment(*record, a, b, prev, next, width, rgba,
                     (hasPrev ? ShapeRecord::roundStart : 0u) | (hasNext ? ShapeRecord::roundEnd : 0u));
    }
    batch.add(segments);
}

void Canvas::addBox(glm::vec2 topLeft, glm::vec2 bottomRight, glm::vec4 colour, float radius, float outline) {
    ShapeRecord& record = *batch.reserve(1);
    setFloats(record.first, topLeft, bottomRight);
    setFloats(record.second, glm::vec2(0.0f), glm::vec2(0.0f));
    // A negative corner radius becomes square corners; an outline of zero means a filled box.
    record.size = std::max(radius, 0.0f);
    record.extra = outline;
    record.rgba = canvas::packColour(colour);
    record.kindAndFlags = ShapeRecord::box;
    batch.add(1);
}

void Canvas::rect(glm::vec2 topLeft, glm::vec2 size, glm::vec4 colour, float cornerRadius) {
    if (!allFinite("rect", topLeft, size, colour, cornerRadius)) return;
    if (size.x <= 0.0f || size.y <= 0.0f || !visible(colour)) return;
    addBox(topLeft, topLeft + size, colour, cornerRadius, 0.0f);
}

void Canvas::rectOutline(glm::vec2 topLeft, glm::vec2 size, float width, glm::vec4 colour, float cornerRadius) {
    if (!allFinite("rectOutline", topLeft, size, width, colour, cornerRadius)) return;
    if (size.x <= 0.0f || size.y <= 0.0f || width <= 0.0f || !visible(colour)) return;
    addBox(topLeft, topLeft + size, colour, cornerRadius, width);
}

void Canvas::circle(glm::vec2 centre, float radius, glm::vec4 colour) {
    if (!allFinite("circle", centre, radius, colour)) return;
    if (radius <= 0.0f || !visible(colour)) return;
    // A square with a corner radius of half its side is a circle: centre (10,10) and radius 4 give
    // box (6,6) to (14,14) with radius 4.
    addBox(centre - radius, centre + radius, colour, radius, 0.0f);
}

void Canvas::circleOutline(glm::vec2 centre, float radius, float width, glm::vec4 colour) {
    if (!allFinite("circleOutline", centre, radius, width, colour)) return;
    if (radius <= 0.0f || width <= 0.0f || !visible(colour)) return;
    addBox(centre - radius, centre + radius, colour, radius, width);
}

void Canvas::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 colour) {
    if (!allFinite("triangle", a, b, c, colour)) return;
    const glm::vec2 ab = b - a, ac = c - a;
    // The cross product is zero when the points are collinear or repeated, leaving no area; either
    // winding is accepted.
    if (ab.x * ac.y - ab.y * ac.x == 0.0f || !visible(colour)) return;
    ShapeRecord& record = *batch.reserve(1);
    setFloats(record.first, a, b);
    // c is stored twice to fill the second pair.
    setFloats(record.second, c, c);
    record.size = 0.0f;
    record.extra = 0.0f;
    record.rgba = canvas::packColour(colour);
    record.kindAndFlags = ShapeRecord::triangle;
    batch.add(1);
}

void Canvas::image(GLuint texture, glm::vec2 topLeft, glm::vec2 size, glm::vec4 tint) {
    if (!allFinite("image", topLeft, size, tint)) return;
    if (texture == 0) {
        MessageLine() << "Canvas::image: texture 0; nothing drawn";
        return;
    }
    if (size.x <= 0.0f || size.y <= 0.0f || !visible(tint)) return;
    ShapeRecord& record = *batch.reserve(1);
    setFloats(record.first, topLeft, topLeft + size);
    setFloats(record.second, glm::vec2(0.0f), glm::vec2(0.0f));
    record.size = 0.0f;
    record.extra = 0.0f;
    record.rgba = canvas::packColour(tint);
    record.kindAndFlags = ShapeRecord::image;
    batch.add(1, texture);
}

void Canvas::render() {
    // Reset first so a render that draws nothing reports zero calls.
    drawCalls = 0;
    if (viewportUsable && !batch.empty()) {
        const canvas::CanvasStateScope state(viewport);
        drawCalls = batch.draw(viewport);
    }
    // Cleared whether or not anything was drawn, so no shape carries over into the next frame.
    batch.clear();
}

}  // namespace nuv::talmo::opengl
