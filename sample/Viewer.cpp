/*
 * Holds the viewer's window-free helpers: frame-rate text, UTF-8 to UTF-16 conversion, the cube's
 * starting tilt and per-frame spin, and command-line parsing. parseArguments walks the arguments
 * once. It stops at the first missing or bad value with an error and adds a note for each unknown
 * argument. Only after the loop does it give a headless run its default frame count.
 */
#include "sample/Viewer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cerrno>
#include <codecvt>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace quillbeck::viewer {

std::string frameRateText(double delta) {
    std::ostringstream text;
    // For delta 0.02 s this gives "Framerate: 50.00(20.00 ms)".
    text << std::fixed << std::setprecision(2) << "Framerate: " << 1.0 / delta << "("
         << delta * 1000.0 << " ms)";
    return text.str();
}

std::u16string toUtf16(std::string_view utf8) {
    // std::wstring_convert is deprecated without a standard replacement; it is the one
    // converter the standard library offers, so its deprecation is silenced here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> converter;
    // from_bytes throws std::range_error on input that is not valid UTF-8, since the converter has
    // no error string set.
    return converter.from_bytes(utf8.data(), utf8.data() + utf8.size());
#pragma GCC diagnostic pop
}

glm::mat4 initialCubeTilt() {
    return glm::rotate(glm::mat4(1.0f), glm::radians(45.0f),
                       glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
}

float spinAngle(double delta) {
    // At 10 degrees a second, a 0.016 s frame turns 0.16 degrees, about 0.0028 radians.
    return glm::radians(static_cast<float>(delta * spinDegreesPerSecond));
}

glm::mat4 spin(const glm::mat4& model, double delta) {
    // glm::rotate multiplies on the right, so the turn is about the model's own y axis, not the
    // world's.
    return glm::rotate(model, spinAngle(delta), glm::vec3(0.0f, 1.0f, 0.0f));
}

namespace {

const char* const optionsSummary = "the viewer takes --headless, --frames N and --screenshot PATH";

// A whole decimal number from 1 up to what an int holds, or 0.
int positiveCount(const std::string& text) {
    // Allowing only digits rules out signs, spaces and trailing text, which strtol would accept or
    // stop at.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Overflow sets errno to ERANGE; the upper bound keeps the value inside int, so the cast below
    // cannot wrap.
    if (errno != 0 || value < 1 || value > 1000000000L) return 0;
    return static_cast<int>(value);
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--frames" || argument == "--screenshot";
        // Checking before the branches keeps arguments[++i] in range when a value-taking option
        // comes last.
        if (takesValue && i + 1 == arguments.size()) {
            parsed.error = argument + " needs a value (" + optionsSummary + ")";
            return parsed;
        }
        if (argument == "--headless") {
            parsed.options.headless = true;
        } else if (argument == "--frames") {
            // ++i consumes the value, so the loop does not read it again as an argument.
            const std::string& value = arguments[++i];
            parsed.options.frames = positiveCount(value);
            if (parsed.options.frames == 0) {
                parsed.error = "--frames needs a whole number from 1 to 1000000000, not \"" + value + "\"";
                return parsed;
            }
        } else if (argument == "--screenshot") {
            parsed.options.screenshot = arguments[++i];
            if (parsed.options.screenshot.empty()) {
                parsed.error = "--screenshot needs a file name, not an empty one";
                return parsed;
            }
        } else {
            parsed.notes.push_back("Ignoring argument \"" + argument + "\" (" + optionsSummary + ")");
        }
    }
    // Applied after the loop, so --frames given before or after --headless overrides it;
    // "--headless" alone runs 60 frames.
    if (parsed.options.headless && parsed.options.frames == 0) parsed.options.frames = headlessDefaultFrames;
    return parsed;
}

}  // namespace quillbeck::viewer
