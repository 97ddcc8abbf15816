#pragma once

#include <memory>
#include <string>

namespace nuv::talmo::opengl {

// An OpenGL 4.3 core context with no window system, made through EGL, and its default
// framebuffer: an offscreen pbuffer of a fixed size with RGBA8 colour and a 24-bit depth
// buffer, not multisampled. The display is Mesa's surfaceless platform when EGL offers it,
// otherwise the first EGL device that gives such a context. The EGL display stays
// initialised for the rest of the process once one was found, as GLFW stays initialised.
//
// The EGL handles are kept as void* here, so that this header pulls in no EGL (or X11)
// header.
//
// Threading: the main thread, as Window.
class HeadlessContext {
public:
    // The context and its framebuffer, or null with `reason` saying why not.
    static std::unique_ptr<HeadlessContext> create(int width, int height, std::string& reason);
    // Releases the context first when it is current on this thread.
    ~HeadlessContext();

    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // The EGLContext, which is also the context's identity for GlContext.
    const void* id() const { return context; }
    // Makes the context and its framebuffer current on this thread; false when EGL refuses.
    // Another EGL context current before is simply replaced; a GLX context must be released
    // first (GlContext::makeCurrent does), since libglvnd refuses to switch between the two.
    bool makeCurrent() const;

    // The headless context current on this thread, or null when none of ours is.
    static const void* current();
    // The live headless context with this identity, or null.
    static const HeadlessContext* find(const void* id);
    // Leaves no EGL context current on this thread.
    static void releaseCurrent();

private:
    HeadlessContext() = default;

    void* display = nullptr;
    void* context = nullptr;
    void* surface = nullptr;
};

}  // namespace nuv::talmo::opengl
