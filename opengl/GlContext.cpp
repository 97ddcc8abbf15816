#include "opengl/GlContext.h"

#include "opengl/Messages.h"
#include "opengl/headless/HeadlessContext.h"

#include <stdexcept>

namespace nuv::talmo::opengl {

namespace {

GLFWwindow* currentWindow() {
    // Before glfwInit GLFW answers null and records GLFW_NOT_INITIALIZED, which is the truth:
    // no context can be current then. Drop that error so a later glfwGetError is not misled.
    GLFWwindow* context = glfwGetCurrentContext();
    if (context == nullptr) glfwGetError(nullptr);
    return context;
}

}  // namespace

GlContext::Id GlContext::current() {
    // libglvnd keeps at most one of the two kinds current on a thread.
    if (Id headless = HeadlessContext::current()) return headless;
    return currentWindow();
}

GlContext::Id GlContext::require(const char* operation) {
    Id context = current();
    // GLEW's pointers stay null until glewInit: a call through them would jump to address 0.
    if (context == nullptr || glCreateProgram == nullptr) {
        MessageLine line;
        line << operation << ": no OpenGL context is current (create a Window first)";
        throw std::runtime_error(line.report());
    }
    return context;
}

bool GlContext::isCurrent(Id owner, const char* what) {
    if (owner == nullptr) return false;
    if (owner == current()) return true;
    MessageLine() << what << " left alone: the OpenGL context it was made in is not current";
    return false;
}

bool GlContext::makeCurrent(Id context) {
    const Id previous = current();
    if (context != nullptr && context == previous) return true;
    const HeadlessContext* headless = HeadlessContext::find(context);
    if (HeadlessContext::find(previous) != nullptr) {
        // An EGL context gives way to a window's, or to nothing; another EGL context simply
        // replaces it.
        if (headless == nullptr) HeadlessContext::releaseCurrent();
    } else if (previous != nullptr && headless != nullptr) {
        glfwMakeContextCurrent(nullptr);
    }
    if (headless != nullptr) return headless->makeCurrent();
    if (context != nullptr || currentWindow() != nullptr) {
        glfwMakeContextCurrent(static_cast<GLFWwindow*>(const_cast<void*>(context)));
    }
    return true;
}

}  // namespace nuv::talmo::opengl
