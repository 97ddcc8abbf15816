/*
 * Tests Texture's loading from files, memory and raw pixels against what OpenGL reports back: the
 * stored row order, the internal format, the immutable mip levels and the filter, replacement on
 * reloading, the exact line printed and thrown for each unreadable input, and destruction while no
 * context is current. Each query helper binds the texture, reads and binds 0 again, so
 * GL_TEXTURE_2D is left unbound afterwards. All but the last test run in GlTest with a window's
 * context current.
 */
#include "opengl/GlContext.h"
#include "opengl/Texture.h"
#include "tests/model/ModelTest.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::GlContext;
using nuv::talmo::opengl::Texture;
using quillbeck::test::GlTest;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;
using quillbeck::test::TempDir;

using TextureTest = GlTest;

// 3 x 2 binary PPM: top row red, green, blue; bottom row white, black, grey.
const std::string sixPixels = std::string("P6\n3 2\n255\n") +
                              std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9) +
                              std::string("\xff\xff\xff\x00\x00\x00\x80\x80\x80", 9);

// Level 0 as stored, bottom row first, 4 bytes per texel.
std::vector<glm::u8vec4> storedTexels(const Texture& texture) {
    std::vector<glm::u8vec4> texels(static_cast<std::size_t>(texture.width() * texture.height()));
    glBindTexture(GL_TEXTURE_2D, texture.id());
    // The pack alignment is set to 1 and is not restored, so it stays in effect for any later read
    // in the same context.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // glGetTexImage returns level 0 in GL's order, starting at the bottom row.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

GLint levelParameter(const Texture& texture, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint textureParameter(const Texture& texture, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

TEST_F(TextureTest, FileImageIsStoredBottomRowFirstAsSrgbWithMipmaps) {
    TempDir directory;
    Texture texture;
    texture.loadFile(directory.write("six.ppm", sixPixels));
    ASSERT_NE(texture.id(), 0u);
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    EXPECT_EQ(levelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    // Immutable level count is floor(log2(max(3, 2))) + 1 = 2.
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_IMMUTABLE_LEVELS), 2);  // 3 x 2, then 1 x 1
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

    const std::vector<glm::u8vec4> expected{{255, 255, 255, 255}, {0, 0, 0, 255},   {128, 128, 128, 255},
                                            {255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255}};
    EXPECT_EQ(storedTexels(texture), expected);
    expectNoGlError();
}

TEST_F(TextureTest, MemoryDecodesLikeTheFileAndLinearKeepsRgba8) {
    const std::filesystem::path png = sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png");
    const std::string bytes = readFile(png);
    Texture fromFile;
    Texture fromMemory;
    fromFile.loadFile(png);
    // Asked for the Linear colour space, so RGBA8 is expected below instead of the SRGB8_ALPHA8
    // that loadFile gave in the first test.
    fromMemory.loadMemory(bytes.data(), bytes.size(), "logo", Texture::ColorSpace::Linear);
    EXPECT_EQ(fromMemory.width(), 211);
    EXPECT_EQ(fromMemory.height(), 211);
    EXPECT_EQ(levelParameter(fromMemory, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    // floor(log2(211)) + 1 = 7 + 1 = 8 levels.
    EXPECT_EQ(textureParameter(fromMemory, GL_TEXTURE_IMMUTABLE_LEVELS), 8);  // 211 down to 1
    EXPECT_EQ(storedTexels(fromFile), storedTexels(fromMemory));
    expectNoGlError();
}

TEST_F(TextureTest, LoadingAgainReplacesTheImage) {
    TempDir directory;
    Texture texture;
    texture.loadFile(sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png"));
    const GLuint first = texture.id();
    texture.loadFile(directory.write("six.ppm", sixPixels));
    EXPECT_EQ(texture.width(), 3);
    // Reloading must delete the previous GL name, not just overwrite the image in it.
    EXPECT_EQ(glIsTexture(first), GL_FALSE);
    EXPECT_EQ(storedTexels(texture).size(), 6u);
    expectNoGlError();
}

struct UnreadableCase {
    const char* name;
    // load performs the failing call; an empty line means the expected message is built at run
    // time from GL_MAX_TEXTURE_SIZE.
    std::function<void(Texture&, const TempDir&)> load;
    // The line written, with "<dir>" for the test's directory.
    std::string line;
};

TEST_F(TextureTest, UnreadableImagesAreReportedByNameAndLeaveTheTextureEmpty) {
    // The first 100 bytes of a real PNG, so the header is valid but the data ends early.
    const std::string truncatedPng = readFile(sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png")).substr(0, 100);
    const std::vector<UnreadableCase> cases{
        {"missing file", [](Texture& t, const TempDir& d) { t.loadFile(d.path() / "none.png"); },
         "Cannot load texture \"<dir>/none.png\": no such file"},
        {"directory", [](Texture& t, const TempDir& d) { t.loadFile(d.path()); },
         "Cannot load texture \"<dir>\": not a regular file"},
        {"not an image", [](Texture& t, const TempDir& d) { t.loadFile(d.write("text.png", "hello")); },
         "Cannot load texture \"<dir>/text.png\": unknown image type"},
        {"empty file", [](Texture& t, const TempDir& d) { t.loadFile(d.write("empty.jpg", "")); },
         "Cannot load texture \"<dir>/empty.jpg\": unknown image type"},
        {"truncated PNG", [&](Texture& t, const TempDir&) { t.loadMemory(truncatedPng.data(), truncatedPng.size(), "cut"); },
         "Cannot load texture \"cut\": corrupt or truncated PNG data: read beyond end of data"},
        {"no bytes", [](Texture& t, const TempDir&) { t.loadMemory(nullptr, 0, "nothing"); },
         "Cannot load texture \"nothing\": no image data"},
        {"wider than the driver allows",
         [](Texture& t, const TempDir&) {
             GLint maxSize = 0;
             glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
             // A single row one texel wider than the driver's limit, with 4 bytes of 255 per
             // texel.
             const std::vector<unsigned char> row(static_cast<std::size_t>(maxSize + 1) * 4, 255);
             t.loadPixels(row.data(), maxSize + 1, 1, "wide");
         },
         ""},
    };
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    for (const UnreadableCase& unreadable : cases) {
        SCOPED_TRACE(unreadable.name);
        TempDir directory;
        Texture texture;
        // Each case starts from a loaded texture, so the checks on id and width show that a failed
        // load also discards the image it held before.
        texture.loadFile(directory.write("six.ppm", sixPixels));
        StderrCapture capture;
        const std::string thrown = thrownMessage([&] { unreadable.load(texture, directory); });
        // The wide case's message depends on the driver's limit, so it is built here rather than
        // written in the table.
        std::string line = unreadable.line.empty()
                               ? "Cannot load texture \"wide\": " + std::to_string(maxSize + 1) +
                                     " x 1 is larger than the driver's limit of " + std::to_string(maxSize)
                               : unreadable.line;
        const std::size_t placeholder = line.find("<dir>");
        // Only the first "<dir>" is replaced; no expected line has more than one.
        if (placeholder != std::string::npos) line.replace(placeholder, 5, directory.path().string());
        EXPECT_EQ(capture.text(), line + "\n");
        // The same text is printed to stderr, followed by a newline, and carried by the exception.
        EXPECT_EQ(thrown, line);
        EXPECT_EQ(texture.id(), 0u);
        EXPECT_EQ(texture.width(), 0);
    }
    expectNoGlError();
}

TEST_F(TextureTest, DestroyedWithoutItsContextLeavesTheNameAlone) {
    TempDir directory;
    std::optional<Texture> loaded(std::in_place);
    std::optional<Texture> empty(std::in_place);
    loaded->loadFile(directory.write("six.ppm", sixPixels));
    const GLuint name = loaded->id();

    // With no context current, destroying the loaded texture prints a note and leaves its name
    // alone, while the empty one, which never made a name, prints nothing.
    GlContext::makeCurrent(nullptr);
    StderrCapture capture;
    empty.reset();  // made no name: nothing to report
    loaded.reset();
    EXPECT_EQ(capture.text(), "Texture left alone: the OpenGL context it was made in is not current\n");
    GlContext::makeCurrent(window.context());

    // Once its context is current again the name still exists, so the test deletes it itself.
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    glDeleteTextures(1, &name);
    expectNoGlError();
}

// A plain TEST without the fixture, so no window or context exists; loadFile must throw and print
// the same message, and the id stays 0.
TEST(TextureWithoutContextTest, LoadingThrowsBeforeAnyGlCall) {
    Texture texture;
    StderrCapture capture;
    EXPECT_EQ(thrownMessage([&] { texture.loadFile(sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png")); }),
              "Texture::loadFile: no OpenGL context is current (create a Window first)");
    EXPECT_EQ(capture.text(), "Texture::loadFile: no OpenGL context is current (create a Window first)\n");
    EXPECT_EQ(texture.id(), 0u);
}

}  // namespace
