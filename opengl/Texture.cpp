#include "opengl/Texture.h"

#include "opengl/Messages.h"
#include "opengl/GlContext.h"

// Private to this file: a program that links us may carry its own copy of stb_image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace nuv::talmo::opengl {

namespace {

constexpr int rgbaChannels = 4;

struct StbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};
using DecodedPixels = std::unique_ptr<unsigned char, StbiFree>;

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    MessageLine() << "Cannot load texture \"" << name << "\": " << reason;
    throw std::runtime_error("Cannot load texture");
}

const char* decodeFailure() {
    // stb_image leaves some failures, such as a truncated PNG, without a reason.
    const char* reason = stbi_failure_reason();
    return reason != nullptr && *reason != '\0' ? reason : "corrupt or truncated image data";
}

// Mip levels down to 1 x 1.
GLsizei levelCount(int width, int height) {
    GLsizei levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

// The same pixels with the bottom row first.
std::vector<unsigned char> flippedRows(const unsigned char* pixels, int width, int height) {
    const std::size_t rowSize = static_cast<std::size_t>(width) * rgbaChannels;
    std::vector<unsigned char> flipped(rowSize * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        std::memcpy(flipped.data() + rowSize * static_cast<std::size_t>(height - 1 - row),
                    pixels + rowSize * static_cast<std::size_t>(row), rowSize);
    }
    return flipped;
}

}  // namespace

Texture::~Texture() {
    release();
}

void Texture::release() {
    if (texture != 0 && GlContext::isCurrent(context, "Texture")) glDeleteTextures(1, &texture);
    texture = 0;
    context = nullptr;
    textureWidth = 0;
    textureHeight = 0;
}

void Texture::loadFile(const std::filesystem::path& path, ColorSpace colorSpace) {
    GlContext::require("Texture::loadFile");
    release();
    const std::string name = path.string();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) fail(name, "no such file");
    // A FIFO or a device would block or never end.
    if (!std::filesystem::is_regular_file(status)) fail(name, "not a regular file");

    int width = 0;
    int height = 0;
    int channels = 0;
    DecodedPixels pixels(stbi_load(name.c_str(), &width, &height, &channels, rgbaChannels));
    if (!pixels) fail(name, decodeFailure());
    upload(pixels.get(), width, height, name, colorSpace);
}

void Texture::loadMemory(const void* data, std::size_t size, const std::string& name, ColorSpace colorSpace) {
    GlContext::require("Texture::loadMemory");
    release();
    if (data == nullptr || size == 0) fail(name, "no image data");
    if (size > static_cast<std::size_t>(INT_MAX)) fail(name, "image data larger than 2 GiB");

    int width = 0;
    int height = 0;
    int channels = 0;
    DecodedPixels pixels(stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width,
                                               &height, &channels, rgbaChannels));
    if (!pixels) fail(name, decodeFailure());
    upload(pixels.get(), width, height, name, colorSpace);
}

void Texture::loadPixels(const unsigned char* pixels, int width, int height, const std::string& name,
                         ColorSpace colorSpace) {
    GlContext::require("Texture::loadPixels");
    release();
    if (pixels == nullptr || width <= 0 || height <= 0) fail(name, "no image data");
    upload(pixels, width, height, name, colorSpace);
}

void Texture::upload(const unsigned char* pixels, int width, int height, const std::string& name,
                     ColorSpace colorSpace) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        fail(name, std::to_string(width) + " x " + std::to_string(height) + " is larger than the driver's limit of " +
                       std::to_string(maxSize));
    }
    const std::vector<unsigned char> rows = flippedRows(pixels, width, height);

    context = GlContext::current();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, levelCount(width, height),
                   colorSpace == ColorSpace::Srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // RGBA8 rows are whole multiples of 4 bytes
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);

    textureWidth = width;
    textureHeight = height;
    space = colorSpace;
}

void Texture::setWrap(GLenum s, GLenum t) {
    if (texture == 0) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::bind(GLuint unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace nuv::talmo::opengl
