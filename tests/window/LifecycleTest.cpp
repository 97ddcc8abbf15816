/*
 * Tests Window's lifetime: creation refused for bad arguments, for a bad environment or on a
 * second call, running without a window, destruction through a base pointer, the initial value of
 * the drag fields, and the order and GL context in which the callables held by each callback slot
 * are released. Most tests use GlTest's 1280 x 720 window, and make its context current again at
 * the end because they make other contexts current. Each failure path is checked by the exact text
 * captured from stderr and by the Window staying without a handle, and several then show the same
 * Window still works.
 */
#include "tests/support/GlTest.h"
#include "tests/window/GlfwSpy.h"
#include "tests/window/TestWindow.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlfwSpy;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::TestWindow;

// What a callback's captured GL resource saw when it was released.
struct Release {
    // Name of the callback slot whose callable held the buffer.
    std::string slot;
    // The context that was current while the buffer's destructor ran.
    GLFWwindow* currentContext;
    // True only if owner was current and GL still knew the buffer name at that moment.
    bool bufferAlive;
};

// A GL buffer owned by a callback, as a shader would be; on destruction it records which
// context was current and whether its buffer still existed there.
class CapturedBuffer {
public:
    // The buffer is made in whatever context is current at construction; the release test expects
    // that to be owner.
    CapturedBuffer(std::string slot, GLFWwindow* owner, std::vector<Release>& log)
        : slot(std::move(slot)), owner(owner), log(log) {
        glCreateBuffers(1, &buffer);
    }
    ~CapturedBuffer() {
        GLFWwindow* current = glfwGetCurrentContext();
        // glIsBuffer is asked only when owner is current, because the name means this buffer only
        // in owner's context.
        const bool alive = current == owner && glIsBuffer(buffer) == GL_TRUE;
        log.push_back({slot, current, alive});
        // Deletes only in the owning context, so a release in the wrong context is logged and
        // touches no buffer.
        if (current == owner) glDeleteBuffers(1, &buffer);
    }
    // Copying is deleted so each buffer is logged and deleted exactly once, when the last
    // shared_ptr to it goes.
    CapturedBuffer(const CapturedBuffer&) = delete;
    CapturedBuffer& operator=(const CapturedBuffer&) = delete;

private:
    std::string slot;
    GLFWwindow* owner;
    // A reference: the vector must outlive every CapturedBuffer, which the release test ensures by
    // declaring it before the window's scope.
    std::vector<Release>& log;
    GLuint buffer = 0;
};

// Fills every callback slot with a callable that owns a CapturedBuffer.
void captureBuffersInAllSlots(TestWindow& window, std::vector<Release>& log) {
    // Held through shared_ptr because std::function needs copyable callables, and a lambda holding
    // a CapturedBuffer by value would not be copyable.
    auto buffer = [&](const char* slot) { return std::make_shared<CapturedBuffer>(slot, window.handle(), log); };
    // The release test expects these slots to be released in exactly the reverse of the order they
    // are filled here.
    window.setTickCallback([b = buffer("tick")](Window*, double) { return 0; });
    window.setRenderCallback([b = buffer("render")](Window*, double, const glm::mat4&, const glm::mat4&) { return 0; });
    window.setMouseButtonCallback([b = buffer("mouseButton")](Window*, int, int, int) {});
    window.setCursorPosCallback([b = buffer("cursorPos")](Window*, double, double) {});
    window.setKeyCallback([b = buffer("key")](Window*, int, int, int, int) {});
    window.setScrollCallback([b = buffer("scroll")](Window*, double, double) {});
    window.setCharCallback([b = buffer("char")](Window*, char32_t) {});
    window.setResizeCallback([b = buffer("resize")](Window*, int, int) {});
    window.projectionProvider = [b = buffer("projectionProvider")](Window*) { return glm::mat4(1.0f); };
    window.viewProvider = [b = buffer("viewProvider")](Window*) { return glm::mat4(1.0f); };
}

