// Reading the window's pixels back, screenshots as PNG files, and the pixel projection.

#include "opengl/Mesh.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/GlTest.h"
#include "tests/support/MarkerPicture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Image;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;

namespace fs = std::filesystem;

constexpr int width = 1280;  // the fixture's framebuffer, pixels
constexpr int height = 720;

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba white{255, 255, 255, 255};

// The byte offset is (y * width + x) * 4, rows counted from the top; for example pixel (100, 0) of
// a 1280-wide image starts at byte 400. size_t keeps the product from overflowing int.
Rgba pixelOf(const Image& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// glReadPixels of the whole back buffer, turned to top row first.
std::vector<std::uint8_t> backBufferTopFirst() {
    // The rows come back bottom row first, as GL stores them, so the loop walks y from height - 1
    // down to 0 to put the top row first.
    const std::vector<glm::u8vec4> bottomFirst = quillbeck::test::readPixels(0, 0, width, height);
    std::vector<std::uint8_t> topFirst;
    topFirst.reserve(bottomFirst.size() * 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const glm::u8vec4 p = bottomFirst[static_cast<std::size_t>(y) * width + x];
            topFirst.insert(topFirst.end(), {p.r, p.g, p.b, p.a});
        }
    }
    return topFirst;
}


// A file name in the temporary directory that no other test process uses.
fs::path temporaryPng(const std::string& name) {
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    return fs::temp_directory_path() / ("quillbeck-" + std::to_string(getpid()) + "-" + name + ".png");
}

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

DecodedPng decodePng(const fs::path& path) {
    DecodedPng png;
    int channels = 0;
    // Asking for 4 channels gives RGBA whatever the file holds, so the result compares directly
    // with the read pixels; channels receives the file's own count and is not used.
    stbi_uc* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    // On failure rgba stays empty, so the comparisons with the drawn frame fail instead of reading
    // past the data.
    if (data == nullptr) return png;
    png.rgba.assign(data, data + static_cast<std::size_t>(png.width) * png.height * 4);
    stbi_image_free(data);
    return png;
}

using PixelsTest = GlTest;

// Everything is captured inside one render callback, so glReadPixels, readPixels and the
// screenshot all see the same back buffer before the swap.
TEST_F(PixelsTest, ScreenshotAndReadPixelsHoldTheFrameTopRowFirst) {
    const fs::path path = temporaryPng("frame");
    std::vector<std::uint8_t> drawn;
    Image read;
    bool saved = false;
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        // The checks below expect a 100 x 50 red block at the top left, blue just right of it and
        // just below it, and white in the far corner.
        paintMarkers(width, height, 100, 50);
        drawn = backBufferTopFirst();
        read = w->readPixels();
        saved = w->saveScreenshot(path.string());
        w->close();
        return 0;
    });
    ASSERT_EQ(window.run(), 0);

    ASSERT_EQ(read.width, width);
    ASSERT_EQ(read.height, height);
    // Vector equality compares every byte of the frame.
    EXPECT_TRUE(read.rgba == drawn) << "readPixels differs from glReadPixels of the same frame";
    EXPECT_EQ(pixelOf(read, 0, 0), red);
    EXPECT_EQ(pixelOf(read, 99, 49), red);
    EXPECT_EQ(pixelOf(read, 100, 0), blue);
    EXPECT_EQ(pixelOf(read, 0, 50), blue);
    EXPECT_EQ(pixelOf(read, width - 1, height - 1), white);

    ASSERT_TRUE(saved);
    const DecodedPng png = decodePng(path);
    // Removed right after decoding, so the file is gone whatever the checks below report.
    fs::remove(path);
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_TRUE(png.rgba == drawn) << "the PNG differs from glReadPixels of the same frame";

    // Mesa keeps the back buffer through the swap, so the last frame is still there.
    const Image after = window.readPixels();
    EXPECT_TRUE(after.rgba == drawn) << "readPixels after run() differs from the last frame";
}

