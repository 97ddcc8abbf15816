// The input events of a frame (what the poll before its tick saw), the cursor in pixels, and
// the pairing of GLFW's size events, driven through the handlers inside run()'s polls.

#include "tests/support/AllocationCounter.h"
#include "tests/window/GlfwSpy.h"
#include "tests/window/TestWindow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Window;
using quillbeck::test::GlfwSpy;
using quillbeck::test::TestWindow;
using quillbeck::test::WindowTest;

using Poll = std::function<void(TestWindow&)>;

class PolledWindowTest : public WindowTest<TestWindow> {
protected:
    void TearDown() override {
        GlfwSpy::get().duringPoll = nullptr;
        WindowTest<TestWindow>::TearDown();
    }

    // Runs one frame per poll and one more; the poll after frame i runs polls[i]. Returns
    // what `look` gave in each tick: the first tick's sees the events from before run().
    template <class T>
    std::vector<T> framesAfter(const std::vector<Poll>& polls, std::function<T(Window&)> look) {
        std::vector<T> seen;
        std::size_t next = 0;
        GlfwSpy::get().duringPoll = [&] {
            if (next < polls.size()) polls[next++](window);
        };
        window.setTickCallback([&](Window* w, double) {
            seen.push_back(look(*w));
            if (seen.size() == polls.size() + 1) w->close();
            return 0;
        });
        EXPECT_EQ(window.run(), 0);
        GlfwSpy::get().duringPoll = nullptr;
        window.setTickCallback(nullptr);
        return seen;
    }
};

// One poll's GLFW actions on a key and a mouse button, and what the next frame makes of them.
struct TransitionCase {
    const char* name;
    std::vector<int> actions;
    bool pressed;
    bool released;
    bool down;
};

void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

const TransitionCase transitionCases[] = {
    {"Tap", {GLFW_PRESS, GLFW_RELEASE}, true, true, false},
    {"Press", {GLFW_PRESS}, true, false, true},
    {"Release", {GLFW_RELEASE}, false, true, false},
    {"RepeatIsNoPress", {GLFW_REPEAT}, false, false, true},
    {"TapThenPress", {GLFW_PRESS, GLFW_RELEASE, GLFW_PRESS}, true, true, true},
};

// What a frame saw of the A key and the right button: pressed, released, down.
struct Seen {
    std::string key;
    std::string button;
    bool operator==(const Seen& o) const { return key == o.key && button == o.button; }
};

void PrintTo(const Seen& s, std::ostream* os) { *os << "{key " << s.key << ", button " << s.button << "}"; }

std::string flags(bool pressed, bool released, bool down) {
    return std::string(pressed ? "pressed" : "-") + " " + (released ? "released" : "-") + " " + (down ? "down" : "up");
}

Seen look(Window& w) {
    return {flags(w.wasKeyPressed(GLFW_KEY_A), w.wasKeyReleased(GLFW_KEY_A), w.isKeyDown(GLFW_KEY_A)),
            flags(w.wasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT), w.wasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT),
                  w.isMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT))};
}

class TransitionTest : public PolledWindowTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTest, CountsForTheFrameAfterItsPollOnly) {
    const TransitionCase& c = GetParam();
    std::vector<bool> pressedInCallback;
    window.setKeyCallback([&](Window* w, int key, int, int action, int) {
        if (action == GLFW_PRESS) pressedInCallback.push_back(w->wasKeyPressed(key));
    });
    const Poll actions = [&](TestWindow& w) {
        for (int action : c.actions) {
            w.onKey(GLFW_KEY_A, 38, action, 0);
            w.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, action, 0);
        }
    };
    const Poll nothing = [](TestWindow&) {};
    const std::vector<Seen> frames = framesAfter<Seen>({actions, nothing}, look);

    const std::string idle = flags(false, false, false);
    const std::string after = flags(c.pressed, c.released, c.down);
    const std::string held = flags(false, false, c.down);
    EXPECT_EQ(frames, (std::vector<Seen>{{idle, idle}, {after, after}, {held, held}}));
    EXPECT_EQ(pressedInCallback, std::vector<bool>(pressedInCallback.size(), true))
        << "a key callback already sees its own press";
}

INSTANTIATE_TEST_SUITE_P(, TransitionTest, ::testing::ValuesIn(transitionCases),
                         [](const ::testing::TestParamInfo<TransitionCase>& info) { return info.param.name; });

using InputEventsTest = PolledWindowTest;

TEST_F(InputEventsTest, OnlyTheEventsOfTheKeyAndButtonCount) {
    window.onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0);
    window.onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    for (int code : {GLFW_KEY_UNKNOWN, -1000, GLFW_KEY_LAST + 1, 1 << 30}) {
        window.onKey(code, 0, GLFW_PRESS, 0);
        window.onKey(code, 0, GLFW_RELEASE, 0);
        window.onMouseButton(code, GLFW_PRESS, 0);
        window.onMouseButton(code, GLFW_RELEASE, 0);
        EXPECT_FALSE(window.wasKeyPressed(code) || window.wasKeyReleased(code)) << code;
        EXPECT_FALSE(window.wasMouseButtonPressed(code) || window.wasMouseButtonReleased(code)) << code;
    }
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
        EXPECT_EQ(window.wasKeyPressed(key), key == GLFW_KEY_A) << key;
        EXPECT_FALSE(window.wasKeyReleased(key)) << key;
    }
    for (int button = 0; button <= GLFW_MOUSE_BUTTON_LAST; ++button) {
        EXPECT_FALSE(window.wasMouseButtonPressed(button)) << button;
        EXPECT_EQ(window.wasMouseButtonReleased(button), button == GLFW_MOUSE_BUTTON_RIGHT) << button;
    }
}

