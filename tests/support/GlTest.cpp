/*
 * Implements the GL test fixture and its helpers. SetUp makes the window, drains any glGetError
 * flags left over and only then installs the debug callback, so that errors collected afterwards
 * come from the test. TearDown reports those errors and detaches the callback. GlErrorSink
 * collects debug messages into its vector and, on take(), also polls glGetError before handing
 * everything over. The free functions read pixels and the viewport back, compare colours with a
 * tolerance, and capture thrown messages and standard error.
 */
#include "tests/support/GlTest.h"

#include <sstream>
#include <stdexcept>

namespace quillbeck::test {

namespace {

void GLAPIENTRY onDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                               const void* userParam) {
    // Only errors and high-severity messages are kept; lower-severity reports of other types pass
    // silently.
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
    // userParam is the address of GlErrorSink::messages given at install(), so the sink has to
    // outlive the callback; TearDown detaches it.
    auto* messages = static_cast<std::vector<std::string>*>(const_cast<void*>(userParam));
    messages->push_back(message);
}

}  // namespace

void GlErrorSink::install() {
    glEnable(GL_DEBUG_OUTPUT);
    // With synchronous output the callback runs inside the failing GL call on this thread, so
    // messages fills in call order and without a lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebugMessage, &messages);
}

std::vector<std::string> GlErrorSink::take() {
    // glGetError returns one flag per call and clears it, so the loop repeats until GL_NO_ERROR to
    // drain every pending flag.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        std::ostringstream line;
        line << "glGetError: 0x" << std::hex << error;
        messages.push_back(line.str());
    }
    std::vector<std::string> taken;
    // The swap leaves messages empty, so the next take() reports only newer errors.
    taken.swap(messages);
    return taken;
}

namespace {

bool headlessWindows = false;

}  // namespace

bool headlessByDefault() { return headlessWindows; }
void makeHeadlessTheDefault() { headlessWindows = true; }

int createWindow(nuv::talmo::opengl::Window& window, const WindowOptions& options) {
    if (options.headless) return window.createHeadless(options.width, options.height);
    return window.create(options.width, options.height, "Quillbeck test", options.resizable, options.samples,
                         options.vsync);
}

void GlTest::SetUp() {
    ASSERT_EQ(createWindow(window, windowOptions()), 0);
    // glewInit may leave an error from probing the core context; it is not ours.
    while (glGetError() != GL_NO_ERROR) {
    }
    glErrors.install();
}

void GlTest::TearDown() {
    expectNoGlError();
    // Once the callback is detached, GL no longer writes into the messages of a fixture that is
    // being destroyed.
    glDebugMessageCallback(nullptr, nullptr);
}

void GlTest::expectNoGlError() {
    const std::vector<std::string> errors = glErrors.take();
    for (const std::string& error : errors) ADD_FAILURE() << "GL error: " << error;
}

void GlTest::clearGlErrors() {
    glErrors.take();
}

glm::u8vec4 readPixel(int x, int y) {
    glm::u8vec4 pixel{0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

glm::u8vec4 readPixelFromTop(int x, int y, int height) {
    // Flips top-down rows to GL's bottom-up ones: in a 720-tall viewport, y 0 from the top becomes
    // row 719.
    return readPixel(x, height - 1 - y);
}

std::vector<glm::u8vec4> readPixels(int x, int y, int width, int height) {
    std::vector<glm::u8vec4> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Alignment 1 packs rows tightly, matching the vector's width * height elements.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<GLint, 4> currentViewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

::testing::AssertionResult colorNear(glm::u8vec4 actual, glm::vec4 expected, int tolerance) {
    for (int channel = 0; channel < 4; ++channel) {
        // Rounds the expected float to the nearest byte: 0.75 * 255 + 0.5 = 191.75, truncated to
        // 191.
        const int want = static_cast<int>(expected[channel] * 255.0f + 0.5f);
        if (std::abs(static_cast<int>(actual[channel]) - want) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                   << int(actual.a) << ") is not within " << tolerance << " of (" << expected.r * 255.0f << ", "
                   << expected.g * 255.0f << ", " << expected.b * 255.0f << ", " << expected.a * 255.0f << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Exceptions of other types are not caught and reach the test.
    return "";
}

StderrCapture::StderrCapture() {
    ::testing::internal::CaptureStderr();
}

StderrCapture::~StderrCapture() {
    // If text() was never called the capture is still running; ending it here lets the next
    // CaptureStderr start.
    if (capturing) ::testing::internal::GetCapturedStderr();
}

std::string StderrCapture::text() {
    capturing = false;
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace quillbeck::test
