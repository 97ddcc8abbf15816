// Drawing into a RenderTarget: the same picture as on the window, multisampled edges
// resolved, the caller's framebuffers and viewport given back, resizing, refused sizes and
// the one deletion rule.

#include "opengl/Mesh.h"
#include "opengl/GlContext.h"
#include "opengl/RenderTarget.h"
#include "opengl/shader/Texture1Shader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/GlTest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Named as well: the unity build puts this file beside others with the same helper names.
namespace render_target_test {
namespace {

using nuv::talmo::opengl::Image;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::RenderTarget;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::shader::Texture1Shader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::currentViewport;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

// The first test's RenderTarget uses these same sizes, so that its image can be compared byte for
// byte with the window's.
constexpr int width = 1280;  // the fixture's framebuffer, pixels
constexpr int height = 720;

using Rgba = std::array<std::uint8_t, 4>;

// Byte offset of pixel (x, y) in tightly packed RGBA: (y × width + x) × 4. For example, (10, 10)
// in a 1280-wide image is (12800 + 10) × 4 = 51240. Nothing checks bounds, so x and y must lie
// inside the image.
Rgba pixelOf(const Image& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// Indexes both images by a's size, so b must hold at least as many bytes. The uint8 values promote
// to int before subtracting, so std::abs yields 0 to 255.
int largestDifference(const Image& a, const Image& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    return largest;
}

// Pixels of the red channel strictly between 0 and 255: antialiased edge pixels of a white
// shape on black.
int partialPixels(const std::vector<std::uint8_t>& rgba) {
    int partial = 0;
    // Steps four bytes at a time, so only each pixel's first (red) byte is tested; the bool adds
    // as 0 or 1.
    for (std::size_t i = 0; i < rgba.size(); i += 4) partial += rgba[i] > 0 && rgba[i] < 255;
    return partial;
}

bool allPixelsAre(const Image& image, Rgba colour) {
    // An empty image fails, so a readPixels that returned nothing cannot pass as one colour.
    if (image.rgba.empty()) return false;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        if (Rgba{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]} != colour) return false;
    }
    return true;
}

// Builds a Vertex with the given position, colour and uv; its third member is fixed at {0, 0, 1},
// and uv defaults to zero for meshes without a texture.
Vertex at(float x, float y, float z, glm::vec4 colour, glm::vec2 uv = {}) {
    return Vertex{{x, y, z}, colour, {0, 0, 1}, uv};
}

GLint integerOf(GLenum parameter) {
    GLint value = 0;
    glGetIntegerv(parameter, &value);
    return value;
}

// Depth is cleared to 1.0, the far end, so the first triangle drawn with the depth test on always
// passes it.
void clearTo(glm::vec4 colour) {
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

class RenderTargetTest : public GlTest {
protected:
    // Identity projection and view let vertex positions pass through unchanged, so the meshes' -1
    // to 1 coordinates span the viewport.
    void SetUp() override {
        GlTest::SetUp();
        colours = std::make_shared<VertexColorShader>();
        colours->build();
        colours->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
        colours->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    }

    // A red triangle in front of a green one that is drawn after it, over a dark blue
    // background: the overlap shows red only where there is a depth buffer.
    void drawDepthScene() {
        Mesh mesh("depth scene", GL_TRIANGLES);
        mesh.setShader(colours);
        const glm::vec4 red{1, 0, 0, 1};
        const glm::vec4 green{0, 1, 0, 1};
        mesh.setVertices({at(-0.9f, -0.8f, -0.5f, red), at(0.5f, -0.7f, -0.5f, red), at(-0.6f, 0.8f, -0.5f, red),
                          at(-0.4f, -0.9f, 0.5f, green), at(0.9f, 0.1f, 0.5f, green), at(0.0f, 0.9f, 0.5f, green)});
        clearTo({0, 0, 0.4f, 1});
        // With the default depth test, the red triangle at z -0.5 is nearer than the green at 0.5,
        // so the green drawn second loses in the overlap. The test is switched off again so later
        // draws are unaffected.
        glEnable(GL_DEPTH_TEST);
        mesh.render(glm::mat4(1.0f), 0);
        glDisable(GL_DEPTH_TEST);
    }

    // A white slanted triangle on black.
    void drawSlant() {
        Mesh mesh("slant", GL_TRIANGLES);
        mesh.setShader(colours);
        const glm::vec4 white{1, 1, 1, 1};
        // Edges that are neither horizontal nor vertical give partly covered pixels once
        // multisampled, which partialPixels counts.
        mesh.setVertices({at(-0.8f, -0.8f, 0, white), at(0.9f, -0.6f, 0, white), at(-0.7f, 0.9f, 0, white)});
        clearTo({0, 0, 0, 1});
        mesh.render(glm::mat4(1.0f), 0);
    }

    // Built in SetUp and shared by every mesh the helpers make.
    std::shared_ptr<VertexColorShader> colours;
};

TEST_F(RenderTargetTest, PictureEqualsTheSameDrawingOnTheWindowAndDrawsBackThroughTexture1Shader) {
    drawDepthScene();
    // Read before any target exists, as the reference for an exact comparison.
    const Image onWindow = window.readPixels();

    RenderTarget target(width, height);
    {
        // The scope binds the target while it lives; the closing brace ends it, so readPixels
        // reads outside any scope.
        const RenderTarget::Scope scope = target.bind();
        drawDepthScene();
    }
    const Image inTarget = target.readPixels();
    ASSERT_EQ(inTarget.width, width);
    ASSERT_EQ(inTarget.height, height);
    EXPECT_EQ(largestDifference(inTarget, onWindow), 0);
    // The picture is no blank: the background, the green triangle, and red where the red one
    // is in front of the green one drawn after it.
    EXPECT_EQ(pixelOf(inTarget, 10, 10), (Rgba{0, 0, 102, 255}));
    // The background's blue of 0.4 becomes 0.4 × 255 = 102 in the pixel checked above.
    EXPECT_EQ(pixelOf(inTarget, 960, 300), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(inTarget, 540, 500), (Rgba{255, 0, 0, 255})) << "the overlap: no depth buffer?";

    // The colour texture drawn over the whole window gives the picture back.
    auto textured = std::make_shared<Texture1Shader>();
    textured->build();
    textured->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
    textured->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    // The quad's uv corners (0,0) to (1,1) span the whole texture over the whole window, which has
    // the target's size, so each texel lands on one pixel.
    textured->setTexture(target.colorTexture());
    Mesh quad("quad", GL_TRIANGLES);
    quad.setShader(textured);
    const glm::vec4 white{1, 1, 1, 1};
    quad.setVertices({at(-1, -1, 0, white, {0, 0}), at(1, -1, 0, white, {1, 0}), at(1, 1, 0, white, {1, 1}),
                      at(-1, -1, 0, white, {0, 0}), at(1, 1, 0, white, {1, 1}), at(-1, 1, 0, white, {0, 1})});
    // Clearing to white first makes any pixel the quad missed show as a large difference.
    clearTo({1, 1, 1, 1});
    quad.render(glm::mat4(1.0f), 0);
    EXPECT_LE(largestDifference(window.readPixels(), inTarget), 1) << "tolerance: 1 of 255 per channel";
    expectNoGlError();
}

TEST_F(RenderTargetTest, MultisampledEdgesAreResolvedIntoTheTextureAndReadPixels) {
    const int side = 256;
    RenderTarget single(side, side);
    RenderTarget multi(side, side, 4);
    // Both targets draw the same slant; the single-sampled one gives the zero-partial baseline.
    for (RenderTarget* target : {&single, &multi}) {
        // The scissor is off while drawing and set to a 1×1 box only afterwards, so only the
        // resolve at the scope's end could be cut by it.
        glDisable(GL_SCISSOR_TEST);
        const RenderTarget::Scope scope = target->bind();
        drawSlant();
        // A blit obeys the scissor test: a caller's box must not cut the resolve short.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    }
    // Ending the scope must leave the caller's scissor setting as it found it, on.
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    // 256 × 256 × 4 = 262144 bytes, the size glGetTextureImage is told it may fill.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * side * 4);
    glGetTextureImage(multi.colorTexture(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size()),
                      texels.data());
    // The long edges are some 650 pixels long together.
    EXPECT_GT(partialPixels(texels), 300) << "the texture holds no antialiased edge: not resolved";
    // Texel at row 128, column 85 lies inside the triangle, where full coverage gives red 255.
    EXPECT_EQ(texels[(static_cast<std::size_t>(side / 2) * side + side / 3) * 4], 255) << "inside the triangle";
    EXPECT_GT(partialPixels(multi.readPixels().rgba), 300);
    // Single sampling covers a pixel wholly or not at all, so zero here shows the counts above
    // come from multisampling.
    EXPECT_EQ(partialPixels(single.readPixels().rgba), 0) << "a single-sampled edge has no partial pixels";

    // Inside an open scope readPixels gives what was drawn so far.
    const RenderTarget::Scope scope = multi.bind();
    clearTo({0, 0, 1, 1});
    EXPECT_TRUE(allPixelsAre(multi.readPixels(), {0, 0, 255, 255}));
    expectNoGlError();
}

TEST_F(RenderTargetTest, ScopesGiveBackTheCallersFramebuffersAndViewportAlsoNested) {
    // The caller draws into one framebuffer of its own and reads from another.
    std::array<GLuint, 2> colour{};
    std::array<GLuint, 2> own{};
    glCreateRenderbuffers(2, colour.data());
    glCreateFramebuffers(2, own.data());
    for (std::size_t i = 0; i < 2; ++i) {
        glNamedRenderbufferStorage(colour[i], GL_RGBA8, 8, 8);
        glNamedFramebufferRenderbuffer(own[i], GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour[i]);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, own[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, own[1]);
    // A viewport off the origin, unlike any target's own viewport.
    glViewport(3, 4, 50, 60);
    auto expectBound = [](GLuint draw, GLuint read, std::array<GLint, 4> viewport) {
        EXPECT_EQ(integerOf(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(draw));
        EXPECT_EQ(integerOf(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(read));
        EXPECT_EQ(currentViewport(), viewport);
    };

    RenderTarget outer(64, 32);
    // The inner target is multisampled, so ending its scope also resolves, which must not disturb
    // the outer scope's bindings.
    RenderTarget inner(16, 8, 4);
    {
        const RenderTarget::Scope outerScope = outer.bind();
        // A scope binds the target for both drawing and reading and sets the viewport to its full
        // size.
        expectBound(outer.framebuffer(), outer.framebuffer(), {0, 0, 64, 32});
        {
            const RenderTarget::Scope innerScope = inner.bind();
            expectBound(inner.framebuffer(), inner.framebuffer(), {0, 0, 16, 8});
            {
                // Binding a target that is already bound further out nests too; ending it must
                // bring back the inner target.
                const RenderTarget::Scope again = outer.bind();
                expectBound(outer.framebuffer(), outer.framebuffer(), {0, 0, 64, 32});
            }
            SCOPED_TRACE("the inner scope, after a scope of the outer target ended in it");
            expectBound(inner.framebuffer(), inner.framebuffer(), {0, 0, 16, 8});
        }
        SCOPED_TRACE("the outer scope, after the multisampled inner one resolved");
        expectBound(outer.framebuffer(), outer.framebuffer(), {0, 0, 64, 32});
    }
    {
        SCOPED_TRACE("the caller's");
        expectBound(own[0], own[1], {3, 4, 50, 60});
    }
    // readPixels leaves the bindings as they were too.
    EXPECT_EQ(inner.readPixels().width, 16);
    expectBound(own[0], own[1], {3, 4, 50, 60});

    // Gives back the default framebuffer and the fixture's full viewport before the test's
    // framebuffers are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDeleteFramebuffers(2, own.data());
    glDeleteRenderbuffers(2, colour.data());
    expectNoGlError();
}

TEST_F(RenderTargetTest, ResizeGivesNewBuffersOfTheNewSizeAlsoInsideAnOpenScope) {
    // Runs once single-sampled and once with 4 samples, as each kind of target is resized.
    for (int samples : {0, 4}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        RenderTarget target(64, 32, samples);
        const GLuint oldTexture = target.colorTexture();
        const GLuint framebuffer = target.framebuffer();
        // Resizing keeps the framebuffer name but deletes the old colour texture, as checked
        // below.
        target.resize(100, 50);
        EXPECT_EQ(target.width(), 100);
        EXPECT_EQ(target.height(), 50);
        EXPECT_EQ(target.framebuffer(), framebuffer);
        EXPECT_EQ(glIsTexture(oldTexture), GL_FALSE) << "the old colour texture was not deleted";
        {
            const RenderTarget::Scope scope = target.bind();
            EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{0, 0, 100, 50}));
            clearTo({0, 1, 0, 1});
        }
        Image image = target.readPixels();
        EXPECT_EQ(image.width, 100);
        EXPECT_EQ(image.height, 50);
        EXPECT_TRUE(allPixelsAre(image, {0, 255, 0, 255}));

        {
            const RenderTarget::Scope scope = target.bind();
            // Resizing inside an open scope must update the viewport at once.
            target.resize(20, 10);
            EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{0, 0, 20, 10}));
            clearTo({0, 0, 1, 1});
        }
        // Ending that scope brings back framebuffer 0 and the fixture's 1280×720 viewport.
        EXPECT_EQ(integerOf(GL_DRAW_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{0, 0, width, height}));
        image = target.readPixels();
        EXPECT_EQ(image.width, 20);
        EXPECT_TRUE(allPixelsAre(image, {0, 0, 255, 255}));
    }
    expectNoGlError();
}

TEST_F(RenderTargetTest, BadSizesAndSampleCountsAreRefusedWithOneLineAndLeaveNothingBroken) {
    // The message quotes the smaller of the two limits, so the expected text is built the same
    // way.
    const int maxSide = std::min(integerOf(GL_MAX_TEXTURE_SIZE), integerOf(GL_MAX_RENDERBUFFER_SIZE));
    const int maxSamples = integerOf(GL_MAX_SAMPLES);
    const std::string sides = "each side must be 1 to " + std::to_string(maxSide) + " pixels";
    const std::string sampleCounts = "the sample count must be 0 to " + std::to_string(maxSamples) + " (GL_MAX_SAMPLES)";
    // maxSide + 1 and maxSamples + 1 probe just past the upper limits; 0 and -1 probe the lower
    // bounds.
    const struct {
        int width, height, samples;
        std::string reason;
    } cases[] = {
        {0, 10, 0, sides},       {10, 0, 0, sides},         {-1, 5, 0, sides}, {maxSide + 1, 1, 0, sides},
        {1, maxSide + 1, 4, sides}, {4, 4, -1, sampleCounts}, {4, 4, maxSamples + 1, sampleCounts},
    };
    // Filled with red and kept at 4 samples, so the refused resizes can be shown to leave its size
    // and picture alone.
    RenderTarget kept(8, 8, 4);
    {
        const RenderTarget::Scope scope = kept.bind();
        clearTo({1, 0, 0, 1});
    }
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " (" +
                                 std::to_string(c.samples) + " samples): " + c.reason;
        SCOPED_TRACE(size);
        StderrCapture capture;
        EXPECT_EQ(thrownMessage([&] { RenderTarget target(c.width, c.height, c.samples); }),
                  "Cannot create render target " + size);
        // resize keeps the target's 4 samples and the expected message names 4, so only cases with
        // 0 or 4 samples try it, and they fail for the side reason.
        if (c.samples == 4 || c.samples == 0) {
            EXPECT_EQ(thrownMessage([&] { kept.resize(c.width, c.height); }),
                      "Cannot resize render target " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                          " (4 samples): " + c.reason);
        }
        const std::string written = capture.text();
        // Only text up to the first newline is checked: the constructor's message must also reach
        // standard error as one line.
        EXPECT_EQ(written.substr(0, written.find('\n') + 1), "Cannot create render target " + size + "\n");
    }
    // The refused resizes changed nothing: the same size, the same picture, still drawable.
    EXPECT_EQ(kept.width(), 8);
    // Red still fills the target after every refused resize.
    EXPECT_TRUE(allPixelsAre(kept.readPixels(), {255, 0, 0, 255}));
    {
        const RenderTarget::Scope scope = kept.bind();
        clearTo({0, 1, 0, 1});
    }
    EXPECT_TRUE(allPixelsAre(kept.readPixels(), {0, 255, 0, 255}));
    expectNoGlError();
}

// The target's names are made in a second window's context; the fixture's context then
// makes its own target under the same numbers and is current when the first one goes.
TEST_F(RenderTargetTest, UnderAnotherContextItRefusesToBindAndLeavesThatContextsNamesAlone) {
    auto ownerWindow = std::make_unique<Window>();
    quillbeck::test::WindowOptions options;
    options.width = 64;
    options.height = 64;
    options.resizable = false;
    ASSERT_EQ(quillbeck::test::createWindow(*ownerWindow, options), 0);
    auto owner = std::make_unique<RenderTarget>(16, 16);
    // Making victim under the fixture's context reuses the numbers owner got in the other context,
    // as the two ASSERT_EQs check.
    nuv::talmo::opengl::GlContext::makeCurrent(window.context());
    RenderTarget victim(16, 16);
    ASSERT_EQ(victim.framebuffer(), owner->framebuffer());
    ASSERT_EQ(victim.colorTexture(), owner->colorTexture());

    StderrCapture capture;
    {
        const RenderTarget::Scope scope = owner->bind();
        // A bind under the wrong context binds nothing, leaving the default framebuffer 0.
        EXPECT_EQ(integerOf(GL_DRAW_FRAMEBUFFER_BINDING), 0) << "bound under the wrong context";
    }
    EXPECT_TRUE(owner->readPixels().rgba.empty());
    // owner is destroyed while the fixture's context is current, where its numbers name victim's
    // objects, so nothing may be deleted.
    owner.reset();
    EXPECT_EQ(capture.text(),
              "Cannot bind render target: the OpenGL context it was made in is not current\n"
              "Cannot read pixels: the render target's OpenGL context is not current\n"
              "RenderTarget left alone: the OpenGL context it was made in is not current\n");
    // victim's framebuffer and texture must still exist and still draw after owner is gone.
    EXPECT_EQ(glIsFramebuffer(victim.framebuffer()), GL_TRUE);
    EXPECT_EQ(glIsTexture(victim.colorTexture()), GL_TRUE);
    {
        const RenderTarget::Scope scope = victim.bind();
        clearTo({1, 1, 0, 1});
    }
    EXPECT_TRUE(allPixelsAre(victim.readPixels(), {255, 255, 0, 255}));
    expectNoGlError();
}

}  // namespace
}  // namespace render_target_test
