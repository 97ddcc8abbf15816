#include "tests/scene/SceneTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quillbeck::test {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::shader::VertexColorShader;

void SceneTest::SetUp() {
    GlTest::SetUp();
    if (HasFatalFailure()) return;

    glGenTextures(1, &colorTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetSize, targetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, targetSize, targetSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    glViewport(0, 0, targetSize, targetSize);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    clearTarget();
    expectNoGlError();
}

void SceneTest::TearDown() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (depthBuffer != 0) glDeleteRenderbuffers(1, &depthBuffer);
    if (colorTexture != 0) glDeleteTextures(1, &colorTexture);
    GlTest::TearDown();
}

std::vector<glm::u8vec4> SceneTest::readTarget() const {
    return readPixels(0, 0, targetSize, targetSize);
}

void SceneTest::clearTarget() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::shared_ptr<VertexColorShader> makeVertexColorShader(const glm::mat4& projection, const glm::mat4& view) {
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    return shader;
}

Vertex coloredVertex(glm::vec3 coord, glm::vec4 color) {
    return Vertex{coord, color, glm::vec3(0.0f), glm::vec2(0.0f)};
}

void addQuad(Mesh& mesh, glm::vec2 min, glm::vec2 max, glm::vec4 color) {
    const auto first = static_cast<GLuint>(mesh.addVertex(coloredVertex({min.x, min.y, 0.0f}, color)));
    mesh.addVertex(coloredVertex({max.x, min.y, 0.0f}, color));
    mesh.addVertex(coloredVertex({max.x, max.y, 0.0f}, color));
    mesh.addVertex(coloredVertex({min.x, max.y, 0.0f}, color));
    mesh.addIndices(first, first + 1, first + 2);
    mesh.addIndices(first, first + 2, first + 3);
}

glm::ivec2 projectToPixel(const glm::mat4& modelViewProjection, glm::vec3 point) {
    const glm::vec4 clip = modelViewProjection * glm::vec4(point, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 window = (ndc + 1.0f) * 0.5f * static_cast<float>(SceneTest::targetSize);
    return glm::ivec2(static_cast<int>(std::floor(window.x)), static_cast<int>(std::floor(window.y)));
}

glm::u8vec4 readAtNdc(float x, float y) {
    const float half = static_cast<float>(SceneTest::targetSize) * 0.5f;
    return readPixel(static_cast<int>((x + 1.0f) * half), static_cast<int>((y + 1.0f) * half));
}

int countCovered(const std::vector<glm::u8vec4>& pixels) {
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](glm::u8vec4 pixel) { return pixel.a != 0; }));
}

int largestDifference(const std::vector<glm::u8vec4>& a, const std::vector<glm::u8vec4>& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int channel = 0; channel < 4; ++channel) {
            largest = std::max(largest, std::abs(int(a[i][channel]) - int(b[i][channel])));
        }
    }
    return largest;
}

std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

}  // namespace quillbeck::test
