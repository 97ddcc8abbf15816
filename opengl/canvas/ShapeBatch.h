#pragma once

#include "opengl/CapacityTrim.h"
#include "opengl/gl/GlOwner.h"
#include "opengl/canvas/CanvasShader.h"
#include "opengl/canvas/ShapeRecord.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuv::talmo::opengl::canvas {

// The recorded shapes of a Canvas and the GL objects that draw them: the records go into one
// buffer, read by CanvasShader as a buffer texture, and a fixed index buffer turns shape k
// into the two triangles 4k, 4k+1, 4k+2 and 4k+2, 4k+1, 4k+3. Shapes are drawn in the order
// they were added, one draw call per run of shapes that share an image texture (shapes
// other than images join any run), and more only when a run has more shapes than the
// driver's buffer textures can hold at once.
//
// In steady state (about the same number of shapes each frame) add(), clear() and draw()
// allocate nothing, make no GL object and give the buffers new storage only when they must
// grow, or when storage far larger than recent frames need is given back (CapacityTrim).
//
// Ownership: the GL objects belong to the context current at the first draw(); the
// destructor deletes them only while that context is current again.
//
// Threading: only the thread whose GL context is current may use it.
class ShapeBatch {
public:
    ShapeBatch() = default;
    ~ShapeBatch();
    ShapeBatch(const ShapeBatch&) = delete;
    ShapeBatch& operator=(const ShapeBatch&) = delete;

    // Room for `count` more shapes: the records to fill in, which add() then takes (the
    // next `count` records after those added so far). Pointers stay valid until the next
    // reserve().
    ShapeRecord* reserve(std::size_t count);
    // Takes the first `count` records reserved, drawn with `texture` bound (0: any).
    void add(std::size_t count, GLuint texture = 0);
    void clear();
    std::size_t size() const { return shapes; }
    bool empty() const { return shapes == 0; }

    // Draws the shapes into the bound framebuffer through the GL viewport `viewport`
    // (x, y, width, height), which the caller has set. Binds its program, vertex array,
    // buffer texture on unit 1 and image textures on unit 0, leaves unit 0 active, and puts
    // back only the caller's array buffer: the caller saves the rest (CanvasStateScope).
    // Returns the number of draw calls made.
    std::size_t draw(const glm::ivec4& viewport);

private:
    struct Range {
        std::size_t first;
        std::size_t count;
        GLuint texture;
    };

    void createObjects();
    void upload();
    void growIndices(std::size_t shapeCount);
    bool drawRange(const Range& range);

    std::vector<ShapeRecord> records;  // grows only: written record by record
    std::size_t shapes = 0;
    std::vector<Range> ranges;
    CapacityTrim arrayTrim;
    GLuint vertexArray = 0;
    GLuint shapeBuffer = 0;
    GLuint shapeTexture = 0;
    GLuint indexBuffer = 0;
    std::size_t shapeStorageBytes = 0;
    std::size_t indexedShapes = 0;  // shapes the index buffer holds triangles for
    std::size_t shapesPerDraw = 0;  // what one buffer texture binding can hold
    CapacityTrim bufferTrim;
    gl::GlOwner owner;
    std::shared_ptr<CanvasShader> shader;
};

}  // namespace nuv::talmo::opengl::canvas
