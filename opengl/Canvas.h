#pragma once

#include "opengl/canvas/ShapeBatch.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace nuv::talmo::opengl {

// 2D shapes over the picture: lines, polylines, rectangles with or without round corners,
// circles, triangles and images, recorded in framebuffer pixels and drawn by render() in the
// order they were recorded. render() forgets them, so a program records what it wants to
// see in each frame (as Text's drawText() and render() work).
//
// Coordinates are pixels of the viewport given to setViewport(): origin at its top-left,
// x to the right, y downwards, pixel (i, j) covering [i, i + 1) x [j, j + 1); the same as
// Text pens and Window::pixelProjection() when the viewport is the framebuffer's.
// Positions and sizes may fall anywhere between pixels.
//
// Colours are straight (not premultiplied) RGBA, each channel clamped to 0..1, and are put
// "over" what the framebuffer holds: colour c with alpha a times coverage k gives
// c * a * k + dst * (1 - a * k), and alpha a * k + dst_alpha * (1 - a * k). Edges are
// anti-aliased without multisampling: each pixel takes the fraction of its area that the
// shape covers (within about 0.1), so a line thinner than a pixel fades instead of breaking
// up, and a shape between pixels shows where it is.
//
// - line(): the rectangle from a to b, `width` across, with square ends at a and b.
// - polyline(): the segments from point to point, `width` across, joined round, so that
//   sharp turns show neither gaps nor spikes; square ends at the first and last point
//   unless `closed`, which adds the segment back to the first point. Where segments meet,
//   each pixel is drawn once, so a translucent polyline shows no darker joins (segments
//   that cross elsewhere are drawn once each). At a turn sharper than 60 degrees between
//   segments at least as long as the line is wide, the pixels inside the turn take the
//   coverage of both segments together; between shorter ones, that of the nearer. Repeated
//   consecutive points count once, and points that lie within 1/32 pixel of a straight run
//   are merged into it (mergeTolerance; next to a square end, a round join that reached
//   past the end goes with its point).
// - rect(): filled; a `cornerRadius` rounds the corners (at most half the shorter side).
// - rectOutline(): the band `width` wide inside the rectangle's edge, corners rounded by
//   `cornerRadius` outside and by cornerRadius - width inside.
// - circle(), circleOutline(): the disc, and the band `width` wide inside its edge.
// - triangle(): filled, wound either way.
// - image(): `texture` (a GL_TEXTURE_2D name, straight alpha, its t = 1 row at the top as
//   Texture stores images) stretched over the rectangle with its own filtering, times `tint`.
// Widths, sizes and radii of 0 or less, lines of no length, triangles of no area and
// colours with no alpha draw nothing. A coordinate, size or colour that is not finite
// draws nothing and writes "Canvas::<call>: not a finite number; nothing drawn"; so does
// image() with texture 0 ("Canvas::image: texture 0; nothing drawn").
//
// render() draws into the framebuffer bound at the time, through a GL viewport of
// setViewport()'s rectangle, without depth testing (it neither hides nor is hidden by a 3D
// scene) and with filled polygons, no culling and every colour channel written, whatever the
// caller set; the scissor and stencil tests stay the caller's. Afterwards the caller's state
// is as it was: blending and its functions, the depth test, program, vertex array, array
// buffer, active texture unit and the textures of units 0 and 1, polygon mode, culling,
// colour mask and viewport. It makes one draw call, and one more for each change of image
// texture along the order of recording.
//
// In steady state (about the same number of shapes each frame) recording and render()
// allocate no memory and create no GL objects.
//
// Order of use: constructor (with a current context), setViewport(), then each frame the
// shapes and render(); setViewport() again on every resize. Before a usable setViewport()
// render() draws nothing. setViewport() with a width or height of 0 or less writes "Canvas
// viewport not usable: <w> x <h>", and render() then draws nothing until a usable one.
//
// Ownership: the GL objects belong to the context current at the first render(); the
// destructor deletes them only while that context is current, and otherwise leaves them
// alone with one line.
//
// Threading: only the thread whose GL context is current may use a Canvas.
class Canvas {
public:
    // polyline() leaves out a point that lies within this many pixels of the straight line
    // between the points kept on either side of it, looking back at most maxMergedPoints.
    static constexpr float mergeTolerance = 1.0f / 32.0f;
    static constexpr std::size_t maxMergedPoints = 16;

    // Needs a current context: GlContext::require's line and exception otherwise.
    Canvas();

    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // x and y: the viewport's bottom-left in window pixels (as glViewport takes them).
    void setViewport(int x, int y, int width, int height);
    glm::ivec4 getViewport() const { return viewport; }

    void line(glm::vec2 a, glm::vec2 b, float width, glm::vec4 colour);
    void polyline(const std::vector<glm::vec2>& points, float width, glm::vec4 colour, bool closed = false);
    void rect(glm::vec2 topLeft, glm::vec2 size, glm::vec4 colour, float cornerRadius = 0);
    void rectOutline(glm::vec2 topLeft, glm::vec2 size, float width, glm::vec4 colour, float cornerRadius = 0);
    void circle(glm::vec2 centre, float radius, glm::vec4 colour);
    void circleOutline(glm::vec2 centre, float radius, float width, glm::vec4 colour);
    void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 colour);
    void image(GLuint texture, glm::vec2 topLeft, glm::vec2 size, glm::vec4 tint = glm::vec4(1));

    // Draws the shapes recorded since the last render() and forgets them.
    void render();

    // Shapes recorded and not yet drawn (a polyline counts one per segment).
    std::size_t shapeCount() const { return batch.size(); }
    // Draw calls the last render() made.
    std::size_t lastDrawCalls() const { return drawCalls; }

private:
    void addBox(glm::vec2 topLeft, glm::vec2 bottomRight, glm::vec4 colour, float radius, float outline);
    void keepOutline(const std::vector<glm::vec2>& points, bool closed);

    glm::ivec4 viewport{0};
    bool viewportUsable = false;
    canvas::ShapeBatch batch;
    std::size_t drawCalls = 0;
    std::vector<glm::vec2> distinct;  // a polyline's points without repeats, reused
};

}  // namespace nuv::talmo::opengl
