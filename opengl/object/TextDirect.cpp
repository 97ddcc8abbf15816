// Text in direct mode: drawText() keeps the laid-out quads, render() draws them straight into
// the bound framebuffer.

#include "opengl/gl/FillStateScope.h"
#include "opengl/Messages.h"
#include "opengl/object/Text.h"

namespace nuv::talmo::opengl::object {

void Text::setOffscreen(bool on) {
    if (on == offscreen) return;
    forgetKept();
    offscreen = on;
    directSized = false;
    cleared = false;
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
    // Straight alpha in, premultiplied in the quads, as in the offscreen mode.
    const glm::vec4 premultiplied{glm::vec3(color) * color.a, color.a};
    directBatch.add(layout.quads(), layout.pages(), premultiplied,
                    [this](std::uint32_t page) { return isColourAtlas(page); });
    return end;
}

void Text::forgetKept() {
    directBatch.clear();
}

// Whether one layout unit is one pixel of the current viewport.
bool Text::drawsUnitPixels() const {
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    return viewport.z == viewportWidth && viewport.w == viewportHeight;
}

void Text::renderKept() {
    cleared = false;
    if (directBatch.empty()) {
        // Nothing to show; the blend state ends as it does after a composite.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        return;
    }
    // As the composite: over the picture, not in the scene, and premultiplied "over", which
    // gives what drawing into a transparent texture and compositing that gives.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    if (depthTest) glDisable(GL_DEPTH_TEST);
    const gl::FillStateScope fill;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Placed where the glyph pass places the text mesh.
    directBatch.draw(textMesh.modelMatrix(glm::mat4(1.0f)), view, directProjection, drawsUnitPixels());
    glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
}

}  // namespace nuv::talmo::opengl::object