// The caller's read framebuffer, pack buffer and pack settings all differ from the defaults;
// readPixels must still read the default framebuffer into memory it returns and leave every one of
// them as it found them.
TEST_F(PixelsTest, ReadPixelsLeavesTheCallersFramebufferAndPackStateAlone) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The markers go into the default framebuffer before the other framebuffer is bound for
    // reading.
    paintMarkers(width, height, 100, 50);

    GLuint colour = 0;
    GLuint framebuffer = 0;
    GLuint packBuffer = 0;
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, 4, 4);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glCreateBuffers(1, &packBuffer);
    // 64 bytes is the 4 x 4 RGBA8 renderbuffer, 4 * 4 * 4.
    glNamedBufferData(packBuffer, 64, nullptr, GL_STREAM_READ);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_SKIP_ROWS, 2);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);

    const Image read = window.readPixels();

    // A full frame is 1280 * 720 * 4 = 3,686,400 bytes, which also shows that the caller's row
    // length, skips and alignment were not applied.
    ASSERT_EQ(read.rgba.size(), std::size_t{width} * height * 4);
    EXPECT_EQ(pixelOf(read, 0, 0), red);
    EXPECT_EQ(pixelOf(read, width - 1, height - 1), white);
    // For a framebuffer object GL_READ_BUFFER defaults to GL_COLOR_ATTACHMENT0, so this checks
    // that readPixels left no read buffer of its own there.
    const std::array<std::pair<GLenum, GLint>, 7> expected{{
        {GL_READ_FRAMEBUFFER_BINDING, static_cast<GLint>(framebuffer)},
        {GL_PIXEL_PACK_BUFFER_BINDING, static_cast<GLint>(packBuffer)},
        {GL_READ_BUFFER, GL_COLOR_ATTACHMENT0},
        {GL_PACK_ALIGNMENT, 8},
        {GL_PACK_ROW_LENGTH, 7},
        {GL_PACK_SKIP_ROWS, 2},
        {GL_PACK_SKIP_PIXELS, 3},
    }};
    for (const auto& [parameter, value] : expected) {
        GLint actual = -1;
        glGetIntegerv(parameter, &actual);
        EXPECT_EQ(actual, value) << "GL parameter 0x" << std::hex << parameter;
    }
    // With the default framebuffer bound again, its read buffer must still be GL_BACK.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    GLint defaultReadBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &defaultReadBuffer);
    EXPECT_EQ(defaultReadBuffer, GL_BACK);

    // Puts back GL's defaults, alignment 4 and zero for the others, so later tests start from
    // them.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glDeleteBuffers(1, &packBuffer);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
}

struct UnwritablePath {
    const char* name;
    fs::path path;
    const char* reason;
    bool existsBefore;  // otherwise nothing may be left there
};

void PrintTo(const UnwritablePath& path, std::ostream* out) { *out << path.name; }

class UnwritableScreenshotTest : public GlTest, public ::testing::WithParamInterface<UnwritablePath> {};

