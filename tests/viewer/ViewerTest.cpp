/*
 * Checks the sample viewer's pure helpers without a window: the frame-rate caption, UTF-8 to
 * UTF-16 conversion, the cube's start-up tilt and its time-based spin, and command-line parsing.
 * Table cases run through parameterised suites, and their PrintTo overloads and name generators
 * show each case by its name instead of its bytes. The spin tests compose many per-frame steps and
 * compare the result with a single rotation within a tolerance. Local helpers report the first
 * element that differs.
 */
#include "sample/Viewer.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace quillbeck::viewer;

struct FrameRateCase {
    const char* name;
    double delta;
    const char* text;
};

// Lets googletest print a failing parameter as its name rather than as raw bytes.
void PrintTo(const FrameRateCase& c, std::ostream* os) { *os << c.name; }

const FrameRateCase frameRateCases[] = {
    {"FiftyHertz", 0.02, "Framerate: 50.00(20.00 ms)"},
    {"SixteenMilliseconds", 0.016, "Framerate: 62.50(16.00 ms)"},
    {"SixtyHertz", 1.0 / 60.0, "Framerate: 60.00(16.67 ms)"},
    {"OneSecond", 1.0, "Framerate: 1.00(1000.00 ms)"},
};

class FrameRateTextTest : public ::testing::TestWithParam<FrameRateCase> {};

TEST_P(FrameRateTextTest, ShowsRateAndFrameTimeWithTwoDecimals) {
    EXPECT_EQ(frameRateText(GetParam().delta), GetParam().text);
}

// Test names come from the case names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Deltas, FrameRateTextTest, ::testing::ValuesIn(frameRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToUtf16Test, ConvertsMultibyteAndSupplementaryCharacters) {
    EXPECT_EQ(toUtf16("Framerate: 50.00(20.00 ms)"), u"Framerate: 50.00(20.00 ms)");
    // Hangul takes three UTF-8 bytes and one UTF-16 unit; U+1F600 four bytes and a pair.
    EXPECT_EQ(toUtf16("\xEA\xB0\x80 \xF0\x9F\x98\x80"), u"\uAC00 \xD83D\xDE00");
    // An empty input gives an empty result rather than failing.
    EXPECT_EQ(toUtf16(""), u"");
}

::testing::AssertionResult matricesNear(const glm::mat4& actual, const glm::mat4& expected,
                                        float tolerance) {
    // glm indexes matrices column first, so the message names elements as [column][row].
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (std::abs(actual[column][row] - expected[column][row]) > tolerance)
                return ::testing::AssertionFailure()
                       << "element [" << column << "][" << row << "] is " << actual[column][row]
                       << ", expected " << expected[column][row];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult vectorsNear(glm::vec3 actual, glm::vec3 expected, float tolerance) {
    // Compares the length of the difference, so the tolerance bounds the whole error, not each
    // component on its own.
    if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << "), expected (" << expected.x << ", " << expected.y
                                         << ", " << expected.z << ")";
}

TEST(SpinTest, InitialTiltIsFortyFiveDegreesAboutTheXYDiagonal) {
    const glm::mat4 tilt = initialCubeTilt();
    const glm::vec3 axis = glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f));
    // A w of 0 makes the vector a direction, so any translation in the tilt is ignored. The
    // rotation axis must come back unchanged.
    EXPECT_TRUE(vectorsNear(glm::vec3(tilt * glm::vec4(axis, 0.0f)), axis, 1e-6f));
    // z turns by 45 degrees towards axis x z = (1, -1, 0) / sqrt(2).
    const float half = std::sqrt(0.5f);
    EXPECT_TRUE(vectorsNear(glm::vec3(tilt * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)),
                            {0.5f, -0.5f, half}, 1e-6f));
}

TEST(SpinTest, TenDegreesPerSecondInRadians) {
    EXPECT_FLOAT_EQ(spinAngle(1.0), glm::radians(10.0f));
    EXPECT_FLOAT_EQ(spinAngle(0.5), glm::radians(5.0f));
    // A zero step must give exactly zero, with no rounding residue.
    EXPECT_EQ(spinAngle(0.0), 0.0f);
}

