/*
 * Shared helpers for the model tests: paths into the installed sample models, throwaway
 * directories that are deleted with their contents, a fixture that draws into a 320 x 240
 * offscreen window with depth testing on, a LitShader already built with its projection and view
 * set, base64 encoding and the sRGB transfer function.
 */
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

// mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
// std::string; if it fails the constructor throws, so every TempDir that exists owns a directory.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbeck-model-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a temporary directory");
    directory = pattern;
}

// Errors go into an error_code rather than an exception because a destructor must not throw; a
// failed removal leaves the files behind without any report.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& contents) const {
    const std::filesystem::path file = directory / name;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete once the path is returned; a failed open is not reported.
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
    OffscreenTest::SetUp();
    // When the base fixture failed fatally, the GL call is skipped and the test body is not run.
    if (HasFatalFailure()) return;
    glEnable(GL_DEPTH_TEST);
}

std::shared_ptr<LitShader> makeLitShader(const glm::mat4& projection, const glm::mat4& view) {
    auto shader = std::make_shared<LitShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    return shader;
}

// Each group of three bytes becomes four characters, and '=' pads a short last group; for example
// the single byte 0x4D gives the group 0x4D0000, the indices 19 and 16, and so "TQ==".
std::string base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The cast to unsigned char keeps bytes above 0x7F from sign-extending into the upper bits
        // of the group.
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

// Below 0.0031308 the curve is linear; above it is a 1/2.4 power, so 0.5 encodes to about 1.055 *
// 0.749 - 0.055 = 0.735, or about 188 of 255.
float toSrgb(float linear) {
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

}  // namespace quillbeck::test
