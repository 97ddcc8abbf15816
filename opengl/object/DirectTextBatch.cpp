/*
 * Gathers glyph quads into a CPU vertex array, one triangle of three vertices per glyph, and draws
 * them with DirectTextShader variants. appendGlyphs writes the vertices. draw creates the vertex
 * array and buffer on first use, uploads once after each change, and issues one glDrawArrays per
 * range, each with its own page texture and shader. clear resets the count. The CPU array and the
 * GL buffer both grow geometrically, and each shrinks when its trim record returns a size.
 */
#include "opengl/object/DirectTextBatch.h"

#include "opengl/GlContext.h"
#include "opengl/ShaderScope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <memory>

namespace nuv::talmo::opengl::object {

namespace {

// Growth factor for both the CPU vertices and the GL buffer, so repeated appends copy a bounded
// amount on average.
constexpr std::size_t storageGrowth = 2;

// Clamps to [0, 1] and rounds onto 0..65535; for example, 0.5 gives lround(32767.5) = 32768.
std::uint16_t unorm16(float value) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
}

// Restores the caller's GL_ARRAY_BUFFER binding at the end of a block that binds ours.
class ArrayBufferScope {
public:
    ArrayBufferScope() { glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &caller); }
    ~ArrayBufferScope() { glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(caller)); }
    ArrayBufferScope(const ArrayBufferScope&) = delete;
    ArrayBufferScope& operator=(const ArrayBufferScope&) = delete;

private:
    GLint caller = 0;
};

// Makes and builds the shader only on the first call; later calls ignore `arguments` and return
// the same shader.
template <typename ShaderType, typename... Arguments>
ShaderType& built(std::shared_ptr<ShaderType>& shader, Arguments... arguments) {
    if (!shader) {
        shader = std::make_shared<ShaderType>(arguments...);
        shader->build();
    }
    return *shader;
}

}  // namespace

DirectTextBatch::~DirectTextBatch() {
    // GL objects are deleted only when owner.release reports true and draw has created them.
    if (owner.release("Direct text buffer") && vertexArray != 0) {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertexBuffer);
    }
}

bool DirectTextBatch::appendGlyphs(const std::vector<text::TextLayout::PlacedGlyph>& quads, glm::vec4 premultiplied) {
    // `need` covers the stored glyphs plus the new ones. Storage grows to at least twice its size:
    // with 30 vertices held and 33 needed, it becomes 60.
    const std::size_t need = (glyphs + quads.size()) * verticesPerGlyph;
    if (need > vertices.size()) vertices.resize(std::max(need, vertices.size() * storageGrowth));
    const std::uint16_t rgba[4] = {unorm16(premultiplied.r), unorm16(premultiplied.g), unorm16(premultiplied.b),
                                   unorm16(premultiplied.a)};
    // Writing starts right after the glyphs already stored, so earlier vertices stay as they are.
    Vertex* vertex = vertices.data() + glyphs * verticesPerGlyph;
    bool wholeUnits = true;
    for (const text::TextLayout::PlacedGlyph& quad : quads) {
        const text::Glyph& glyph = *quad.glyph;
        const float left = quad.topLeft.x;
        const float top = quad.topLeft.y;
        // Stays true only while every top-left corner is integral; an empty `quads` returns true.
        wholeUnits = wholeUnits && left == std::floor(left) && top == std::floor(top);
        const auto width = static_cast<float>(glyph.width);
        const auto height = static_cast<float>(glyph.height);
        // Pages are 1024 texels a side: coordinates up to twice that fit 16 bits.
        const auto s = static_cast<std::uint16_t>(glyph.x);
        const auto t = static_cast<std::uint16_t>(glyph.y);
        const auto sEnd = static_cast<std::uint16_t>(glyph.x + glyph.width);
        const auto tEnd = static_cast<std::uint16_t>(glyph.y + glyph.height);
        // Legs of twice the glyph's width and height put the hypotenuse through the corner (width,
        // height), so the triangle covers the whole glyph rectangle. There the interpolated texel
        // is exactly (sEnd, tEnd), and the shader discards anything beyond it.
        const auto sFar = static_cast<std::uint16_t>(glyph.x + 2 * glyph.width);
        const auto tFar = static_cast<std::uint16_t>(glyph.y + 2 * glyph.height);
        // Each vertex holds position, start texel, the glyph's end texel and colour; the end and
        // colour are equal on all three vertices because the shader reads them flat.
        vertex[0] = {left, top, s, t, sEnd, tEnd, {rgba[0], rgba[1], rgba[2], rgba[3]}};
        vertex[1] = {left + 2.0f * width, top, sFar, t, sEnd, tEnd, {rgba[0], rgba[1], rgba[2], rgba[3]}};
        vertex[2] = {left, top + 2.0f * height, s, tFar, sEnd, tEnd, {rgba[0], rgba[1], rgba[2], rgba[3]}};
        vertex += verticesPerGlyph;
    }
    glyphs += quads.size();
    return wholeUnits;
}