// Every sequence adds up to nine seconds: 450 x 0.02, 540 x 1/60, or 225 pairs of 0.01 + 0.03. At
// ten degrees a second that is 90 degrees. glm::rotate multiplies on the right, so the expected
// matrix turns about the tilted cube's own y axis. The 1e-4 tolerance absorbs the float error
// gathered over hundreds of steps.
TEST(SpinTest, NineSecondsOfFramesTurnTheCubeNinetyDegreesAboutItsOwnYAxis) {
    struct Case {
        const char* name;
        std::vector<double> deltas;
    };
    std::vector<double> uneven;  // 0.01 s and 0.03 s in turn, as a jittery loop delivers them
    for (int frame = 0; frame < 450; ++frame) uneven.push_back(frame % 2 == 0 ? 0.01 : 0.03);
    const Case cases[] = {{"50 Hz", std::vector<double>(450, 0.02)},
                          {"60 Hz", std::vector<double>(540, 1.0 / 60.0)},
                          {"Uneven", uneven}};
    const glm::mat4 expected =
        glm::rotate(initialCubeTilt(), glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glm::mat4 model = initialCubeTilt();
        // The steps compose: each call's result is the next call's input.
        for (double delta : c.deltas) model = spin(model, delta);
        EXPECT_TRUE(matricesNear(model, expected, 1e-4f));
    }
}

// One command line with the options, notes and error that parseArguments should return. The option
// fields are checked only when error is empty.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool headless;
    int frames;
    std::string screenshot;
    std::vector<std::string> notes;
    std::string error;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

// Every missing-value message and every note about an ignored argument ends with this usage text
// in parentheses.
const std::string takes = "the viewer takes --headless, --frames N and --screenshot PATH";

// Options are accepted in any order. Unknown arguments only add a note and do not stop parsing.
// --frames needs a whole number from 1 to 1000000000: zero, a sign, trailing letters and a
// too-large value all give the same message quoting the text. A headless run without --frames gets
// headlessDefaultFrames, while a windowed run keeps 0.
const ArgumentsCase argumentsCases[] = {
    {"None", {}, false, 0, "", {}, ""},
    // Nobody can close a headless viewer, so it stops by itself.
    {"HeadlessAlone", {"--headless"}, true, headlessDefaultFrames, "", {}, ""},
    {"Everything", {"--screenshot", "out.png", "--frames", "3", "--headless"}, true, 3, "out.png", {}, ""},
    {"CountedWindow", {"--frames", "1000000000"}, false, 1000000000, "", {}, ""},
    {"WindowScreenshot", {"--screenshot", "-"}, false, 0, "-", {}, ""},
    {"OthersIgnored",
     {"model.glb", "--headless", "--fast"},
     true,
     headlessDefaultFrames,
     "",
     {"Ignoring argument \"model.glb\" (" + takes + ")", "Ignoring argument \"--fast\" (" + takes + ")"},
     ""},
    {"FramesWithoutValue", {"--headless", "--frames"}, true, 0, "", {}, "--frames needs a value (" + takes + ")"},
    {"ScreenshotWithoutValue", {"--screenshot"}, false, 0, "", {}, "--screenshot needs a value (" + takes + ")"},
    {"ZeroFrames", {"--frames", "0"}, false, 0, "", {}, "--frames needs a whole number from 1 to 1000000000, not \"0\""},
    {"NegativeFrames", {"--frames", "-3"}, false, 0, "", {}, "--frames needs a whole number from 1 to 1000000000, not \"-3\""},
    {"FramesNotANumber", {"--frames", "12x"}, false, 0, "", {}, "--frames needs a whole number from 1 to 1000000000, not \"12x\""},
    {"TooManyFrames",
     {"--frames", "99999999999999999999"},
     false,
     0,
     "",
     {},
     "--frames needs a whole number from 1 to 1000000000, not \"99999999999999999999\""},
    {"EmptyScreenshot", {"--screenshot", ""}, false, 0, "", {}, "--screenshot needs a file name, not an empty one"},
};

class ArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentsTest, OptionsNotesAndErrors) {
    const ArgumentsCase& c = GetParam();
    const ParsedArguments parsed = parseArguments(c.arguments);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.notes, c.notes);
    // After an error, only the error and the notes are compared, not the options.
    if (!c.error.empty()) return;
    EXPECT_EQ(parsed.options.headless, c.headless);
    EXPECT_EQ(parsed.options.frames, c.frames);
    EXPECT_EQ(parsed.options.screenshot, c.screenshot);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentsTest, ::testing::ValuesIn(argumentsCases),
                         [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

}  // namespace
