#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace nuv::talmo::opengl {

// Which OpenGL context is current, for the classes that own GL objects.
//
// GL object names belong to the context they were made in: the same number in another
// context names another object. So an owner records GlContext::current() when it makes its
// first name and, in its destructor, deletes its names only when that context is current
// again (GlContext::isCurrent); otherwise it leaves them alone, because deleting would hit
// another window's objects, or call into no context at all.
//
// Threading: contexts are current per thread; these answer for the calling thread.
class GlContext {
public:
    // The context current on this thread (the GLFWwindow that owns it), or null when there
    // is none, also before GLFW is initialised.
    static GLFWwindow* current();

    // The current context, for an operation about to make GL calls. Without one, or when
    // the GL entry points were never loaded (no Window::create yet), writes
    // "<operation>: no OpenGL context is current (create a Window first)" and throws
    // std::runtime_error with that line.
    static GLFWwindow* require(const char* operation);

    // Whether names made in `owner` may be deleted now. When `owner` is not null and is not
    // the current context, writes "<what> left alone: the OpenGL context it was made in is
    // not current" and returns false. A null owner made no names: false, and nothing written.
    static bool isCurrent(GLFWwindow* owner, const char* what);
};

}  // namespace nuv::talmo::opengl
