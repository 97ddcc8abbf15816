#include "opengl/textgl/DirectTextBatch.h"

#include "opengl/GlContext.h"
#include "opengl/ShaderScope.h"
#include "opengl/gl/ArrayBufferScope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <memory>

namespace nuv::talmo::opengl::textgl {

namespace {

constexpr std::size_t storageGrowth = 2;

std::uint16_t unorm16(float value) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
}

// A glyph's rectangle in layout units and what turns a position in it into its texel.
struct GlyphRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    float texelX = 0.0f, texelY = 0.0f;

    float area() const { return (right - left) * (bottom - top); }
};

GlyphRect rectOf(const text::TextLayout::PlacedGlyph& quad) {
    const text::Glyph& glyph = *quad.glyph;
    const float left = quad.topLeft.x;
    const float top = quad.topLeft.y;
    return {left, top, left + static_cast<float>(glyph.width), top + static_cast<float>(glyph.height),
            static_cast<float>(glyph.x) - left, static_cast<float>(glyph.y) - top};
}

bool overlap(const GlyphRect& a, const GlyphRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

GlyphRect bounding(const GlyphRect& a, const GlyphRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Whether `a` and `b` can share a triangle (DirectTextBatch).
bool shareTriangle(const GlyphRect& a, const GlyphRect& b) {
    return !overlap(a, b) && bounding(a, b).area() <= DirectTextBatch::pairedAreaLimit * (a.area() + b.area());
}

bool atWholeUnits(const GlyphRect& rect) {
    return rect.left == std::floor(rect.left) && rect.top == std::floor(rect.top);
}

// How far the triangle starts above and left of its glyphs, in layout units: a glyph's top
// edge can lie exactly on fragment centres (a pen half a pixel off the grid), and the
// rasteriser may drop the centres on the triangle's own edge there, which the glyph keeps
// (DirectTextShader). More than the rasteriser's sub-pixel step, far less than a pixel: no
// further fragments for glyphs on the grid.
constexpr float edgeMargin = 0.125f;

// The triangle over `bounds` holding `first` and `second`, in the colour `rgba`.
DirectTextBatch::Vertex* writeTriangle(DirectTextBatch::Vertex* vertex, const GlyphRect& bounds,
                                       const GlyphRect& first, const GlyphRect& second,
                                       const std::uint16_t (&rgba)[4]) {
    const float left = bounds.left - edgeMargin;
    const float top = bounds.top - edgeMargin;
    const float farRight = left + 2.0f * (bounds.right - left);
    const float farBottom = top + 2.0f * (bounds.bottom - top);
    const DirectTextBatch::Vertex corner{
        left,
        top,
        {first.left, first.top, first.right, first.bottom},
        {second.left, second.top, second.right, second.bottom},
        {first.texelX, first.texelY, second.texelX, second.texelY},
        {rgba[0], rgba[1], rgba[2], rgba[3]}};
    vertex[0] = corner;
    vertex[1] = corner;
    vertex[1].x = farRight;
    vertex[2] = corner;
    vertex[2].y = farBottom;
    return vertex + DirectTextBatch::verticesPerTriangle;
}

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
    if (owner.release("Direct text buffer") && vertexArray != 0) {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertexBuffer);
    }
}

bool DirectTextBatch::appendTriangles(const text::TextLayout::PlacedGlyph* quad, std::size_t count,
                                      glm::vec4 premultiplied) {
    // At most one triangle a glyph.
    const std::size_t need = (triangles + count) * verticesPerTriangle;
    if (need > vertices.size()) vertices.resize(std::max(need, vertices.size() * storageGrowth));
    const std::uint16_t rgba[4] = {unorm16(premultiplied.r), unorm16(premultiplied.g), unorm16(premultiplied.b),
                                   unorm16(premultiplied.a)};
    Vertex* const start = vertices.data() + triangles * verticesPerTriangle;
    Vertex* vertex = start;
    bool wholeUnits = true;
    const GlyphRect none;
    for (std::size_t i = 0; i < count;) {
        const GlyphRect first = rectOf(quad[i]);
        wholeUnits = wholeUnits && atWholeUnits(first);
        if (i + 1 < count) {
            const GlyphRect second = rectOf(quad[i + 1]);
            if (shareTriangle(first, second)) {
                wholeUnits = wholeUnits && atWholeUnits(second);
                vertex = writeTriangle(vertex, bounding(first, second), first, second, rgba);
                i += 2;
                continue;
            }
        }
        vertex = writeTriangle(vertex, first, first, none, rgba);
        ++i;
    }
    triangles += static_cast<std::size_t>(vertex - start) / verticesPerTriangle;
    return wholeUnits;
}

void DirectTextBatch::clear() {
    const std::optional<std::size_t> trimmed =
        arrayTrim.record(vertices.size() * sizeof(Vertex), triangles * verticesPerTriangle * sizeof(Vertex));
    if (trimmed) std::vector<Vertex>(*trimmed / sizeof(Vertex)).swap(vertices);
    triangles = 0;
    ranges.clear();
    uploaded = false;
}

void DirectTextBatch::draw(const glm::mat4& model, const glm::mat4& view, const glm::mat4& projection,
                           bool unitPixels) {
    if (ranges.empty()) return;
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
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(range.firstTriangle * verticesPerTriangle),
                 static_cast<GLsizei>(range.triangles * verticesPerTriangle));
}

// Each shader is built the first time a range needs it: most text never needs some of them.
DirectTextShader& DirectTextBatch::shaderFor(const Range& range, bool unitPixels) {
    if (range.kind == text::PageKind::colour) return built(colourShader);
    if (range.wholeUnits && unitPixels) return built(wholeTexelShader, DirectTextShader::Sampling::wholeTexels);
    return built(filteredShader, DirectTextShader::Sampling::filtered);
}

void DirectTextBatch::createObjects() {
    owner.record(GlContext::require("Text::render"));
    const gl::ArrayBufferScope callerBuffer;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(Vertex), offset(offsetof(Vertex, rgba)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, first)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, second)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, texelOffsets)));
    for (GLuint location : {0u, 1u, 2u, 3u, 4u}) glEnableVertexAttribArray(location);
    glBindVertexArray(0);
}

// Written in place while the data fits; new storage when it outgrows it, geometrically, or
// when it has long been far too large.
void DirectTextBatch::upload() {
    if (uploaded) return;
    const std::size_t bytes = triangles * verticesPerTriangle * sizeof(Vertex);
    const gl::ArrayBufferScope callerBuffer;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const std::optional<std::size_t> trimmed = bufferTrim.record(vertexStorageBytes, bytes);
    if (bytes > vertexStorageBytes || trimmed) {
        vertexStorageBytes = trimmed ? *trimmed : std::max(bytes, vertexStorageBytes * storageGrowth);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexStorageBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    uploaded = true;
}

}  // namespace nuv::talmo::opengl::textgl
