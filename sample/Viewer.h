#pragma once

#include <glm/glm.hpp>

#include <string>
#include <string_view>
#include <vector>

// The parts of the viewer that a user can reason about without a window: what the overlay
// says about a frame, and how far the cube turns in one.
namespace quillbeck::viewer {

// The cube turns this fast about its own y axis.
constexpr double spinDegreesPerSecond = 10.0;

// Where the frame-rate text goes: the pen in overlay pixels from the top-left corner, the
// pixel size and an opaque red.
inline const glm::vec2 frameRatePen{24.0f, 24.0f};
constexpr unsigned frameRatePixelSize = 24;
inline const glm::vec4 frameRateColor{1.0f, 0.0f, 0.0f, 1.0f};

// "Framerate: <1/delta>(<delta in ms> ms)", both with two decimals; delta in seconds.
std::string frameRateText(double delta);

// UTF-8 to UTF-16, as the text overlay takes it.
std::u16string toUtf16(std::string_view utf8);

// The cube's orientation before the first frame: 45 degrees about normalize(1, 1, 0).
glm::mat4 initialCubeTilt();

// Angle in radians the cube turns in `delta` seconds.
float spinAngle(double delta);

// `model` turned by spinAngle(delta) about its own (local) y axis.
glm::mat4 spin(const glm::mat4& model, double delta);

// What the command line asks for:
//   --headless         draw offscreen, with no window and no display
//   --frames N         stop after N frames (N >= 1) with exit code 0
//   --screenshot PATH  save the last frame as a PNG at PATH
// Without --frames a window runs until it is closed, and a headless viewer, which nobody
// can close, runs headlessDefaultFrames frames. Any other argument is ignored, with one
// line saying so.
struct Options {
    bool headless = false;
    int frames = 0;  // 0: until the window is closed
    std::string screenshot;
};

constexpr int headlessDefaultFrames = 60;

struct ParsedArguments {
    Options options;
    // "Ignoring argument "<argument>" (...)" for each argument that is not an option.
    std::vector<std::string> notes;
    // Why the command line cannot be followed (a missing or bad value); empty when it can.
    std::string error;
};

// The arguments after the program name.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

}  // namespace quillbeck::viewer
