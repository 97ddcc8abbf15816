/*
 * Pins the GLSL text of each built-in shader byte for byte against expected source written out
 * here, without a GL context. Each expected text is built with joinLines, and each case also
 * carries its length as a separate number, so changing a shader means updating both the text and
 * the count. The shaders are only constructed and asked for their sources, never built. The last
 * tests check the base Shader's empty fragment source, its program id before a build, and the
 * uniform names.
 */
#include "opengl/Shader.h"
#include "opengl/object/TextShader.h"
#include "opengl/shader/InstancedLitShader.h"
#include "opengl/shader/InstancedVertexColorShader.h"
#include "opengl/shader/LitShader.h"
#include "opengl/shader/Texture1Shader.h"
#include "opengl/shader/VertexColorShader.h"
#include "opengl/textgl/ColourGlyphShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::TextShader;
using nuv::talmo::opengl::shader::InstancedLitShader;
using nuv::talmo::opengl::shader::InstancedVertexColorShader;
using nuv::talmo::opengl::shader::LitShader;
using nuv::talmo::opengl::textgl::ColourGlyphShader;
using nuv::talmo::opengl::shader::Texture1Shader;
using nuv::talmo::opengl::shader::VertexColorShader;

// Every line ends with a line feed, the last one included.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    // The last line also gets its line feed, so each length below counts one byte per line beyond
    // the visible characters.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// This is the vertex stage that VertexColorShader, Texture1Shader, TextShader and
// ColourGlyphShader are checked against. coord is mapped by matProjection * matView * matModel,
// while normal, colour and uv pass through unchanged from locations 0 to 3.
const std::string sharedVertexSource = joinLines({
    "#version 430 core",
    "layout (location = 0) in vec3 coord;",
    "layout (location = 1) in vec4 color;",
    "layout (location = 2) in vec3 normal;",
    "layout (location = 3) in vec2 uv;",
    "uniform mat4 matModel;",
    "uniform mat4 matView;",
    "uniform mat4 matProjection;",
    "struct GlobalLight {",
    "    vec3 dirLightPos;",
    "    vec3 dirLightDir;",
    "};",
    "uniform GlobalLight globalLight;",
    "out vec3 fragNormal;",
    "out vec4 fragColor;",
    "out vec2 fragUv;",
    "void main() {",
    "    mat4 mvp = matProjection * matView * matModel;",
    "    gl_Position = mvp * vec4(coord.x, coord.y, coord.z, 1.0);",
    "    fragNormal = normal;",
    "    fragColor = color;",
    "    fragUv = uv;",
    "}",
});

const std::string vertexColorFragmentSource = joinLines({
    "#version 430 core",
    "in vec3 fragNormal;",
    "in vec4 fragColor;",
    "in vec2 fragUv;",
    "out vec4 outColor;",
    "void main() {",
    "    outColor = fragColor;",
    "}",
});

const std::string texture1FragmentSource = joinLines({
    "#version 430 core",
    "in vec3 fragNormal;",
    "in vec4 fragColor;",
    "in vec2 fragUv;",
    "uniform sampler2D texture1;",
    "out vec4 outColor;",
    "void main() {",
    "    outColor = texture(texture1, fragUv);",
    "}",
});

// Only the texture's x channel is read, and it scales every component of fragColor, alpha
// included.
const std::string textFragmentSource = joinLines({
    "#version 430 core",
    "in vec3 fragNormal;",
    "in vec4 fragColor;",
    "in vec2 fragUv;",
    "uniform sampler2D texture1;",
    "out vec4 outColor;",
    "void main() {",
    "    outColor = fragColor * texture(texture1, fragUv).x;",
    "}",
});

// The normal goes through the inverse transpose of modelView's upper 3x3, which keeps it
// perpendicular to the surface under non-uniform scale. The position uses the same three matrices
// as the shared source.
const std::string litVertexSource = joinLines({
    "#version 430 core",
    "layout (location = 0) in vec3 coord;",
    "layout (location = 1) in vec4 color;",
    "layout (location = 2) in vec3 normal;",
    "layout (location = 3) in vec2 uv;",
    "uniform mat4 matModel;",
    "uniform mat4 matView;",
    "uniform mat4 matProjection;",
    "out vec3 fragNormal;",
    "out vec4 fragColor;",
    "out vec2 fragUv;",
    "void main() {",
    "    mat4 modelView = matView * matModel;",
    "    gl_Position = matProjection * modelView * vec4(coord, 1.0);",
    "    fragNormal = transpose(inverse(mat3(modelView))) * normal;",
    "    fragColor = color;",
    "    fragUv = uv;",
    "}",
});

