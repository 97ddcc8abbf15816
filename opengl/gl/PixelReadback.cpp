#include "opengl/gl/PixelReadback.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace nuv::talmo::opengl::gl {

namespace {

constexpr int rgbaBytes = 4;

// The pack state glReadPixels obeys, set for tightly packed rows into client memory for the
// life of the scope and put back at its end.
class PixelPackScope {
public:
    PixelPackScope() {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        for (std::size_t i = 0; i < parameters.size(); ++i) glGetIntegerv(parameters[i], &values[i]);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    ~PixelPackScope() {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        for (std::size_t i = 0; i < parameters.size(); ++i) glPixelStorei(parameters[i], values[i]);
    }
    PixelPackScope(const PixelPackScope&) = delete;
    PixelPackScope& operator=(const PixelPackScope&) = delete;

private:
    static constexpr std::array<GLenum, 4> parameters{GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                                      GL_PACK_SKIP_PIXELS};
    GLint packBuffer = 0;
    std::array<GLint, 4> values{};
};

// GL rows run bottom to top; Image rows top to bottom.
void flipRows(Image& image) {
    const auto rowBytes = static_cast<std::ptrdiff_t>(image.width) * rgbaBytes;
    auto top = image.rgba.begin();
    auto bottom = image.rgba.end() - rowBytes;
    for (; top < bottom; top += rowBytes, bottom -= rowBytes) std::swap_ranges(top, top + rowBytes, bottom);
}

}  // namespace

Image readPixelsTopRowFirst(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgbaBytes);
    {
        PixelPackScope pack;
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    flipRows(image);
    return image;
}

}  // namespace nuv::talmo::opengl::gl
