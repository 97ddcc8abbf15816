#pragma once

#include "tests/support/GlTest.h"

#include <glm/glm.hpp>

#include <vector>

namespace quillbeck::test {

// Draws into an offscreen RGBA8 colour texture with a depth buffer, so that alpha is kept
// and the picture does not depend on the window's visual. The target stays bound for the
// whole test, is cleared to transparent black and starts with blending, culling and the
// depth test off.
class OffscreenTest : public GlTest {
public:
    static constexpr int targetSize = 128;  // pixels per side

protected:
    void SetUp() override;
    void TearDown() override;

    // Every pixel of the target, rows bottom to top.
    std::vector<glm::u8vec4> readTarget() const;
    // Transparent black, depth 1.
    void clearTarget();

    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    GLuint depthBuffer = 0;
};

// The target pixel (x from the left, y from the bottom) that a model-space point lands on.
glm::ivec2 projectToPixel(const glm::mat4& modelViewProjection, glm::vec3 point);

}  // namespace quillbeck::test
