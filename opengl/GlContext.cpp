#include "opengl/GlContext.h"

#include "opengl/Messages.h"
#include <stdexcept>

namespace nuv::talmo::opengl {

GLFWwindow* GlContext::current() {
    // Before glfwInit GLFW answers null and records GLFW_NOT_INITIALIZED, which is the truth:
    // no context can be current then. Drop that error so a later glfwGetError is not misled.
    GLFWwindow* context = glfwGetCurrentContext();
    if (context == nullptr) glfwGetError(nullptr);
    return context;
}

GLFWwindow* GlContext::require(const char* operation) {
    GLFWwindow* context = current();
    // GLEW's pointers stay null until glewInit: a call through them would jump to address 0.
    if (context == nullptr || glCreateProgram == nullptr) {
        MessageLine line;
        line << operation << ": no OpenGL context is current (create a Window first)";
        throw std::runtime_error(line.report());
    }
    return context;
}

bool GlContext::isCurrent(GLFWwindow* owner, const char* what) {
    if (owner == nullptr) return false;
    if (owner == current()) return true;
    MessageLine() << what << " left alone: the OpenGL context it was made in is not current";
    return false;
}

}  // namespace nuv::talmo::opengl
