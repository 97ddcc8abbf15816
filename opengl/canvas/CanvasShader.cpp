#include "opengl/canvas/CanvasShader.h"

#include "opengl/GlslPieces.h"

namespace nuv::talmo::opengl::canvas {

const char* const CanvasShader::uniformViewport = "viewport";
const char* const CanvasShader::uniformShapes = "shapes";
const char* const CanvasShader::uniformImage = "image";

// The quad reaches past the shape by half a pixel as seen along the quad's sides (up to
// half a pixel's diagonal for a slanted segment), which takes in every pixel centre whose
// pixel the shape touches. The parameters
// are the same at all four corners (flat).
const char* CanvasShader::vertexShaderSource() {
    return QUILLBECK_GLSL_VERSION
           "uniform usamplerBuffer shapes;\n"
           "uniform vec4 viewport;\n"
           "flat out vec4 first;\n"
           "flat out vec4 second;\n"
           "flat out vec2 sizes;\n"
           "flat out vec4 colour;\n"
           "flat out uint kind;\n"
           "void main() {\n"
           "    int shape = gl_VertexID >> 2;\n"
           "    vec2 corner = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);\n"
           "    first = uintBitsToFloat(texelFetch(shapes, 3 * shape));\n"
           "    second = uintBitsToFloat(texelFetch(shapes, 3 * shape + 1));\n"
           "    uvec4 rest = texelFetch(shapes, 3 * shape + 2);\n"
           "    sizes = uintBitsToFloat(rest.xy);\n"
           "    colour = unpackUnorm4x8(rest.z);\n"
           "    kind = rest.w;\n"
           "    vec2 position;\n"
           "    if ((kind & 3u) == 0u) {\n"
           "        vec2 along = first.zw - first.xy;\n"
           "        float len = length(along);\n"
           "        vec2 u = len > 0.0 ? along / len : vec2(1.0, 0.0);\n"
           "        float pad = 0.5 * (abs(u.x) + abs(u.y));\n"
           "        float reach = 0.5 * sizes.x + pad;\n"
           "        float back = (kind & 4u) != 0u ? reach : pad;\n"
           "        float ahead = (kind & 8u) != 0u ? reach : pad;\n"
           "        position = first.xy + u * mix(-back, len + ahead, corner.x)\n"
           "                 + vec2(-u.y, u.x) * mix(-reach, reach, corner.y);\n"
           "    } else if ((kind & 3u) == 2u) {\n"
           "        vec2 low = min(min(first.xy, first.zw), second.xy) - 0.5;\n"
           "        vec2 high = max(max(first.xy, first.zw), second.xy) + 0.5;\n"
           "        position = mix(low, high, corner);\n"
           "    } else {\n"
           "        position = mix(first.xy - 0.5, first.zw + 0.5, corner);\n"
           "    }\n"
           "    gl_Position = vec4(2.0 * position.x / viewport.z - 1.0, 1.0 - 2.0 * position.y / viewport.w, 0.0, 1.0);\n"
           "}\n";
}

// The pixel's position comes from gl_FragCoord, not from an interpolated input, so that the
// segments on either side of a join see exactly the same numbers and agree on whose each
// pixel is.
const char* CanvasShader::fragmentShaderSource() {
    return QUILLBECK_GLSL_VERSION
           "uniform sampler2D image;\n"
           "uniform vec4 viewport;\n"
           "flat in vec4 first;\n"
           "flat in vec4 second;\n"
           "flat in vec2 sizes;\n"
           "flat in vec4 colour;\n"
           "flat in uint kind;\n"
           "out vec4 outColor;\n"
           // The fraction of a pixel centred at 0 that lies below x along a direction whose
           // components have the sizes `spread` (larger first): the pixel seen along it is a
           // trapezoid, flat over |x| <= (a - b) / 2 and falling off quadratically to (a + b) / 2.
           "float below(float x, vec2 spread) {\n"
           "    float reach = 0.5 * (spread.x + spread.y);\n"
           "    float plateau = 0.5 * (spread.x - spread.y);\n"
           "    float d = abs(x);\n"
           "    float f = d <= plateau ? 0.5 + d / spread.x\n"
           "            : d < reach ? 1.0 - (reach - d) * (reach - d) / (2.0 * spread.x * spread.y) : 1.0;\n"
           "    return x >= 0.0 ? f : 1.0 - f;\n"
           "}\n"
           // The share of a pixel at x inside [low, high], for a pixel that spans one unit.
           "float span(float x, float low, float high) {\n"
           "    return max(0.0, min(x + 0.5, high) - max(x - 0.5, low));\n"
           "}\n"
           "float toSegment(vec2 p, vec2 a, vec2 b) {\n"
           "    vec2 ab = b - a;\n"
           "    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-20), 0.0, 1.0);\n"
           "    return length(p - a - ab * t);\n"
           "}\n"
           // Whether q lies on the segment from a to b, `halfWidth` either side, with a round
           // or a square end at each of a and b.
           "bool onSegment(vec2 q, vec2 a, vec2 b, float halfWidth, bool roundStart, bool roundEnd) {\n"
           "    vec2 u = normalize(b - a);\n"
           "    float t = dot(q - a, u);\n"
           "    if ((t < 0.0 && !roundStart) || (t > length(b - a) && !roundEnd)) return false;\n"
           "    return toSegment(q, a, b) <= halfWidth;\n"
           "}\n"
           // Inside a sharp turn both segments cover parts of the same pixels, which neither
           // segment's own coverage tells: there, 8 x 8 samples of the joined shape.
           "float joinedCoverage(vec2 p, float halfWidth, bool withPrev, bool withNext) {\n"
           "    bool roundStart = (kind & 4u) != 0u, roundEnd = (kind & 8u) != 0u;\n"
           "    int hits = 0;\n"
           "    for (int i = 0; i < 64; ++i) {\n"
           "        vec2 q = p + (vec2(i & 7, i >> 3) - 3.5) / 8.0;\n"
           "        if (onSegment(q, first.xy, first.zw, halfWidth, roundStart, roundEnd)\n"
           "            || (withPrev && toSegment(q, second.xy, first.xy) <= halfWidth)\n"
           "            || (withNext && toSegment(q, first.zw, second.zw) <= halfWidth)) ++hits;\n"
           "    }\n"
           "    return float(hits) / 64.0;\n"
           "}\n"
           // Turns sharper than this (the cosine between the directions of the two segments)
           // sample the joined shape near the join, when both segments are at least as long as
           // the line is wide: a tangle of shorter ones (a noisy signal) would sample nearly
           // every pixel of the line, at eight times the cost of the rest.
           "const float sharpTurn = 0.5;\n"
           "float segmentCoverage(vec2 p) {\n"
           "    vec2 a = first.xy, b = first.zw;\n"
           "    bool roundStart = (kind & 4u) != 0u, roundEnd = (kind & 8u) != 0u;\n"
           "    float halfWidth = 0.5 * sizes.x;\n"
           "    precise float own = toSegment(p, a, b);\n"
           "    precise float before = roundStart ? toSegment(p, second.xy, a) : 1e30;\n"
           "    precise float after = roundEnd ? toSegment(p, b, second.zw) : 1e30;\n"
           "    if (before < own || after <= own) discard;\n"
           "    float len = length(b - a);\n"
           "    vec2 u = (b - a) / len;\n"
           "    float t = dot(p - a, u);\n"
           "    float coverage;\n"
           "    if ((roundStart && t < 0.0) || (roundEnd && t > len)) {\n"
           "        coverage = span(own, -halfWidth, halfWidth);\n"
           "    } else {\n"
           "        vec2 spread = vec2(max(abs(u.x), abs(u.y)), min(abs(u.x), abs(u.y)));\n"
           "        float s = dot(p - a, vec2(-u.y, u.x));\n"
           "        float across = below(halfWidth - s, spread) - below(-halfWidth - s, spread);\n"
           "        float start = roundStart ? 1.0 : below(t, spread);\n"
           "        float end = roundEnd ? 1.0 : below(len - t, spread);\n"
           "        coverage = across * max(0.0, start + end - 1.0);\n"
           "    }\n"
           "    if (coverage >= 1.0) return coverage;\n"
           "    float reach = halfWidth + 0.75;\n"
           "    float shortest = 2.0 * halfWidth;\n"
           "    bool withPrev = before < reach && len >= shortest && length(a - second.xy) >= shortest\n"
           "                    && dot(normalize(a - second.xy), u) < sharpTurn;\n"
           "    bool withNext = after < reach && len >= shortest && length(second.zw - b) >= shortest\n"
           "                    && dot(normalize(second.zw - b), u) < sharpTurn;\n"
           "    return withPrev || withNext ? joinedCoverage(p, halfWidth, withPrev, withNext) : coverage;\n"
           "}\n"
           "float roundedBox(vec2 p, vec2 low, vec2 high, float radius) {\n"
           "    radius = clamp(radius, 0.0, 0.5 * min(high.x - low.x, high.y - low.y));\n"
           "    vec2 off = p - clamp(p, low + radius, high - radius);\n"
           "    if (radius > 0.0 && off.x != 0.0 && off.y != 0.0)\n"
           "        return clamp(radius - length(off) + 0.5, 0.0, 1.0);\n"
           "    return span(p.x, low.x, high.x) * span(p.y, low.y, high.y);\n"
           "}\n"
           "float boxCoverage(vec2 p) {\n"
           "    float outer = roundedBox(p, first.xy, first.zw, sizes.x);\n"
           "    float width = sizes.y;\n"
           "    if (width <= 0.0) return outer;\n"
           "    vec2 low = first.xy + width, high = first.zw - width;\n"
           "    if (any(lessThanEqual(high, low))) return outer;\n"
           "    return max(0.0, outer - roundedBox(p, low, high, sizes.x - width));\n"
           "}\n"
           // The share of the pixel on the inner side of the edge from a to b of a triangle wound
           // either way.
           "float halfPlane(vec2 p, vec2 a, vec2 b, float orientation) {\n"
           "    vec2 u = normalize(b - a);\n"
           "    float inside = orientation * dot(p - a, vec2(-u.y, u.x));\n"
           "    return below(inside, vec2(max(abs(u.x), abs(u.y)), min(abs(u.x), abs(u.y))));\n"
           "}\n"
           "float triangleCoverage(vec2 p) {\n"
           "    vec2 a = first.xy, b = first.zw, c = second.xy;\n"
           "    vec2 ab = b - a, ac = c - a;\n"
           "    float orientation = sign(ab.x * ac.y - ab.y * ac.x);\n"
           "    return halfPlane(p, a, b, orientation) * halfPlane(p, b, c, orientation)\n"
           "         * halfPlane(p, c, a, orientation);\n"
           "}\n"
           "void main() {\n"
           "    vec2 p = vec2(gl_FragCoord.x - viewport.x, viewport.y + viewport.w - gl_FragCoord.y);\n"
           "    uint shape = kind & 3u;\n"
           "    vec4 straight = colour;\n"
           "    float coverage;\n"
           "    if (shape == 0u) {\n"
           "        coverage = segmentCoverage(p);\n"
           "    } else if (shape == 1u) {\n"
           "        coverage = boxCoverage(p);\n"
           "    } else if (shape == 2u) {\n"
           "        coverage = triangleCoverage(p);\n"
           "    } else {\n"
           "        coverage = roundedBox(p, first.xy, first.zw, 0.0);\n"
           "        vec2 size = first.zw - first.xy;\n"
           "        vec2 uv = vec2(0.0, 1.0) + vec2(1.0, -1.0) * (p - first.xy) / size;\n"
           "        straight *= textureGrad(image, uv, vec2(1.0 / size.x, 0.0), vec2(0.0, 1.0 / size.y));\n"
           "    }\n"
           "    float alpha = straight.a * coverage;\n"
           "    if (alpha <= 0.0) discard;\n"
           "    outColor = vec4(straight.rgb * alpha, alpha);\n"
           "}\n";
}

}  // namespace nuv::talmo::opengl::canvas
