#include "tests/support/GlTest.h"

namespace {

using quillbeck::test::GlTest;

TEST_F(GlTest, ClearsToDarkBlueWithoutCallbacks) {
    glm::u8vec4 pixel{0};
    window.setRenderCallback([&](nuv::talmo::opengl::Window*, double, const glm::mat4&, const glm::mat4&) {
        pixel = quillbeck::test::readPixel(640, 360);
        return 1;
    });
    quillbeck::test::StderrCapture capture;
    EXPECT_EQ(window.run(), 1);
    EXPECT_EQ(capture.text(), "Error in render\n");
    EXPECT_TRUE(quillbeck::test::colorNear(pixel, {0.0f, 0.0f, 0.3f, 1.0f}, 1));
}

}  // namespace
