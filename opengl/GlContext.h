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
// A context is a Window's: a window's GLX context through GLFW, or a headless window's EGL
// context (Window::createHeadless). Its identity (Id) is the GLFWwindow of a window and the
// EGLContext of a headless window.
//
// Threading: contexts are current per thread; these answer for the calling thread.
class GlContext {
public:
    using Id = const void*;

    // The context current on this thread, or null when there is none, also before GLFW is
    // initialised. EGL contexts other than headless Windows' are not this library's: null.
    static Id current();

    // The current context, for an operation about to make GL calls. Without one, or when
    // the GL entry points were never loaded (no Window::create yet), writes
    // "<operation>: no OpenGL context is current (create a Window first)" and throws
    // std::runtime_error with that line.
    static Id require(const char* operation);

    // Whether names made in `owner` may be deleted now. When `owner` is not null and is not
    // the current context, writes "<what> left alone: the OpenGL context it was made in is
    // not current" and returns false. A null owner made no names: false, and nothing written.
    static bool isCurrent(Id owner, const char* what);

    // Makes `context` (a live Window's) current on this thread; null leaves none current.
    // libglvnd refuses to make a GLX context current while an EGL context is, and the other
    // way round (for GLX as an X error that ends the process), so the current context of the
    // other kind is released first. Call this, not glfwMakeContextCurrent, where headless
    // windows may be about. False when the driver refuses.
    static bool makeCurrent(Id context);
};

}  // namespace nuv::talmo::opengl
