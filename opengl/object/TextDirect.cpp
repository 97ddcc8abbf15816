// Text in direct mode: drawText() keeps the laid-out quads, render() draws them straight into
// the bound framebuffer.

#include "opengl/object/Text.h"
#include "opengl/object/FillStateScope.h"
#include "opengl/Messages.h"

namespace nuv::talmo::opengl::object {

using text::TextLayout;

void Text::setOffscreen(bool on) {
    if (on == offscreen) return;
    forgetKept();
    offscreen = on;
    directSized = false;
    cleared = false;
    // The text mesh's buffers are about to hold other quads.
    uploadValid = false;
    if (viewportSet) {
        setViewport(viewportX, viewportY, viewportWidth, viewportHeight);
    } else {
        releaseTarget();
    }
}

bool Text::setDirectViewport(int width, int height) {
    directSized = width > 0 && height > 0;
    if (!directSized) MessageLine() << "Text viewport not usable: " << width << " x " << height;
    forgetKept();
    return directSized;
}

glm::vec2 Text::keepPlaced(glm::vec2 end, glm::vec4 color) {
    if (!directSized) return end;
    // The first call after render() starts a new picture, as the offscreen texture is cleared.
    if (!cleared) {
        forgetKept();
        cleared = true;
    }
    layout.arrangeQuads(viewportWidth, viewportHeight);
    const std::uint32_t firstIndex = keptQuads * TextLayout::indicesPerQuad;
    // Straight alpha in, premultiplied in the quads, as in the offscreen mode.
    const glm::vec4 premultiplied{glm::vec3(color) * color.a, color.a};
    for (const PlacedGlyph& quad : layout.quads()) {
        addQuad(*quad.glyph, quad.topLeft, premultiplied, keptQuads * TextLayout::verticesPerQuad);
        ++keptQuads;
    }
    for (const text::TextLayout::PageRange& page : layout.pages()) {
        keptRanges.push_back({page.page, firstIndex + page.firstIndex, page.indexCount});
    }
    if (!layout.quads().empty()) keptUploaded = false;
    return end;
}

// Runs inside render(), so it leaves the caller's array buffer bound as the composite does;
// no vertex array is bound while the index buffer is, so the caller's keeps its own.
void Text::uploadKept() {
    if (keptUploaded) return;
    GLint callerBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &callerBuffer);
    glBindVertexArray(0);
    textMesh.upload(true);
    // The vertex array stays valid while the buffers keep their names.
    if (!textMesh.isVertexArrayCurrent(0)) textMesh.createVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(callerBuffer));
    keptUploaded = true;
}

// Empties the text mesh's CPU arrays too, so the next quads start from the first vertex.
void Text::forgetKept() {
    uploadKept();
    keptRanges.clear();
    keptQuads = 0;
}

void Text::renderKept() {
    cleared = false;
    uploadKept();
    if (keptRanges.empty()) {
        // Nothing to show; the blend state ends as it does after a composite.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        return;
    }
    textShader->setUniform(Shader::uniformProjection, false, directProjection);
    textShader->setUniform(Shader::uniformView, false, view);
    // As the composite: over the picture, not in the scene, and premultiplied "over", which
    // gives what drawing into a transparent texture and compositing that gives.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    if (depthTest) glDisable(GL_DEPTH_TEST);
    const FillStateScope fill;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const text::TextLayout::PageRange& range : keptRanges) {
        if (isColourAtlas(range.page)) {
            drawColourQuads(range, directProjection);
            continue;
        }
        textShader->setTexture(range.page);
        textMesh.renderIndexRange(glm::mat4(1.0f), 0, range.firstIndex, range.indexCount);
    }
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}

}  // namespace nuv::talmo::opengl::object
