// Window: the key and mouse-button state its handlers keep.

#include "opengl/Window.h"

#include <cstddef>

namespace nuv::talmo::opengl {

namespace {

// GLFW_REPEAT keeps a key down; only a release lets it go. Codes outside the table
// (GLFW_KEY_UNKNOWN is -1) are not recorded.
template <std::size_t N>
void record(std::array<bool, N>& down, int code, int action) {
    if (code < 0 || static_cast<std::size_t>(code) >= N) return;
    if (action == GLFW_PRESS || action == GLFW_REPEAT) down[static_cast<std::size_t>(code)] = true;
    if (action == GLFW_RELEASE) down[static_cast<std::size_t>(code)] = false;
}

template <std::size_t N>
bool isDown(const std::array<bool, N>& down, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < N && down[static_cast<std::size_t>(code)];
}

}  // namespace

void Window::recordKey(int key, int action) { record(keysDown, key, action); }
void Window::recordMouseButton(int button, int action) { record(buttonsDown, button, action); }

bool Window::isKeyDown(int glfwKey) const { return isDown(keysDown, glfwKey); }
bool Window::isMouseButtonDown(int button) const { return isDown(buttonsDown, button); }

}  // namespace nuv::talmo::opengl
