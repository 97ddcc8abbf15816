// The input events of a frame, and a burst of resizes, driven by real X input. Each xdotool
// or wmctrl command runs inside a tick, so everything it sends waits for the same event
// poll, as a quick tap or a burst does while a frame takes long.

#include "tests/input/RealInputTest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace quillbeck::test;

// What one tick saw of a key.
struct KeySeen {
    bool pressed;
    bool released;
    bool down;
    bool operator==(const KeySeen& o) const { return pressed == o.pressed && released == o.released && down == o.down; }
};

void PrintTo(const KeySeen& k, std::ostream* os) {
    *os << "{pressed " << k.pressed << ", released " << k.released << ", down " << k.down << "}";
}

TEST_F(RealInputTest, TapWithinOnePollIsPressedAndReleasedForOneFrame) {
    std::vector<KeySeen> frames;  // from the first frame that saw the tap on
    bool everDown = false;
    Script script({
        managed(),
        {"a tapped", xdotoolOnWindow("windowactivate --sync %1 key a"), [&] { return frames.size() >= 3; }},
    });
    EXPECT_EQ(runScript(script,
                        [&](Window* w) {
                            const KeySeen seen{w->wasKeyPressed(GLFW_KEY_A), w->wasKeyReleased(GLFW_KEY_A),
                                               w->isKeyDown(GLFW_KEY_A)};
                            everDown = everDown || seen.down;
                            if (!frames.empty() || seen.pressed || seen.released) frames.push_back(seen);
                        }),
              0)
        << script.failure();
    ASSERT_GE(frames.size(), 3u);
    frames.resize(3);
    const KeySeen tap{true, true, false};
    const KeySeen nothing{false, false, false};
    EXPECT_EQ(frames, (std::vector<KeySeen>{tap, nothing, nothing}));
    EXPECT_FALSE(everDown) << "the key went down and up within one poll";
}

TEST_F(RealInputTest, WheelClicksOfOnePollAreSummed) {
    std::vector<glm::dvec2> deltas;  // of the frames with any
    Script script({
        managed(),
        pointerAt(640, 360),
        {"three clicks forward, one back, one sideways",
         "xdotool click --repeat 3 --delay 10 4 click 5 click 6", [&] { return !deltas.empty(); }},
    });
    EXPECT_EQ(runScript(script,
                        [&](Window* w) {
                            if (w->scrollDelta() != glm::dvec2(0.0)) deltas.push_back(w->scrollDelta());
                        }),
              0)
        << script.failure();
    EXPECT_EQ(deltas, (std::vector<glm::dvec2>{{1.0, 2.0}}));
}

// The characters of the keyboard's own map (xdotool types others through a key it maps for
// the moment and maps back before the window reads the event). Code points outside the
// BMP are the handler tests' part.
TEST_F(RealInputTest, TypedCharactersReachTypedTextAndTheCharCallback) {
    const std::string typed = "Hi there!";
    std::string text;
    std::string fromCallback;
    window.setCharCallback([&](Window*, char32_t c) { fromCallback += static_cast<char>(c); });
    Script script({
        managed(),
        {"typed", xdotoolOnWindow("windowactivate --sync %1 type --delay 10 '" + typed + "'"),
         [&] { return text.size() >= typed.size(); }},
    });
    EXPECT_EQ(runScript(script, [&](Window* w) { text += w->typedText(); }), 0) << script.failure();
    EXPECT_EQ(text, typed);
    EXPECT_EQ(fromCallback, typed);
}

std::string sizeText(glm::ivec2 size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }
std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// What the resize callback saw: its arguments, then the window's two sizes.
struct ResizeSeen {
    std::string argument;
    std::string window;
    std::string framebuffer;
};

// The window manager resizes the window several times while a tick runs; the poll then
// hands on the queued resizes one after another while the display server already holds the
// last size. Each callback sees the sizes of its own resize (on X11 the framebuffer is as
// large as the window).
TEST_F(RealInputTest, BurstOfResizesGivesEachCallbackTheSizesOfItsResize) {
    const std::vector<glm::ivec2> sizes{{400, 300}, {909, 565}, {619, 781}, {1000, 420}, {333, 666}, {800, 600}};
    std::string burst = "true";
    for (const glm::ivec2& size : sizes) {
        burst += " && wmctrl -r '" + title() + "' -e 0,0,0," + std::to_string(size.x) + "," + std::to_string(size.y);
    }
    std::vector<ResizeSeen> seen;
    window.setResizeCallback([&](Window* w, int width, int height) {
        seen.push_back({sizeText({width, height}), sizeText(w->getWidth(), w->getHeight()),
                        sizeText(w->getFramebufferWidth(), w->getFramebufferHeight())});
    });
    Script script({
        managed(),
        {"resized six times", burst, [&] { return !seen.empty() && seen.back().argument == sizeText(sizes.back()); }},
    });
    EXPECT_EQ(runScript(script), 0) << script.failure();
    // Openbox passes each request on; a server may merge some, but not all of them.
    EXPECT_GE(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].window, seen[i].argument) << "callback " << i;
        EXPECT_EQ(seen[i].framebuffer, seen[i].argument) << "callback " << i;
    }
    EXPECT_EQ(sizeText(window.getWidth(), window.getHeight()), sizeText(sizes.back()));
}

}  // namespace
