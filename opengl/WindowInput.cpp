// Window: the input state its handlers keep, the input events of each frame's poll, and the
// pairing of GLFW's two size events.

#include "opengl/Window.h"

#include <cstddef>

namespace nuv::talmo::opengl {

namespace {

// Codes outside the tables (GLFW_KEY_UNKNOWN is -1) are not recorded.
template <std::size_t N>
bool inTable(int code) {
    return code >= 0 && static_cast<std::size_t>(code) < N;
}

// GLFW_REPEAT keeps a key down; only a release lets it go.
template <std::size_t N>
void record(std::array<bool, N>& down, int code, int action) {
    if (!inTable<N>(code)) return;
    if (action == GLFW_PRESS || action == GLFW_REPEAT) down[static_cast<std::size_t>(code)] = true;
    if (action == GLFW_RELEASE) down[static_cast<std::size_t>(code)] = false;
}

// A repeat is no transition, so it is no press.
template <std::size_t N>
void recordTransition(std::bitset<N>& pressed, std::bitset<N>& released, int code, int action) {
    if (!inTable<N>(code)) return;
    if (action == GLFW_PRESS) pressed.set(static_cast<std::size_t>(code));
    if (action == GLFW_RELEASE) released.set(static_cast<std::size_t>(code));
}

template <std::size_t N>
bool isDown(const std::array<bool, N>& down, int code) {
    return inTable<N>(code) && down[static_cast<std::size_t>(code)];
}

template <std::size_t N>
bool isSet(const std::bitset<N>& events, int code) {
    return inTable<N>(code) && events.test(static_cast<std::size_t>(code));
}

// Surrogates are halves of UTF-16 pairs, not characters, and UTF-8 ends at U+10FFFF.
bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void appendUtf8(std::string& out, char32_t c) {
    if (!isScalarValue(c)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Framebuffer pixels per window unit along one side; 1 while the side is 0.
float pixelsPerUnit(std::uint32_t pixels, std::uint32_t units) {
    return units == 0 ? 1.0f : static_cast<float>(pixels) / static_cast<float>(units);
}

}  // namespace

void Window::recordKey(int key, int action) {
    record(keysDown, key, action);
    recordTransition(polled.keysPressed, polled.keysReleased, key, action);
}

void Window::recordMouseButton(int button, int action) {
    record(buttonsDown, button, action);
    recordTransition(polled.buttonsPressed, polled.buttonsReleased, button, action);
}

void Window::recordScroll(double xoffset, double yoffset) { polled.scroll += glm::dvec2(xoffset, yoffset); }

void Window::onChar(char32_t codepoint) {
    appendUtf8(polled.text, codepoint);
    if (charCallback) invoke(charCallback, codepoint);
}

void Window::setCharCallback(CharCallback callback) {
    markReplaced(&charCallback);
    charCallback = std::move(callback);
}

bool Window::isKeyDown(int glfwKey) const { return isDown(keysDown, glfwKey); }
bool Window::isMouseButtonDown(int button) const { return isDown(buttonsDown, button); }

bool Window::wasKeyPressed(int glfwKey) const { return isSet(polled.keysPressed, glfwKey); }
bool Window::wasKeyReleased(int glfwKey) const { return isSet(polled.keysReleased, glfwKey); }
bool Window::wasMouseButtonPressed(int button) const { return isSet(polled.buttonsPressed, button); }
bool Window::wasMouseButtonReleased(int button) const { return isSet(polled.buttonsReleased, button); }

glm::vec2 Window::cursorPixelPosition() const {
    const glm::vec2 scale{pixelsPerUnit(framebufferWidth, width), pixelsPerUnit(framebufferHeight, height)};
    return glm::vec2(cursor) * scale;
}

void Window::beginEventPoll() {
    polled.keysPressed.reset();
    polled.keysReleased.reset();
    polled.buttonsPressed.reset();
    polled.buttonsReleased.reset();
    polled.scroll = glm::dvec2(0.0);
    polled.text.clear();  // keeps its capacity
}

void Window::endEventPoll() { applyPendingFramebufferSize(); }

void Window::framebufferSizeEvent(int width, int height) {
    // The earlier size goes on last: its resize callback may delete this Window.
    const std::optional<glm::ivec2> earlier = pendingFramebufferSize;
    pendingFramebufferSize = glm::ivec2(width, height);
    if (earlier) onFramebufferSize(earlier->x, earlier->y);
}

void Window::windowSizeEvent(int width, int height) {
    onWindowSize(width, height);
    applyPendingFramebufferSize();
}

void Window::applyPendingFramebufferSize() {
    if (!pendingFramebufferSize) return;
    const glm::ivec2 size = *pendingFramebufferSize;
    pendingFramebufferSize.reset();
    onFramebufferSize(size.x, size.y);
}

}  // namespace nuv::talmo::opengl
