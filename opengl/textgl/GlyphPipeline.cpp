/*
 * Makes the driver build the glyph pass's pipeline ahead of time with one draw that has the glyph
 * pass's state but covers no pixel. Scope objects record the caller's state on entry. Because they
 * are destroyed in reverse order, the temporary mesh goes first, and the fill, scissor,
 * texture-unit and bindings state are then put back. The one-texel texture is deleted before any
 * of them unwind.
 */
#include "opengl/textgl/GlyphPipeline.h"

#include "opengl/Mesh.h"
#include "opengl/gl/FillStateScope.h"
#include "opengl/gl/ScissorScope.h"
#include "opengl/gl/TextureUnitScope.h"

#include <GL/glew.h>

namespace nuv::talmo::opengl::textgl {

namespace {

// The program, vertex array, array buffer and blend state the draw changes, put back at the
// end of the scope.
class CallerBindings {
public:
    // Queried in the constructor so the destructor can restore these values whatever the draw left
    // bound or set.
    CallerBindings() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendFactors[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendFactors[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFactors[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFactors[3]);
    }
    ~CallerBindings() {
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        // GL_BLEND is restored from the saved flag, enabled or disabled, since blending is forced
        // on for the draw.
        if (blend == GL_TRUE) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        glBlendFuncSeparate(static_cast<GLenum>(blendFactors[0]), static_cast<GLenum>(blendFactors[1]),
                            static_cast<GLenum>(blendFactors[2]), static_cast<GLenum>(blendFactors[3]));
    }
    CallerBindings(const CallerBindings&) = delete;
    CallerBindings& operator=(const CallerBindings&) = delete;

private:
    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLboolean blend = GL_FALSE;
    // GL's initial blend factors; the constructor's queries overwrite all four.
    GLint blendFactors[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
};

// A texture of the glyph atlases' kind (GlyphAtlas::create), one texel large.
GLuint createCoverageTexel() {
    // The filter and wrap settings are part of the state a driver compiles for, so they match the
    // glyph pass's one-channel, linear, clamped texture.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage only, as the atlases have: the quad samples nothing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

}  // namespace

void buildGlyphPipeline(GLuint framebuffer, const std::shared_ptr<shader::Texture1Shader>& shader) {
    const CallerBindings caller;
    const gl::TextureUnitScope callerTexture;
    gl::ScissorScope scissor;
    // The glyph pass draws without a scissor, so the build state has none either.
    scissor.disable();
    const gl::FillStateScope fill;
    // The text mesh's layout: four vertices and two triangles a quad, here all at one point.
    Mesh quad("glyphPipeline", GL_TRIANGLES);
    // All four corners at the origin make two triangles of zero area: the draw runs vertex and
    // set-up work but rasterises nothing, so the target keeps its texels.
    const Vertex point{{0.0f, 0.0f, 0.0f}, glm::vec4(0.0f), {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}};
    for (int corner = 0; corner < 4; ++corner) quad.addVertex(point);
    quad.addIndices(0, 1, 2);
    quad.addIndices(2, 1, 3);
    quad.upload(true);
    quad.createVertexArray(0);
    quad.setShader(shader);
    const GLuint texel = createCoverageTexel();
    shader->setTexture(texel);
    glEnable(GL_BLEND);
    // Premultiplied "over": the source is already colour times alpha, so it is added whole and the
    // destination is scaled by one minus source alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Six indices cover the quad's two triangles, drawn with an identity transform.
    quad.renderIndexRange(glm::mat4(1.0f), 0, 0, 6);
    // The default framebuffer is left bound, as the header promises, rather than the caller's.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The shared shader is cleared before the texel is deleted, so it never names a deleted
    // texture.
    shader->setTexture(0);
    glDeleteTextures(1, &texel);
}

}  // namespace nuv::talmo::opengl::textgl
