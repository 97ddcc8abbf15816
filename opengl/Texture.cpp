/*
 * Turns an image file, an in-memory image file or raw RGBA pixels into one GL 2D texture. Each
 * public load first requires a current context and releases what the texture held, so any failure
 * afterwards leaves it empty with id() 0. Encoded bytes go through ImageDecoder, which is given
 * the driver's size limit, and its pixels reach uploadBottomUp unflipped. Raw pixels are checked
 * against that limit here and row-flipped first. uploadBottomUp records the owning context,
 * allocates immutable storage for the whole mip chain, fills level 0 and derives the rest. Every
 * failure goes through fail(), which writes one line and throws it.
 */
#include "opengl/Texture.h"

#include "opengl/Messages.h"
#include "opengl/GlContext.h"
#include "opengl/ImageDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace nuv::talmo::opengl {

namespace {

// Bytes per RGBA8 texel; flippedRows sizes its rows with it.
constexpr int rgbaChannels = 4;

// No image file worth a texture comes near this; a larger one is refused before reading.
constexpr std::size_t maxFileBytes = std::size_t{256} << 20;

// The thrown message is the same line that MessageLine writes. [[noreturn]] lets callers use a
// bare if as the guard.
[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    MessageLine line;
    line << "Cannot load texture \"" << name << "\": " << reason;
    throw std::runtime_error(line.report());
}

// Closes the descriptor at the end of the scope.
struct FileDescriptor {
    // Negative when open() failed, so the destructor then closes nothing.
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

// The file's bytes, or a failure. It is opened without blocking and checked after opening,
// so a FIFO or a device put in a regular file's place between the two is still refused.
std::vector<unsigned char> readImageFile(const std::string& name) {
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; O_CLOEXEC keeps the descriptor out
    // of child processes.
    const FileDescriptor file{open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) fail(name, std::string("cannot open: ") + std::strerror(errno));
    struct stat status {};
    // fstat checks the file that was actually opened, not whatever the path names now.
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) fail(name, "not a regular file");
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > maxFileBytes) fail(name, "larger than " + std::to_string(maxFileBytes >> 20) + " MiB");
    std::vector<unsigned char> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = read(file.fd, bytes.data() + done, size - done);
        // A read interrupted by a signal is retried from the same offset.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail(name, std::string("cannot read: ") + std::strerror(errno));
        if (count == 0) break;  // shrank while we read
        done += static_cast<std::size_t>(count);
    }
    // The result is trimmed to what was read: with size 1000, reads of 600 and then 0 leave 600
    // bytes. A file that grew is read only up to its size at fstat.
    bytes.resize(done);
    return bytes;
}

GLint maxTextureSize() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize;
}

// Mip levels down to 1 x 1.
GLsizei levelCount(int width, int height) {
    // One level per halving of the longer side: 300 x 200 halves through 150, 75, 37, 18, 9, 4, 2
    // and 1, giving 9 levels.
    GLsizei levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

// The same pixels with the bottom row first.
std::vector<unsigned char> flippedRows(const unsigned char* pixels, int width, int height) {
    const std::size_t rowSize = static_cast<std::size_t>(width) * rgbaChannels;
    std::vector<unsigned char> flipped(rowSize * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Input row r lands at row height - 1 - r; with height 3, rows 0, 1 and 2 go to 2, 1 and
        // 0.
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
    // The name is deleted only when context.release allows it. The fields are cleared either way,
    // so id(), width() and height() read 0.
    if (context.release("Texture") && texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
    textureWidth = 0;
    textureHeight = 0;
}

void Texture::loadFile(const std::filesystem::path& path, ColorSpace colorSpace) {
    GlContext::require("Texture::loadFile");
    release();
    const std::string name = path.string();
    std::error_code error;
    // The error_code overload never throws; a failed query yields a status that exists() rejects,
    // reported as "no such file".
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) fail(name, "no such file");
    // A FIFO would block in open(), a device never end.
    if (!std::filesystem::is_regular_file(status)) fail(name, "not a regular file");

    // readImageFile checks again after opening, since the path may change after this status check.
    const std::vector<unsigned char> bytes = readImageFile(name);
    decodeAndUpload(bytes.data(), bytes.size(), name, colorSpace);
}

void Texture::loadMemory(const void* data, std::size_t size, const std::string& name, ColorSpace colorSpace) {
    GlContext::require("Texture::loadMemory");
    release();
    if (data == nullptr || size == 0) fail(name, "no image data");
    decodeAndUpload(static_cast<const unsigned char*>(data), size, name, colorSpace);
}

void Texture::decodeAndUpload(const unsigned char* data, std::size_t size, const std::string& name,
                              ColorSpace colorSpace) {
    ImageDecoder image;
    // An empty reason means success. The driver's limit lets the decoder refuse oversized sides
    // before decoding pixels.
    const std::string reason = image.decode(data, size, maxTextureSize());
    if (!reason.empty()) fail(name, reason);
    uploadBottomUp(image.pixels.data(), image.width, image.height, colorSpace);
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
    // Raw pixels skip the decoder, so they get the driver's size check here.
    const GLint maxSize = maxTextureSize();
    if (width > maxSize || height > maxSize) {
        fail(name, std::to_string(width) + " x " + std::to_string(height) + " is larger than the driver's limit of " +
                       std::to_string(maxSize));
    }
    // The flipped copy is a temporary that lives until this full expression ends, so its pointer
    // stays valid throughout the upload.
    uploadBottomUp(flippedRows(pixels, width, height).data(), width, height, colorSpace);
}

void Texture::uploadBottomUp(const unsigned char* rows, int width, int height, ColorSpace colorSpace) {
    // The owner is recorded before the name exists, so release() later deletes it in this context.
    context.record(GlContext::current());
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Immutable storage for every level at once. The sRGB format makes shaders read linear values.
    glTexStorage2D(GL_TEXTURE_2D, levelCount(width, height),
                   colorSpace == ColorSpace::Srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // RGBA8 rows are whole multiples of 4 bytes
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    // The mipmap min filter reads levels 1 and up, which glTexStorage2D leaves with undefined
    // contents until this fills them.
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
    // With no texture loaded this does nothing and reports nothing.
    if (texture == 0) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::bind(GLuint unit) const {
    // The unit is an offset from GL_TEXTURE0, so unit 2 selects GL_TEXTURE2, which stays the
    // active unit.
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace nuv::talmo::opengl
