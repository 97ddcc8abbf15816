// Window: reading the default framebuffer back, screenshots, the pixel projection.

#include "opengl/Window.h"

#include "opengl/Messages.h"

// Private to this file: a program that links us may carry its own copy of stb_image_write.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace nuv::talmo::opengl {

namespace {

constexpr int rgbaBytes = 4;

// The framebuffer, pack and scissor state readPixels() changes, put back when it ends, so
// that a caller with its own framebuffer or pixel-pack buffer bound keeps it. Leaves the
// default framebuffer bound for reading and drawing.
class ReadStateScope {
public:
    ReadStateScope() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        for (std::size_t i = 0; i < packParameters.size(); ++i) glGetIntegerv(packParameters[i], &packValues[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_READ_BUFFER, &defaultReadBuffer);
        glDisable(GL_SCISSOR_TEST);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }

    ~ReadStateScope() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(static_cast<GLenum>(defaultReadBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        for (std::size_t i = 0; i < packParameters.size(); ++i) glPixelStorei(packParameters[i], packValues[i]);
    }

    ReadStateScope(const ReadStateScope&) = delete;
    ReadStateScope& operator=(const ReadStateScope&) = delete;

private:
    static constexpr std::array<GLenum, 4> packParameters{GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                                          GL_PACK_SKIP_PIXELS};
    GLint readFramebuffer = 0;
    GLint drawFramebuffer = 0;
    GLint renderbuffer = 0;
    GLint packBuffer = 0;
    GLboolean scissor = GL_FALSE;
    GLint defaultReadBuffer = GL_BACK;
    std::array<GLint, 4> packValues{};
};

// A single-sampled copy of the default framebuffer's back buffer, bound for reading while
// it lives. Mesa reads a multisampled window's pixels back unresolved (edges without their
// antialiasing); a blit resolves them as the swap does.
class ResolvedCopy {
public:
    ResolvedCopy(GLsizei width, GLsizei height) {
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glReadBuffer(GL_BACK);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    }
    ~ResolvedCopy() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }

    ResolvedCopy(const ResolvedCopy&) = delete;
    ResolvedCopy& operator=(const ResolvedCopy&) = delete;

private:
    GLuint colour = 0;
    GLuint framebuffer = 0;
};

// GL rows run bottom to top; Image rows top to bottom.
void flipRows(Image& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * rgbaBytes;
    auto top = image.rgba.begin();
    auto bottom = image.rgba.end() - static_cast<std::ptrdiff_t>(rowBytes);
    for (; top < bottom; top += static_cast<std::ptrdiff_t>(rowBytes), bottom -= static_cast<std::ptrdiff_t>(rowBytes)) {
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
    }
}

void writeToFile(void* file, void* data, int size) {
    std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(file));
}

std::string errnoReason() {
    return std::generic_category().message(errno);
}

// Writes the image as a PNG; the reason on failure, empty on success. A regular file that
// could not be written whole is removed rather than left truncated; anything else (a device
// such as /dev/full) is left alone.
std::string writePng(const std::string& path, const Image& image) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return errnoReason();
    const int encoded = stbi_write_png_to_func(writeToFile, file, image.width, image.height, rgbaBytes,
                                               image.rgba.data(), image.width * rgbaBytes);
    std::string reason;
    if (encoded == 0) {
        reason = "the PNG encoder failed";
    } else if (std::ferror(file) != 0) {
        reason = errnoReason();
    }
    if (std::fclose(file) != 0 && reason.empty()) reason = errnoReason();
    std::error_code ignored;
    if (!reason.empty() && std::filesystem::is_regular_file(path, ignored)) std::remove(path.c_str());
    return reason;
}

}  // namespace

// Why the window's pixels cannot be read now, or null when they can.
const char* Window::pixelsUnavailable() const {
    if (glfwWindow == nullptr) return "the window was not created";
    // Another window's context would read that window's framebuffer.
    if (glfwGetCurrentContext() != glfwWindow) return "the window's OpenGL context is not current";
    if (framebufferWidth == 0 || framebufferHeight == 0) return "the framebuffer is empty (0 x 0)";
    return nullptr;
}

Image Window::readPixels() const {
    if (const char* reason = pixelsUnavailable()) {
        MessageLine() << "Cannot read pixels: " << reason;
        return {};
    }
    return readFramebuffer();
}

Image Window::readFramebuffer() const {
    Image image;
    image.width = static_cast<int>(framebufferWidth);
    image.height = static_cast<int>(framebufferHeight);
    image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * rgbaBytes);
    {
        ReadStateScope scope;
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        std::optional<ResolvedCopy> resolved;
        if (sampleBuffers > 0) {
            resolved.emplace(image.width, image.height);
        } else {
            glReadBuffer(GL_BACK);
        }
        glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    flipRows(image);
    return image;
}

bool Window::saveScreenshot(const std::string& path) const {
    std::string reason;
    if (const char* unavailable = pixelsUnavailable()) {
        reason = unavailable;
    } else {
        reason = writePng(path, readFramebuffer());
    }
    if (reason.empty()) return true;
    MessageLine() << "Cannot save screenshot \"" << path << "\": " << reason;
    return false;
}

glm::mat4 Window::pixelProjection() const {
    // A minimised window's 0 x 0 would divide by zero.
    const float right = static_cast<float>(std::max(framebufferWidth, 1u));
    const float bottom = static_cast<float>(std::max(framebufferHeight, 1u));
    return glm::ortho(0.0f, right, bottom, 0.0f, -1.0f, 1.0f);
}

}  // namespace nuv::talmo::opengl
