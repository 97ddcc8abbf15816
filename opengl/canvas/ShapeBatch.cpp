/*
 * Collects shape records and draw ranges on the CPU; draw() makes the GL objects once, copies the
 * drawable records into a buffer read as a buffer texture, grows the index buffer when needed and
 * makes one indexed draw per range. Each range is drawn with a base vertex of 4 × first, so its
 * indices start at 0 and the index buffer only has to cover the largest range.
 */
#include "opengl/canvas/ShapeBatch.h"

#include "opengl/GlContext.h"
#include "opengl/Messages.h"
#include "opengl/gl/ArrayBufferScope.h"

#include <algorithm>
#include <optional>

namespace nuv::talmo::opengl::canvas {

namespace {

constexpr std::size_t storageGrowth = 2;
constexpr std::size_t verticesPerShape = 4;
constexpr std::size_t indicesPerShape = 6;
// 48 bytes over 16-byte RGBA32UI texels gives 3 texels per shape.
constexpr std::size_t texelsPerShape = sizeof(ShapeRecord) / 16;

}  // namespace

ShapeBatch::~ShapeBatch() {
    // release() is called first so the record is dropped even when no names were made; a zero
    // vertexArray means createObjects never ran.
    if (owner.release("Canvas buffers") && vertexArray != 0) {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTextures(1, &shapeTexture);
        const GLuint buffers[] = {shapeBuffer, indexBuffer};
        glDeleteBuffers(2, buffers);
    }
}

ShapeRecord* ShapeBatch::reserve(std::size_t count) {
    const std::size_t need = shapes + count;
    // E.g. with 10 shapes added, 12 records held and count 5: need is 15, so the vector is resized
    // to max(15, 24) = 24. Resizing may move the vector, which is why earlier pointers stop being
    // valid.
    if (need > records.size()) records.resize(std::max(need, records.size() * storageGrowth));
    return records.data() + shapes;
}

void ShapeBatch::add(std::size_t count, GLuint texture) {
    if (count == 0) return;
    // A new range starts only for the first add or between two different nonzero textures: adding
    // (2, 0), (3, 7), (1, 0), (2, 9) gives {first 0, count 6, texture 7} and {6, 2, 9}.
    if (ranges.empty() || (texture != 0 && ranges.back().texture != 0 && ranges.back().texture != texture)) {
        ranges.push_back({shapes, 0, texture});
    } else if (texture != 0) {
        ranges.back().texture = texture;  // the shapes before it need no texture
    }
    ranges.back().count += count;
    shapes += count;
}

void ShapeBatch::clear() {
    const std::optional<std::size_t> trimmed =
        arrayTrim.record(records.size() * sizeof(ShapeRecord), shapes * sizeof(ShapeRecord));
    if (trimmed) std::vector<ShapeRecord>(*trimmed / sizeof(ShapeRecord)).swap(records);
    shapes = 0;
    ranges.clear();
}

std::size_t ShapeBatch::draw(const glm::ivec4& viewport) {
    if (shapes == 0) return 0;
    if (vertexArray == 0) createObjects();
    if (shapes > shapesPerDraw) {
        MessageLine() << "Canvas: " << shapes << " shapes in one frame, more than the " << shapesPerDraw
                      << " the driver can draw at once: the last " << shapes - shapesPerDraw << " are not drawn";
    }
    upload();
    glUseProgram(shader->programId());
    shader->setUniform(CanvasShader::uniformViewport, glm::vec4(viewport));
    glBindVertexArray(vertexArray);
    // upload() may have left unit 1 active, so both units are set here, ending on unit 0, where
    // drawRange binds the image textures.
    glActiveTexture(GL_TEXTURE0 + CanvasShader::shapesUnit);
    glBindTexture(GL_TEXTURE_BUFFER, shapeTexture);
    glActiveTexture(GL_TEXTURE0 + CanvasShader::imageUnit);
    std::size_t drawCalls = 0;
    for (const Range& range : ranges) drawCalls += drawRange(range) ? 1 : 0;
    return drawCalls;
}

bool ShapeBatch::drawRange(const Range& range) {
    // Clipped to shapesPerDraw: with 100 per draw, a range at 90 with 20 shapes draws 10, and a
    // range starting at 120 draws none.
    const std::size_t count = std::min(range.count, shapesPerDraw - std::min(range.first, shapesPerDraw));
    if (count == 0) return false;
    if (range.texture != 0) glBindTexture(GL_TEXTURE_2D, range.texture);
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count * indicesPerShape), GL_UNSIGNED_INT, nullptr,
                             static_cast<GLint>(range.first * verticesPerShape));
    return true;
}