struct ReleaseCase {
    const char* name;
    bool otherContextCurrent;  // another window's context is made current before destruction
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseTest : public GlTest, public ::testing::WithParamInterface<ReleaseCase> {};

// The window is destroyed at the end of the inner scope, which destroys the callables and their
// buffers; in both cases every release must happen with the released window's own context current
// and its buffer still alive.
TEST_P(ReleaseTest, CallbacksReleasedInReverseOrderWhileContextIsCurrent) {
    const ReleaseCase& c = GetParam();
    std::vector<Release> log;
    GLFWwindow* handle = nullptr;
    {
        TestWindow released;
        ASSERT_EQ(released.create(320, 240, "Quillbeck release test", false, 0, false), 0);
        handle = released.handle();
        captureBuffersInAllSlots(released, log);
        // Makes the fixture's context current just before destruction, so the window has to make
        // its own context current itself.
        if (c.otherContextCurrent) glfwMakeContextCurrent(window.handle());
    }
    const std::vector<std::string> order = {"viewProvider", "projectionProvider", "resize", "char", "scroll", "key",
                                            "cursorPos", "mouseButton", "render", "tick"};
    // Ten slots, each released exactly once.
    ASSERT_EQ(log.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(log[i].slot, order[i]);
        EXPECT_EQ(log[i].currentContext, handle) << log[i].slot;
        EXPECT_TRUE(log[i].bufferAlive) << log[i].slot;
    }
    // The context that was current before is current again; destroying the current one
    // leaves none.
    EXPECT_EQ(glfwGetCurrentContext(), c.otherContextCurrent ? window.handle() : nullptr);
    // Makes the fixture's context current again; in the own-context case none is current here.
    glfwMakeContextCurrent(window.handle());
}

// The empty prefix and the name generator give the instances the names OwnContextCurrent and
// OtherContextCurrent.
INSTANTIATE_TEST_SUITE_P(, ReleaseTest,
                         ::testing::Values(ReleaseCase{"OwnContextCurrent", false},
                                           ReleaseCase{"OtherContextCurrent", true}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

// Owns a token, so that whether its own destructor ran shows.
class TokenWindow : public Window {
public:
    // The token's use count drops only when ~TokenWindow runs.
    explicit TokenWindow(std::shared_ptr<int> token) : token(std::move(token)) {}

private:
    std::shared_ptr<int> token;
};

// Deleting through a unique_ptr<Window> runs TokenWindow's destructor only if Window's destructor
// is virtual; the weak_ptr expiring shows that it ran.
TEST(WindowLifecycle, SubclassDestroyedThroughWindowPointer) {
    auto token = std::make_shared<int>(1);
    const std::weak_ptr<int> alive = token;
    std::unique_ptr<Window> window = std::make_unique<TokenWindow>(std::move(token));
    window.reset();
    EXPECT_TRUE(alive.expired());
}

// The using-declarations make the base's drag-start fields public so the test can read them.
class DragStartWindow : public Window {
public:
    using Window::dragStartX;
    using Window::dragStartY;
};

TEST(WindowLifecycle, DragStartIsInitialised) {
    // Built over memory filled with a pattern, so a field without an initial value keeps it.
    alignas(DragStartWindow) unsigned char storage[sizeof(DragStartWindow)];
    // Any non-zero pattern works; an all-zero pattern could not tell an initialised 0.0 from
    // leftover memory.
    std::memset(storage, 0xAB, sizeof storage);
    // Placement new on stack storage: the object is destroyed by calling its destructor
    // explicitly, never with delete.
    auto* window = new (storage) DragStartWindow;
    EXPECT_EQ(window->dragStartX, 0.0);
    EXPECT_EQ(window->dragStartY, 0.0);
    window->~DragStartWindow();
}

// close before create must not reach GLFW; run then fails with -1 and one line.
TEST(WindowLifecycle, RunWithoutCreateFails) {
    Window window;
    window.close();  // nothing to close yet; must not reach GLFW with a null window
    // The capture starts after close, so only run's line is compared.
    StderrCapture capture;
    EXPECT_EQ(window.run(), -1);
    EXPECT_EQ(capture.text(), "Cannot run a window that was not created\n");
}

TEST(WindowLifecycle, FailedCreationReportsGlfwReasonAndCannotRun) {
    Window window;
    StderrCapture capture;
    // A 0 x 0 size is refused with GLFW's own reason, and the Window stays uncreated, so run fails
    // with its own line.
    EXPECT_EQ(window.create(0, 0, "Quillbeck empty window", true, 0, false), -1);
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_EQ(window.run(), -1);
    EXPECT_EQ(capture.text(),
              "Cannot create window: Invalid window size 0x0\n"
              "Cannot run a window that was not created\n");
}

// The largest window side the driver draws to, read from a current context.
int driverLargestSide() {
    // GL_MAX_VIEWPORT_DIMS writes two values, the largest viewport width and height.
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // The smallest of both viewport limits, the renderbuffer limit and 32767; for example, if the
    // driver reports 16384 for all three, the result is min(32767, 16384, 16384, 16384) = 16384.
    return std::min({32767, static_cast<int>(viewport[0]), static_cast<int>(viewport[1]),
                     static_cast<int>(renderbuffer)});
}

struct ArgumentCase {
    const char* name;
    // Sides and the message are functions of the driver's limit, so cases relative to it can be
    // listed before a context exists to ask.
    std::function<int(int largest)> width;
    std::function<int(int largest)> height;
    bool nullTitle;
    std::function<std::string(int largest)> error;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// A side that is the same whatever the driver's limit.
std::function<int(int)> side(int value) {
    return [value](int) { return value; };
}

// For example, tooLarge(100000, 100000, 16384) gives "Cannot create window: 100000x100000 is
// larger than the driver's largest framebuffer, 16384x16384" with a newline.
std::string tooLarge(int width, int height, int largest) {
    return "Cannot create window: " + std::to_string(width) + "x" + std::to_string(height) +
           " is larger than the driver's largest framebuffer, " + std::to_string(largest) + "x" +
           std::to_string(largest) + "\n";
}

// A null title, negative sides with GLFW's own message, and sizes above the driver's limit,
// including exactly one pixel more on a single axis to pin the boundary.
const ArgumentCase argumentCases[] = {
    {"NullTitle", side(320), side(240), true, [](int) { return "Cannot create window: the title is null\n"; }},
    {"NegativeWidth", side(-5), side(240), false,
     [](int) { return "Cannot create window: Invalid window size -5x240\n"; }},
    {"NegativeHeight", side(320), side(INT_MIN), false,
     [](int) { return "Cannot create window: Invalid window size 320x-2147483648\n"; }},
    {"HugeSquare", side(100000), side(100000), false, [](int l) { return tooLarge(100000, 100000, l); }},
    {"IntMax", side(INT_MAX), side(INT_MAX), false, [](int l) { return tooLarge(INT_MAX, INT_MAX, l); }},
    {"OnePixelWiderThanTheDriver", [](int l) { return l + 1; }, side(240), false,
     [](int l) { return tooLarge(l + 1, 240, l); }},
    {"OnePixelTallerThanTheDriver", side(320), [](int l) { return l + 1; }, false,
     [](int l) { return tooLarge(320, l + 1, l); }},
};

class CreateArgumentTest : public GlTest, public ::testing::WithParamInterface<ArgumentCase> {};

// After a refused create the fixture's context must still be current, and the same Window must
// then create and run a frame.
TEST_P(CreateArgumentTest, RefusedWithTheReasonAndTheWindowCanStillBeCreated) {
    const ArgumentCase& c = GetParam();
    // Queried from the fixture's context, which is current here.
    const int largest = driverLargestSide();
    const int width = c.width(largest);
    const int height = c.height(largest);
    Window refused;
    {
        StderrCapture capture;
        EXPECT_EQ(refused.create(width, height, c.nullTitle ? nullptr : "Quillbeck refused window", true, 0, false),
                  -1);
        EXPECT_EQ(capture.text(), c.error(largest));
    }
    EXPECT_EQ(refused.handle(), nullptr);
    // A refused create must leave the context that was current before it.
    EXPECT_EQ(glfwGetCurrentContext(), window.handle());

    // Nothing was left half made: the same Window opens with good arguments.
    ASSERT_EQ(refused.create(320, 240, "Quillbeck second try", true, 0, false), 0);
    int frames = 0;
    // The tick closes the window on its first frame, so run returns after exactly one frame.
    refused.setTickCallback([&](Window* w, double) {
        ++frames;
        w->close();
        return 0;
    });
    EXPECT_EQ(refused.run(), 0);
    EXPECT_EQ(frames, 1);
    // Makes the fixture's context current again after the second window's create and run.
    glfwMakeContextCurrent(window.handle());
}

INSTANTIATE_TEST_SUITE_P(, CreateArgumentTest, ::testing::ValuesIn(argumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// A setting of the environment that makes Window::create fail, and the line it must write.
struct EnvironmentCase {
    const char* name;
    const char* variable;
    const char* value;  // null: unset
    const char* error;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

const EnvironmentCase environmentCases[] = {
    {"NoDisplay", "DISPLAY", nullptr,
     "Cannot initialize glfw: X11: The DISPLAY environment variable is missing (is DISPLAY set?)\n"},
    {"EmptyDisplay", "DISPLAY", "", "Cannot initialize glfw: X11: Failed to open display  (is DISPLAY set?)\n"},
    {"UnreachableDisplay", "DISPLAY", ":65000", "Cannot initialize glfw: X11: Failed to open display :65000\n"},
    // Mesa then offers at most OpenGL 3.3, so the 4.3 core context cannot be made.
    {"DriverBelowGl43", "MESA_GL_VERSION_OVERRIDE", "3.3",
     "Cannot create window: GLX: Failed to create context: GLXBadFBConfig (needs an OpenGL 4.3 core profile "
     "driver)\n"},
};

// Not a GlTest: there must be no window, so that GLFW can be terminated and initialised again
// under the changed variable.
class CreateFailureTest : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override {
        // The previous value and whether there was one are kept, so TearDown can restore it
        // exactly, unset included.
        const char* value = std::getenv(GetParam().variable);
        if (value != nullptr) saved = value;
        hadValue = value != nullptr;
        // GLFW stays initialised once it succeeded; start from scratch so that it opens the
        // display again.
        glfwTerminate();
        // A null value in the case means the variable is removed rather than set to an empty
        // string.
        if (GetParam().value == nullptr) {
            unsetenv(GetParam().variable);
        } else {
            setenv(GetParam().variable, GetParam().value, 1);
        }
    }

    void TearDown() override {
        if (hadValue) {
            setenv(GetParam().variable, saved.c_str(), 1);
        } else {
            unsetenv(GetParam().variable);
        }
    }

private:
    std::string saved;
    bool hadValue = false;
};

// Each case must fail create with exactly its one line and leave no handle.
TEST_P(CreateFailureTest, ReportsGlfwReasonAndWhatToCheck) {
    Window window;
    StderrCapture capture;
    EXPECT_EQ(window.create(320, 240, "Quillbeck failing window", true, 0, false), -1);
    EXPECT_EQ(capture.text(), GetParam().error);
    EXPECT_EQ(window.handle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, CreateFailureTest, ::testing::ValuesIn(environmentCases),
                         [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

// A second create on a created window must fail with one line and leave the first window's handle,
// current context and size.
TEST_F(GlTest, SecondCreateIsRefusedAndFirstWindowKeepsWorking) {
    GLFWwindow* first = window.handle();
    {
        StderrCapture capture;
        // Its arguments differ from the first create's; none of them may take effect.
        EXPECT_EQ(window.create(320, 240, "Quillbeck second window", false, 0, true), -1);
        EXPECT_EQ(capture.text(), "Window already created\n");
    }
    EXPECT_EQ(window.handle(), first);
    EXPECT_EQ(glfwGetCurrentContext(), first);
    EXPECT_EQ(window.getWidth(), 1280u);
    EXPECT_EQ(window.getHeight(), 720u);

    // Its providers and its vsync setting (off) are still the first create's.
    GlfwSpy::get().swapIntervals.clear();
    int frames = 0;
    window.setRenderCallback([&](Window* w, double, const glm::mat4& projection, const glm::mat4&) {
        // The projection passed to the callback must be the one the window reports.
        EXPECT_EQ(projection, w->projectionMatrix());
        ++frames;
        w->close();
        return 0;
    });
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(GlfwSpy::get().swapIntervals, std::vector<int>{0});
}

}  // namespace
