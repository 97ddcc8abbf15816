#include "tests/model/ModelTest.h"

#include "opengl/Shader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace quillbeck::test {

using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::shader::LitShader;

std::filesystem::path sampleModel(const std::string& relative) {
    return std::filesystem::path("/usr/share/assimp/models") / relative;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbeck-model-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a temporary directory");
    directory = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& contents) const {
    const std::filesystem::path file = directory / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

WindowOptions ModelTest::windowOptions() const {
    WindowOptions options;
    options.width = 320;
    options.height = 240;
    return options;
}

void ModelTest::SetUp() {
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
    glEnable(GL_DEPTH_TEST);
    clearTarget();
    expectNoGlError();
}

void ModelTest::TearDown() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (depthBuffer != 0) glDeleteRenderbuffers(1, &depthBuffer);
    if (colorTexture != 0) glDeleteTextures(1, &colorTexture);
    GlTest::TearDown();
}

void ModelTest::clearTarget() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<glm::u8vec4> ModelTest::readTarget() const {
    return readPixels(0, 0, targetSize, targetSize);
}

std::shared_ptr<LitShader> makeLitShader(const glm::mat4& projection, const glm::mat4& view) {
    auto shader = std::make_shared<LitShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    return shader;
}

glm::ivec2 projectToPixel(const glm::mat4& modelViewProjection, glm::vec3 point) {
    const glm::vec4 clip = modelViewProjection * glm::vec4(point, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 window = (ndc + 1.0f) * 0.5f * static_cast<float>(ModelTest::targetSize);
    return glm::ivec2(static_cast<int>(std::floor(window.x)), static_cast<int>(std::floor(window.y)));
}

std::string base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        encoded += alphabet[(group >> 18) & 63];
        encoded += alphabet[(group >> 12) & 63];
        encoded += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        encoded += left > 2 ? alphabet[group & 63] : '=';
    }
    return encoded;
}

float toSrgb(float linear) {
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

}  // namespace quillbeck::test