void ShapeBatch::createObjects() {
    owner.record(GlContext::require("Canvas::render"));
    shader = std::make_shared<CanvasShader>();
    shader->build();
    shader->setUniform(CanvasShader::uniformShapes, CanvasShader::shapesUnit);
    shader->setUniform(CanvasShader::uniformImage, CanvasShader::imageUnit);
    GLint maxTexels = 0;
    // E.g. 65536 texels give 21845 shapes per draw; the INT32_MAX / 6 bound keeps count × 6 within
    // GLsizei.
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
    // The index buffer's 32-bit indices bound it too.
    shapesPerDraw = std::min(static_cast<std::size_t>(maxTexels) / texelsPerShape,
                             static_cast<std::size_t>(INT32_MAX) / indicesPerShape);
    glGenVertexArrays(1, &vertexArray);
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    shapeBuffer = buffers[0];
    indexBuffer = buffers[1];
    glGenTextures(1, &shapeTexture);
}

// Written in place while the records fit; new storage when they outgrow it, geometrically,
// or when it has long been far too large. The index buffer only ever grows.
void ShapeBatch::upload() {
    // Records past shapesPerDraw are never drawn, so they are not copied.
    const std::size_t drawn = std::min(shapes, shapesPerDraw);
    const std::size_t bytes = drawn * sizeof(ShapeRecord);
    {
        const gl::ArrayBufferScope callerBuffer;
        glBindBuffer(GL_ARRAY_BUFFER, shapeBuffer);
        const std::optional<std::size_t> trimmed = bufferTrim.record(shapeStorageBytes, bytes);
        if (bytes > shapeStorageBytes || trimmed) {
            // Growth doubles: with 4800 bytes held and 6000 needed, the new size is 9600.
            // shapeStorageBytes starts at 0, so the first upload allocates the buffer and attaches
            // the buffer texture here.
            shapeStorageBytes = trimmed ? *trimmed : std::max(bytes, shapeStorageBytes * storageGrowth);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shapeStorageBytes), nullptr, GL_STREAM_DRAW);
            glActiveTexture(GL_TEXTURE0 + CanvasShader::shapesUnit);
            glBindTexture(GL_TEXTURE_BUFFER, shapeTexture);
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, shapeBuffer);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), records.data());
    }
    std::size_t largestRange = 0;
    for (const Range& range : ranges) largestRange = std::max(largestRange, range.count);
    // Because each range has its own base vertex, the same indices serve every range, so triangles
    // are needed only for the largest range that is drawn.
    if (std::min(largestRange, drawn) > indexedShapes) growIndices(std::min(largestRange, drawn));
}

void ShapeBatch::growIndices(std::size_t shapeCount) {
    // E.g. with 100 shapes indexed and 130 needed: max(130, 200) = 200, capped at shapesPerDraw.
    indexedShapes = std::min(std::max(shapeCount, indexedShapes * storageGrowth), shapesPerDraw);
    std::vector<std::uint32_t> indices(indexedShapes * indicesPerShape);
    for (std::size_t shape = 0; shape < indexedShapes; ++shape) {
        const auto corner = static_cast<std::uint32_t>(shape * verticesPerShape);
        std::uint32_t* const index = indices.data() + shape * indicesPerShape;
        index[0] = corner;
        index[1] = corner + 1;
        index[2] = corner + 2;
        index[3] = corner + 2;
        index[4] = corner + 1;
        index[5] = corner + 3;
    }
    // The element-array binding is part of the vertex array's state, so the vertex array is bound
    // first to attach the index buffer to it.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
}

}  // namespace nuv::talmo::opengl::canvas
