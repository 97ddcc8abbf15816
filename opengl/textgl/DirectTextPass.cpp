#include "opengl/textgl/DirectTextPass.h"

#include "opengl/Messages.h"
#include "opengl/gl/OverlayStateScope.h"

#include <glm/gtc/matrix_transform.hpp>

namespace nuv::talmo::opengl::textgl {

bool DirectTextPass::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    sized = width > 0 && height > 0;
    if (!sized) MessageLine() << "Text viewport not usable: " << width << " x " << height;
    forget();
    if (sized) {
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        // The glyph pass's view and text mesh position, with x and y turned back: layout
        // (0, 0) at the top-left of the viewport.
        layoutProjection = glm::ortho(w / 2.0f, -w / 2.0f, h / 2.0f, -h / 2.0f, 0.0f, 100.0f);
    }
    return sized;
}

bool DirectTextPass::keep(text::TextLayout& layout, glm::vec4 colour, bool newPicture) {
    if (!sized) return false;
    if (newPicture) forget();
    layout.arrangeQuads(width, height);
    // Straight alpha in, premultiplied in the quads, as in the offscreen mode.
    const glm::vec4 premultiplied{glm::vec3(colour) * colour.a, colour.a};
    batch.add(layout.quads(), layout.pages(), premultiplied);
    return true;
}

bool DirectTextPass::drawsUnitPixels() const {
    glm::ivec4 viewport{0};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    return viewport.z == width && viewport.w == height;
}

void DirectTextPass::render(const glm::mat4& model, const glm::mat4& view) {
    if (batch.empty()) {
        gl::OverlayStateScope::endBlending();
        return;
    }
    // As the composite, which gives what drawing into a transparent texture and compositing
    // that gives.
    const gl::OverlayStateScope overlay;
    batch.draw(model, view, layoutProjection, drawsUnitPixels());
}

}  // namespace nuv::talmo::opengl::textgl