void DirectTextBatch::clear() {
    // arrayTrim is given the capacity and the bytes in use; when it returns a size, a vector of
    // that many bytes' worth of vertices replaces the storage, freeing the larger block.
    const std::optional<std::size_t> trimmed =
        arrayTrim.record(vertices.size() * sizeof(Vertex), glyphs * verticesPerGlyph * sizeof(Vertex));
    if (trimmed) std::vector<Vertex>(*trimmed / sizeof(Vertex)).swap(vertices);
    glyphs = 0;
    ranges.clear();
    // The next draw must write the buffer again.
    uploaded = false;
}

void DirectTextBatch::draw(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projection,
                           bool unitPixels) {
    // With no range, nothing is drawn and no GL object is created.
    if (ranges.empty()) return;
    // Objects are made lazily, in the context that is current at the first draw.
    if (vertexArray == 0) createObjects();
    upload();
    glBindVertexArray(vertexArray);
    const glm::mat4 layoutToClip = projection * view * model;
    for (const Range& range : ranges) drawRange(range, layoutToClip, unitPixels);
    glBindVertexArray(0);
}

void DirectTextBatch::drawRange(const Range& range, const glm::mat4& layoutToClip, bool unitPixels) {
    DirectTextShader& shader = shaderFor(range, unitPixels);
    shader.setUniform(DirectTextShader::uniformLayoutToClip, false, layoutToClip);
    shader.setTexture(range.page);
    const ShaderScope scope(shader);
    // A range's glyphs are contiguous. With 3 vertices per glyph, a range with firstGlyph 4 starts
    // at vertex 12.
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(range.firstGlyph * verticesPerGlyph),
                 static_cast<GLsizei>(range.glyphs * verticesPerGlyph));
}

// Each shader is built the first time a range needs it: most text never needs some of them.
DirectTextShader& DirectTextBatch::shaderFor(const Range& range, bool unitPixels) {
    // Colour ranges come first. Whole-texel sampling needs both whole-unit glyphs and one layout
    // unit per pixel; anything else is filtered.
    if (range.colour) return built(colourShader);
    if (range.wholeUnits && unitPixels) return built(wholeTexelShader, DirectTextShader::Sampling::wholeTexels);
    return built(filteredShader, DirectTextShader::Sampling::filtered);
}

void DirectTextBatch::createObjects() {
    // The context required here is recorded so the destructor can check it before deleting.
    owner.record(GlContext::require("Text::render"));
    // The caller's array-buffer binding comes back at the end of the block; the vertex-array
    // binding is reset to 0 explicitly below.
    const ArrayBufferScope callerBuffer;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, x)));
    // Colour is normalised to [0, 1]. Texels are not normalised, so the shader receives raw texel
    // numbers as floats.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(Vertex), offset(offsetof(Vertex, rgba)));
    glVertexAttribPointer(3, 4, GL_UNSIGNED_SHORT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, s)));
    for (GLuint location : {0u, 1u, 3u}) glEnableVertexAttribArray(location);
    glBindVertexArray(0);
}

// Written in place while the data fits; new storage when it outgrows it, geometrically, or
// when it has long been far too large.
void DirectTextBatch::upload() {
    // Skipped when nothing has changed since the last upload.
    if (uploaded) return;
    const std::size_t bytes = glyphs * verticesPerGlyph * sizeof(Vertex);
    const ArrayBufferScope callerBuffer;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Growing example: with 1200 bytes of storage and 1500 needed, the new storage is max(1500,
    // 2400) = 2400. glBufferData with nullptr only allocates; glBufferSubData then writes the used
    // bytes.
    const std::optional<std::size_t> trimmed = bufferTrim.record(vertexStorageBytes, bytes);
    if (bytes > vertexStorageBytes || trimmed) {
        vertexStorageBytes = trimmed ? *trimmed : std::max(bytes, vertexStorageBytes * storageGrowth);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexStorageBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    uploaded = true;
}

}  // namespace nuv::talmo::opengl::object
