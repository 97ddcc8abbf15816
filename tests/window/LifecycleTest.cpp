#include "tests/support/GlTest.h"
#include "tests/window/TestWindow.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::TestWindow;

// What a callback's captured GL resource saw when it was released.
struct Release {
    std::string slot;
    GLFWwindow* currentContext;
    bool bufferAlive;
};

// A GL buffer owned by a callback, as a shader would be; on destruction it records which
// context was current and whether its buffer still existed there.
class CapturedBuffer {
public:
    CapturedBuffer(std::string slot, GLFWwindow* owner, std::vector<Release>& log)
        : slot(std::move(slot)), owner(owner), log(log) {
        glCreateBuffers(1, &buffer);
    }
    ~CapturedBuffer() {
        GLFWwindow* current = glfwGetCurrentContext();
        const bool alive = current == owner && glIsBuffer(buffer) == GL_TRUE;
        log.push_back({slot, current, alive});
        if (current == owner) glDeleteBuffers(1, &buffer);
    }
    CapturedBuffer(const CapturedBuffer&) = delete;
    CapturedBuffer& operator=(const CapturedBuffer&) = delete;

private:
    std::string slot;
    GLFWwindow* owner;
    std::vector<Release>& log;
    GLuint buffer = 0;
};

// Fills every callback slot with a callable that owns a CapturedBuffer.
void captureBuffersInAllSlots(TestWindow& window, std::vector<Release>& log) {
    auto buffer = [&](const char* slot) { return std::make_shared<CapturedBuffer>(slot, window.handle(), log); };
    window.setTickCallback([b = buffer("tick")](Window*, double) { return 0; });
    window.setRenderCallback([b = buffer("render")](Window*, double, const glm::mat4&, const glm::mat4&) { return 0; });
    window.setMouseButtonCallback([b = buffer("mouseButton")](Window*, int, int, int) {});
    window.setCursorPosCallback([b = buffer("cursorPos")](Window*, double, double) {});
    window.setKeyCallback([b = buffer("key")](Window*, int, int, int, int) {});
    window.setScrollCallback([b = buffer("scroll")](Window*, double, double) {});
    window.setResizeCallback([b = buffer("resize")](Window*, int, int) {});
    window.projectionProvider = [b = buffer("projectionProvider")](Window*) { return glm::mat4(1.0f); };
    window.viewProvider = [b = buffer("viewProvider")](Window*) { return glm::mat4(1.0f); };
}

struct ReleaseCase {
    const char* name;
    bool otherContextCurrent;  // another window's context is made current before destruction
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseTest : public GlTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, CallbacksReleasedInReverseOrderWhileContextIsCurrent) {
    const ReleaseCase& c = GetParam();
    std::vector<Release> log;
    GLFWwindow* handle = nullptr;
    {
        TestWindow released;
        ASSERT_EQ(released.create(320, 240, "Quillbeck release test", false, 0, false), 0);
        handle = released.handle();
        captureBuffersInAllSlots(released, log);
        if (c.otherContextCurrent) glfwMakeContextCurrent(window.handle());
    }
    const std::vector<std::string> order = {"viewProvider", "projectionProvider", "resize", "scroll", "key",
                                            "cursorPos", "mouseButton", "render", "tick"};
    ASSERT_EQ(log.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(log[i].slot, order[i]);
        EXPECT_EQ(log[i].currentContext, handle) << log[i].slot;
        EXPECT_TRUE(log[i].bufferAlive) << log[i].slot;
    }
    // The context that was current before is current again; destroying the current one
    // leaves none.
    EXPECT_EQ(glfwGetCurrentContext(), c.otherContextCurrent ? window.handle() : nullptr);
    glfwMakeContextCurrent(window.handle());
}

INSTANTIATE_TEST_SUITE_P(, ReleaseTest,
                         ::testing::Values(ReleaseCase{"OwnContextCurrent", false},
                                           ReleaseCase{"OtherContextCurrent", true}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

TEST(WindowLifecycle, RunWithoutCreateFails) {
    Window window;
    StderrCapture capture;
    EXPECT_EQ(window.run(), -1);
    EXPECT_EQ(capture.text(), "Cannot run a window that was not created\n");
}

TEST(WindowLifecycle, FailedCreationReportsGlfwReasonAndCannotRun) {
    Window window;
    StderrCapture capture;
    EXPECT_EQ(window.create(0, 0, "Quillbeck empty window", true, 0, false), -1);
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_EQ(window.run(), -1);
    EXPECT_EQ(capture.text(),
              "Cannot create window: Invalid window size 0x0\n"
              "Cannot run a window that was not created\n");
}

TEST(WindowLifecycle, CreateFailsWithoutDisplay) {
    // GLFW stays initialised once it succeeded; start from scratch so that it has to
    // open the display again.
    glfwTerminate();
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    {
        Window window;
        StderrCapture capture;
        EXPECT_EQ(window.create(320, 240, "Quillbeck no display", true, 0, false), -1);
        EXPECT_EQ(capture.text(), "Cannot initialize glfw\n");
    }
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