// Light is ambient plus lightColor times the clamped cosine between the unit normal and
// lightDirection. A zero-length normal becomes zero, so only ambient remains and no division by
// zero occurs. step selects toSrgb's power branch from 0.0031308 upward: 0.5 becomes 1.055 *
// 0.5^(1/2.4) - 0.055, about 0.735, while 0.001 becomes 0.01292.
const std::string litFragmentSource = joinLines({
    "#version 430 core",
    "in vec3 fragNormal;",
    "in vec4 fragColor;",
    "in vec2 fragUv;",
    "uniform vec4 baseColorFactor;",
    "uniform sampler2D baseColorTexture;",
    "uniform int hasBaseColorTexture;",
    "uniform vec3 lightDirection;",
    "uniform vec3 lightColor;",
    "uniform vec3 ambientColor;",
    "out vec4 outColor;",
    "vec3 toSrgb(vec3 linear) {",
    "    vec3 low = linear * 12.92;",
    "    vec3 high = 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055;",
    "    return mix(low, high, step(vec3(0.0031308), linear));",
    "}",
    "void main() {",
    "    vec4 base = baseColorFactor * fragColor;",
    "    if (hasBaseColorTexture != 0) base *= texture(baseColorTexture, fragUv);",
    "    float lengthOfNormal = length(fragNormal);",
    "    vec3 n = lengthOfNormal > 0.0 ? fragNormal / lengthOfNormal : vec3(0.0);",
    "    vec3 light = ambientColor + lightColor * max(dot(n, lightDirection), 0.0);",
    "    outColor = vec4(toSrgb(clamp(base.rgb * light, 0.0, 1.0)), base.a);",
    "}",
});

// instanceModel is a mat4 attribute, which takes four locations, 4 to 7. It sits between matView
// and matModel, so the per-mesh matrix applies first and the per-instance one after it.
const std::string instancedLitVertexSource = joinLines({
    "#version 430 core",
    "layout (location = 0) in vec3 coord;",
    "layout (location = 1) in vec4 color;",
    "layout (location = 2) in vec3 normal;",
    "layout (location = 3) in vec2 uv;",
    "layout (location = 4) in mat4 instanceModel;",
    "uniform mat4 matModel;",
    "uniform mat4 matView;",
    "uniform mat4 matProjection;",
    "out vec3 fragNormal;",
    "out vec4 fragColor;",
    "out vec2 fragUv;",
    "void main() {",
    "    mat4 modelView = matView * instanceModel * matModel;",
    "    gl_Position = matProjection * modelView * vec4(coord, 1.0);",
    "    fragNormal = transpose(inverse(mat3(modelView))) * normal;",
    "    fragColor = color;",
    "    fragUv = uv;",
    "}",
});

// The matrix order is the same as in the lit version, but the normal passes through untransformed.
const std::string instancedVertexColorVertexSource = joinLines({
    "#version 430 core",
    "layout (location = 0) in vec3 coord;",
    "layout (location = 1) in vec4 color;",
    "layout (location = 2) in vec3 normal;",
    "layout (location = 3) in vec2 uv;",
    "layout (location = 4) in mat4 instanceModel;",
    "uniform mat4 matModel;",
    "uniform mat4 matView;",
    "uniform mat4 matProjection;",
    "out vec3 fragNormal;",
    "out vec4 fragColor;",
    "out vec2 fragUv;",
    "void main() {",
    "    gl_Position = matProjection * matView * instanceModel * matModel * vec4(coord, 1.0);",
    "    fragNormal = normal;",
    "    fragColor = color;",
    "    fragUv = uv;",
    "}",
});

