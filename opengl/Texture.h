#pragma once

#include "opengl/gl/GlOwner.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace nuv::talmo::opengl {

// One 2D texture, RGBA8 with a full mipmap chain, decoded from an image file or from an
// image file's bytes in memory (PNG with libpng, JPEG with libjpeg-turbo, BMP, TGA and binary
// PNM with stb_image; GIF, HDR, PSD and PIC are refused) or taken from raw RGBA pixels. Rows are stored bottom row first, so uv (0, 0) samples the image's
// bottom-left corner, as in OpenGL. Sampling: trilinear; GL_REPEAT in both directions
// unless setWrap() says otherwise.
//
// Colour images (ColorSpace::Srgb, the default) are stored as sRGB: a shader reads linear
// values. Data such as normal maps use ColorSpace::Linear.
//
// Errors: every load writes one line `Cannot load texture "<name>": <reason>` and throws
// std::runtime_error with the same line when the file is missing or not a regular file (a
// FIFO, a device, a directory; refused without blocking), larger than 256 MiB, or the image
// cannot be decoded. The declared size is checked before decoding: a side larger than the
// driver's GL_MAX_TEXTURE_SIZE, more than 8192 x 8192 pixels, no pixels, or more pixels than
// the file's bytes can hold are refused. The texture is then empty (id() 0). Loading
// without a current GL context throws as GlContext::require does.
//
// Ownership and threading: the texture name belongs to the object and to the GL context
// current when it was loaded; the destructor deletes it only while that context is current.
// Use it on the thread whose context is current.
class Texture {
public:
    enum class ColorSpace { Srgb, Linear };

    Texture() = default;
    ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Each load replaces what the texture held before.
    void loadFile(const std::filesystem::path& path, ColorSpace colorSpace = ColorSpace::Srgb);
    // `name` only names the image in the diagnostic.
    void loadMemory(const void* data, std::size_t size, const std::string& name,
                    ColorSpace colorSpace = ColorSpace::Srgb);
    // `pixels` holds width x height RGBA8 texels, top row first.
    void loadPixels(const unsigned char* pixels, int width, int height, const std::string& name,
                    ColorSpace colorSpace = ColorSpace::Srgb);

    // GL_REPEAT, GL_MIRRORED_REPEAT or GL_CLAMP_TO_EDGE along u (s) and v (t); needs a
    // loaded texture.
    void setWrap(GLenum s, GLenum t);
    // Binds the texture to texture unit `unit`, which stays active.
    void bind(GLuint unit) const;

    GLuint id() const { return texture; }
    int width() const { return textureWidth; }
    int height() const { return textureHeight; }
    ColorSpace colorSpace() const { return space; }

private:
    void release();
    void decodeAndUpload(const unsigned char* data, std::size_t size, const std::string& name, ColorSpace colorSpace);
    // `pixels` top row first.
    void upload(const unsigned char* pixels, int width, int height, const std::string& name, ColorSpace colorSpace);
    void uploadBottomUp(const unsigned char* rows, int width, int height, ColorSpace colorSpace);

    gl::GlOwner context;
    GLuint texture = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    ColorSpace space = ColorSpace::Srgb;
};

}  // namespace nuv::talmo::opengl