// The stderr line holds the quoted path and the system's reason, and the path's existence must be
// what it was before.
TEST_P(UnwritableScreenshotTest, IsReportedWithPathAndReasonAndLeavesNoFile) {
    const UnwritablePath& param = GetParam();
    paintMarkers(width, height, 100, 50);
    StderrCapture capture;
    EXPECT_FALSE(window.saveScreenshot(param.path.string()));
    EXPECT_EQ(capture.text(), "Cannot save screenshot \"" + param.path.string() + "\": " + param.reason + "\n");
    EXPECT_EQ(fs::exists(param.path), param.existsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnwritableScreenshotTest,
    ::testing::Values(
        UnwritablePath{"MissingFolder", "/nonexistent-quillbeck-folder/shot.png", "No such file or directory", false},
        UnwritablePath{"Folder", fs::temp_directory_path(), "Is a directory", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without pixels to read, both calls say why, in one line each, and make no GL call.
TEST_F(PixelsTest, NothingToReadIsReportedOnce) {
    struct Case {
        const char* what;
        std::function<void(Window&)> arrange;
        std::string reason;
    };
    // One case empties the framebuffer through the size handler, the other leaves no context
    // current.
    const std::vector<Case> cases{
        {"minimised", [](Window& w) { w.onFramebufferSize(0, 0); }, "the framebuffer is empty (0 x 0)"},
        {"no context current", [](Window&) { glfwMakeContextCurrent(nullptr); },
         "the window's OpenGL context is not current"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(window);
        StderrCapture capture;
        const Image image = window.readPixels();
        // The same temporary path is built each time; it is equal because the process id and name
        // do not change.
        EXPECT_FALSE(window.saveScreenshot(temporaryPng("nothing").string()));
        EXPECT_EQ(capture.text(), "Cannot read pixels: " + c.reason + "\nCannot save screenshot \"" +
                                      temporaryPng("nothing").string() + "\": " + c.reason + "\n");
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.rgba.empty());
        EXPECT_FALSE(fs::exists(temporaryPng("nothing")));
        // Both states are put back after each case, whichever one the case changed, so the next
        // case starts from a working window.
        glfwMakeContextCurrent(window.handle());
        window.onFramebufferSize(width, height);
    }

    // A window that was never created reports its own reason.
    Window never;
    StderrCapture capture;
    EXPECT_TRUE(never.readPixels().rgba.empty());
    EXPECT_EQ(capture.text(), "Cannot read pixels: the window was not created\n");
}

// Vertices of two triangles covering the pixel rectangle (x, y, w, h) from the top-left.
std::vector<Vertex> pixelRect(glm::ivec4 rect, glm::vec4 colour) {
    const glm::vec2 min(rect.x, rect.y);
    const glm::vec2 max(rect.x + rect.z, rect.y + rect.w);
    auto at = [&](float x, float y) { return Vertex{{x, y, 0.0f}, colour, {0, 0, 1}, {0, 0}}; };
    return {at(min.x, min.y), at(max.x, min.y), at(max.x, max.y),
            at(min.x, min.y), at(max.x, max.y), at(min.x, max.y)};
}

TEST_F(PixelsTest, PixelProjectionPutsAQuadOnExactlyThosePixels) {
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    // With the pixel projection and an identity view and model, vertex coordinates are pixel
    // coordinates.
    shader->setUniform(Shader::uniformProjection, false, window.pixelProjection());
    shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    Mesh mesh("rect", GL_TRIANGLES);
    mesh.setShader(shader);

    const std::vector<glm::ivec4> rects{
        {0, 0, 1, 1}, {10, 20, 30, 5}, {width - 7, height - 3, 7, 3}, {640, 0, 1, height}};
    for (const glm::ivec4& r : rects) {
        SCOPED_TRACE(testing::Message() << "rectangle " << r.x << ", " << r.y << ", " << r.z << " x " << r.w);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        mesh.setVertices(pixelRect(r, {1, 1, 1, 1}));
        mesh.render(glm::mat4(1.0f), 0);
        const Image image = window.readPixels();
        auto lit = [&](int x, int y) { return pixelOf(image, x, y) == white; };
        const int right = r.x + r.z - 1;
        const int bottom = r.y + r.w - 1;
        // All four corner pixels of the rectangle must be lit.
        EXPECT_TRUE(lit(r.x, r.y) && lit(right, r.y) && lit(r.x, bottom) && lit(right, bottom));
        // Every lit pixel inside the rectangle, and as many as it has: none outside.
        int litInside = 0;
        int litCount = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!lit(x, y)) continue;
                ++litCount;
                // The comparison's bool adds 0 or 1.
                litInside += x >= r.x && x <= right && y >= r.y && y <= bottom;
            }
        }
        // Exactly r.z * r.w lit pixels; for example the 30 x 5 rectangle must light 150, so no
        // pixel outside it is partly lit.
        EXPECT_EQ(litCount, r.z * r.w);
        EXPECT_EQ(litInside, litCount);
    }
    expectNoGlError();
}

class MultisampledPixelsTest : public GlTest {
protected:
    quillbeck::test::WindowOptions windowOptions() const override {
        quillbeck::test::WindowOptions options;
        // Asks for 4 samples per pixel.
        options.samples = 4;
        return options;
    }
};

// A multisampled window shows a slanted edge antialiased; its pixels read back so too, not
// as one sample of each pixel.
TEST_F(MultisampledPixelsTest, ReadPixelsResolvesTheSamplesAsTheWindowShowsThem) {
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    // The test is skipped when the driver ignores the request for samples.
    if (sampleBuffers == 0) GTEST_SKIP() << "the driver gave no multisampled window";
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, window.pixelProjection());
    shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    Mesh mesh("slant", GL_TRIANGLES);
    mesh.setShader(shader);
    const glm::vec4 colour{1, 1, 1, 1};
    // One triangle whose two long edges are slanted, so a resolved read gives grey pixels along
    // them.
    mesh.setVertices({Vertex{{100, 100, 0}, colour, {}, {}}, Vertex{{700, 130, 0}, colour, {}, {}},
                      Vertex{{100, 600, 0}, colour, {}, {}}});
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    mesh.render(glm::mat4(1.0f), 0);

    const Image image = window.readPixels();
    int partial = 0;
    // A red value strictly between 0 and 255 marks a partly covered pixel; a single sample per
    // pixel would give only 0 or 255.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) partial += image.rgba[i] > 0 && image.rgba[i] < 255;
    // The long edges are some 1,100 pixels long together.
    EXPECT_GT(partial, 500) << "no antialiased pixels: the samples were not resolved";
    // (200, 300) lies well inside the triangle: the top edge passes y = 105 at x = 200, and the
    // right edge crosses y = 300 near x = 483.
    EXPECT_EQ(pixelOf(image, 200, 300), white);
    expectNoGlError();
}

TEST_F(PixelsTest, PixelProjectionOfAnEmptyFramebufferStaysFinite) {
    // With a 0 x 0 framebuffer the pixel projection must still contain no infinity or NaN.
    window.onFramebufferSize(0, 0);
    const glm::mat4 projection = window.pixelProjection();
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(projection[column][row]));
}

}  // namespace