// The texture colour is scaled only by the vertex colour's alpha; fragColor's rgb does not tint
// it.
const std::string colourGlyphFragmentSource = joinLines({
    "#version 430 core",
    "in vec3 fragNormal;",
    "in vec4 fragColor;",
    "in vec2 fragUv;",
    "uniform sampler2D texture1;",
    "out vec4 outColor;",
    "void main() {",
    "    outColor = texture(texture1, fragUv) * fragColor.a;",
    "}",
});

// The getters make no GL call, so no context is needed; neither does destroying an
// unbuilt shader.
TEST(BuiltInShaderSource, FragmentSourcesAreExact) {
    VertexColorShader vertexColor;
    Texture1Shader texture1;
    TextShader text;
    const struct {
        const char* name;
        const char* actual;
        const std::string& expected;
        std::size_t length;
    } cases[] = {
        {"VertexColorShader", vertexColor.fragmentShaderSource(), vertexColorFragmentSource, 134},
        {"Texture1Shader", texture1.fragmentShaderSource(), texture1FragmentSource, 178},
        {"TextShader", text.fragmentShaderSource(), textFragmentSource, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.actual), c.expected);
        // Both std::string(c.actual) and strlen stop at the first NUL. The separate length literal
        // still fails if the built-in source and the expected text are edited to agree with each
        // other.
        EXPECT_EQ(std::strlen(c.actual), c.length);
    }
}

// The sources joined from the shared GLSL pieces are the same bytes as written out in full.
TEST(BuiltInShaderSource, SourcesOfTheOtherShadersAreExact) {
    LitShader lit;
    InstancedLitShader instancedLit;
    InstancedVertexColorShader instancedVertexColor;
    ColourGlyphShader colourGlyph;
    // The instanced shaders reuse the fragment text of LitShader and VertexColorShader, so the
    // same expected strings and lengths appear twice.
    const struct {
        const char* name;
        const char* actual;
        const std::string& expected;
        std::size_t length;
    } cases[] = {
        {"LitShader vertex", lit.vertexShaderSource(), litVertexSource, 519},
        {"LitShader fragment", lit.fragmentShaderSource(), litFragmentSource, 865},
        {"InstancedLitShader vertex", instancedLit.vertexShaderSource(), instancedLitVertexSource, 580},
        {"InstancedLitShader fragment", instancedLit.fragmentShaderSource(), litFragmentSource, 865},
        {"InstancedVertexColorShader vertex", instancedVertexColor.vertexShaderSource(),
         instancedVertexColorVertexSource, 510},
        {"InstancedVertexColorShader fragment", instancedVertexColor.fragmentShaderSource(),
         vertexColorFragmentSource, 134},
        {"ColourGlyphShader fragment", colourGlyph.fragmentShaderSource(), colourGlyphFragmentSource, 192},
        {"ColourGlyphShader vertex", colourGlyph.vertexShaderSource(), sharedVertexSource, 590},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.actual), c.expected);
        EXPECT_EQ(std::strlen(c.actual), c.length);
    }
}

TEST(BuiltInShaderSource, AllShareTheBaseVertexSource) {
    VertexColorShader vertexColor;
    Texture1Shader texture1;
    TextShader text;
    // The sources are read through Shader*, so what each of the three returns there must be the
    // shared text.
    Shader* shaders[] = {&vertexColor, &texture1, &text};
    for (Shader* shader : shaders) {
        EXPECT_EQ(std::string(shader->vertexShaderSource()), sharedVertexSource);
        EXPECT_EQ(std::strlen(shader->vertexShaderSource()), 590u);
    }
}

TEST(BuiltInShaderSource, BaseFragmentSourceIsEmpty) {
    // A plain Shader has no fragment text. Before any build its program id is 0, which GL never
    // uses as a program name.
    Shader shader;
    EXPECT_STREQ(shader.fragmentShaderSource(), "");
    EXPECT_EQ(shader.programId(), 0u);
}

TEST(BuiltInShaderSource, UniformNames) {
    // These names match the uniform declarations in every vertex source above, and matModel is the
    // name quoted in NoContextTest's diagnostic.
    EXPECT_STREQ(Shader::uniformModel, "matModel");
    EXPECT_STREQ(Shader::uniformView, "matView");
    EXPECT_STREQ(Shader::uniformProjection, "matProjection");
}

}  // namespace
