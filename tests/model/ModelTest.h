#pragma once

#include "opengl/shader/LitShader.h"
#include "tests/support/GlTest.h"

#include <glm/glm.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillbeck::test {

// A file of Debian's assimp-testmodels.
std::filesystem::path sampleModel(const std::string& relative);

// A fresh directory for files a test writes, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return directory; }
    // Writes `contents` to the file `name` in the directory and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path directory;
};

// Draws into an offscreen RGBA8 target with a depth buffer, independent of the window's
// visual; cleared to transparent black, depth test on.
class ModelTest : public GlTest {
public:
    static constexpr int targetSize = 128;  // pixels per side

protected:
    WindowOptions windowOptions() const override;
    void SetUp() override;
    void TearDown() override;

    void clearTarget();
    std::vector<glm::u8vec4> readTarget() const;

    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    GLuint depthBuffer = 0;
};

// A built LitShader with the camera uniforms set.
std::shared_ptr<nuv::talmo::opengl::shader::LitShader> makeLitShader(const glm::mat4& projection,
                                                                     const glm::mat4& view);

// The target pixel (x from the left, y from the bottom) that a model-space point lands on.
glm::ivec2 projectToPixel(const glm::mat4& modelViewProjection, glm::vec3 point);

// Standard base64 with padding, for data URIs.
std::string base64(const std::string& bytes);

// sRGB encoding of a linear value in 0..1, as the lit shader writes it.
float toSrgb(float linear);

}  // namespace quillbeck::test