// Every frame types more than a short string holds, taps a key and a button and turns the
// wheel; once the buffers have grown, the frames allocate nothing, and each starts afresh.
TEST_F(InputEventsTest, SteadyFramesAllocateNothing) {
    const std::u32string typed = U"more than a short string holds \U0001F600";
    constexpr int warmUpFrames = 3;
    constexpr int lastFrame = 50;
    int frames = 0;
    int freshFrames = 0;
    std::uint64_t allocationsBefore = 0;
    std::uint64_t allocationsAfter = 0;
    window.setTickCallback([&](Window* w, double) {
        ++frames;
        if (frames == warmUpFrames) allocationsBefore = quillbeck::allocationCount();
        // Reading an empty string allocates nothing; the longer one is not read here.
        if (w->typedText().empty() && !w->wasKeyPressed(GLFW_KEY_A) && w->scrollDelta() == glm::dvec2(0.0)) {
            ++freshFrames;
        }
        for (char32_t c : typed) w->onChar(c);
        for (int action : {GLFW_PRESS, GLFW_RELEASE}) {
            w->onKey(GLFW_KEY_A, 38, action, 0);
            w->onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, action, 0);
        }
        w->onScroll(0.0, 1.0);
        if (!w->wasKeyPressed(GLFW_KEY_A) || !w->wasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT) ||
            w->scrollDelta() != glm::dvec2(0.0, 1.0)) {
            return 1;
        }
        if (frames == lastFrame) {
            allocationsAfter = quillbeck::allocationCount();
            w->close();
        }
        return 0;
    });
    // The spy logs every swap interval, swap and poll; room for its logs keeps their growth
    // out of the count.
    GlfwSpy::get().calls.clear();
    GlfwSpy::get().calls.reserve(4 * lastFrame);
    GlfwSpy::get().swapIntervals.clear();
    GlfwSpy::get().swapIntervals.reserve(2 * lastFrame);
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(freshFrames, lastFrame);
    EXPECT_EQ(allocationsAfter - allocationsBefore, 0u);
}

// What a frame saw of the wheel and the keyboard's characters.
struct Typed {
    glm::dvec2 scroll;
    std::string text;
    bool operator==(const Typed& o) const { return scroll == o.scroll && text == o.text; }
};

void PrintTo(const Typed& t, std::ostream* os) {
    *os << "{scroll " << t.scroll.x << ", " << t.scroll.y << ", text \"" << t.text << "\"}";
}

