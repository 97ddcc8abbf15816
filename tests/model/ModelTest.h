#pragma once

#include "opengl/shader/LitShader.h"
#include "tests/support/OffscreenTest.h"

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

// Draws into the offscreen target with the depth test on, in a small window.
class ModelTest : public OffscreenTest {
protected:
    WindowOptions windowOptions() const override;
    void SetUp() override;
};

// A built LitShader with the camera uniforms set.
std::shared_ptr<nuv::talmo::opengl::shader::LitShader> makeLitShader(const glm::mat4& projection,
                                                                     const glm::mat4& view);

// Standard base64 with padding, for data URIs.
std::string base64(const std::string& bytes);

// sRGB encoding of a linear value in 0..1, as the lit shader writes it.
float toSrgb(float linear);

}  // namespace quillbeck::test