TEST_F(InputEventsTest, ScrollAndTextAreThoseOfTheFramesPoll) {
    std::vector<char32_t> toCallback;
    window.setCharCallback([&](Window*, char32_t c) { toCallback.push_back(c); });
    // The wheel moves the camera as before, and counts with camera control off too.
    const float distanceBefore = window.getDistance();
    // Before the first frame: seen by it.
    window.onScroll(0.0, 1.0);
    window.onChar(U'a');
    const Poll typing = [](TestWindow& w) {
        w.onScroll(0.5, 1.0);
        // h, e acute (2 bytes), euro sign (3 bytes), grinning face (outside the BMP, 4 bytes).
        for (char32_t c : {U'h', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) w.onChar(c);
        w.onScroll(0.0, -3.0);
    };
    const Poll nothing = [](TestWindow&) {};
    // A surrogate half and a code point past Unicode's last are no characters.
    const Poll malformed = [](TestWindow& w) {
        for (char32_t c : {char32_t{0xD800}, char32_t{0x110000}, char32_t{U'z'}}) w.onChar(c);
    };
    const Poll withoutCamera = [](TestWindow& w) {
        w.setCameraControl(false);
        w.onScroll(0.0, 2.0);
    };
    const std::vector<Typed> frames = framesAfter<Typed>(
        {typing, nothing, malformed, withoutCamera}, [](Window& w) { return Typed{w.scrollDelta(), w.typedText()}; });

    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(frames, (std::vector<Typed>{{{0.0, 1.0}, "a"},
                                          {{0.5, -2.0}, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                                          {{0.0, 0.0}, ""},
                                          {{0.0, 0.0}, replacement + replacement + "z"},
                                          {{0.0, 2.0}, ""}}));
    EXPECT_EQ(toCallback, (std::vector<char32_t>{U'a', U'h', 0xE9, 0x20AC, 0x1F600, 0xD800, 0x110000, U'z'}))
        << "the callback gets each code point as it came";
    EXPECT_NEAR(window.getDistance(), distanceBefore - 0.1f * (1.0f + 1.0f - 3.0f), 1e-5f);
}

// A window and framebuffer size, a cursor in window coordinates and where it is in pixels.
struct PixelCase {
    const char* name;
    glm::ivec2 windowSize;
    glm::ivec2 framebufferSize;
    glm::dvec2 cursor;
    glm::vec2 pixel;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

const PixelCase pixelCases[] = {
    {"SameSize", {1280, 720}, {1280, 720}, {100.25, 50.5}, {100.25f, 50.5f}},
    {"ScaledTwice", {640, 360}, {1280, 720}, {100.25, 50.5}, {200.5f, 101.0f}},
    {"ScaledOneAndAHalf", {800, 600}, {1200, 900}, {10.0, 599.0}, {15.0f, 898.5f}},
    {"ScaledUnevenly", {500, 400}, {1000, 600}, {250.0, 200.0}, {500.0f, 300.0f}},
    {"Minimised", {0, 0}, {0, 0}, {10.0, 20.0}, {10.0f, 20.0f}},
};

class CursorPixelTest : public WindowTest<Window>, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(CursorPixelTest, IsTheCursorInFramebufferPixels) {
    const PixelCase& c = GetParam();
    window.onFramebufferSize(c.framebufferSize.x, c.framebufferSize.y);
    window.onWindowSize(c.windowSize.x, c.windowSize.y);
    window.onCursorPos(c.cursor.x, c.cursor.y);
    EXPECT_EQ(window.cursorPosition(), c.cursor) << "stays in window coordinates";
    const glm::vec2 pixel = window.cursorPixelPosition();
    EXPECT_NEAR(pixel.x, c.pixel.x, 1e-4f);
    EXPECT_NEAR(pixel.y, c.pixel.y, 1e-4f);
    if (c.windowSize.x == 0) return;
    // Drawn there with the pixel projection, a point lands under the cursor: at the cursor's
    // share of the window, in normalised device coordinates.
    const glm::vec4 clip = window.pixelProjection() * glm::vec4(pixel, 0.0f, 1.0f);
    const glm::dvec2 share = c.cursor / glm::dvec2(c.windowSize);
    EXPECT_NEAR(clip.x, 2.0 * share.x - 1.0, 1e-5);
    EXPECT_NEAR(clip.y, 1.0 - 2.0 * share.y, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(, CursorPixelTest, ::testing::ValuesIn(pixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// GLFW's size events of one poll, in the order GLFW gives them (framebuffer first), and what
// the resize callback saw of each.
struct PairingCase {
    const char* name;
    std::vector<std::pair<bool, glm::ivec2>> events;  // true: framebuffer size, false: window size
    std::vector<std::string> seen;
};

void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

const PairingCase pairingCases[] = {
    {"BurstOfResizes",
     {{true, {400, 300}}, {false, {400, 300}}, {true, {800, 600}}, {false, {800, 600}}},
     {"400x300 in a 400x300 window", "800x600 in a 800x600 window", "tick"}},
    {"ScaledBurst",
     {{true, {800, 600}}, {false, {400, 300}}, {true, {1600, 1200}}, {false, {800, 600}}},
     {"800x600 in a 400x300 window", "1600x1200 in a 800x600 window", "tick"}},
    // A new display scale: the framebuffer alone changes, and is handed on by the poll's end.
    {"FramebufferAlone", {{true, {2560, 1440}}}, {"2560x1440 in a 1280x720 window", "tick"}},
    {"FramebufferAloneThenResize",
     {{true, {2560, 1440}}, {true, {1600, 1200}}, {false, {800, 600}}},
     {"2560x1440 in a 1280x720 window", "1600x1200 in a 800x600 window", "tick"}},
};

class SizePairingTest : public PolledWindowTest, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(SizePairingTest, ResizeCallbackSeesBothSizesOfOneResize) {
    const PairingCase& c = GetParam();
    std::vector<std::string> seen;
    window.setResizeCallback([&](Window* w, int width, int height) {
        EXPECT_EQ(glm::ivec2(w->getFramebufferWidth(), w->getFramebufferHeight()), glm::ivec2(width, height));
        seen.push_back(std::to_string(width) + "x" + std::to_string(height) + " in a " +
                       std::to_string(w->getWidth()) + "x" + std::to_string(w->getHeight()) + " window");
    });
    const Poll resizes = [&](TestWindow& w) {
        for (const auto& [framebuffer, size] : c.events) {
            if (framebuffer) {
                w.framebufferSizeEvent(size.x, size.y);
            } else {
                w.windowSizeEvent(size.x, size.y);
            }
        }
    };
    framesAfter<int>({resizes}, [&](Window&) {
        seen.push_back("tick");
        return 0;
    });
    seen.erase(seen.begin());  // the first frame's tick, before the poll
    EXPECT_EQ(seen, c.seen);
}

INSTANTIATE_TEST_SUITE_P(, SizePairingTest, ::testing::ValuesIn(pairingCases),
                         [](const ::testing::TestParamInfo<PairingCase>& info) { return info.param.name; });

}  // namespace
