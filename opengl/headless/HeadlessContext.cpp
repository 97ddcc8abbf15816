/*
 * Finds, once per process, an EGL display able to give a desktop OpenGL 4.3 core context without a
 * window, then makes contexts on it, each with its own pbuffer surface. The display search tries
 * Mesa's surfaceless platform first, then each EGL device, and gathers every failure into one
 * reason string. Each context made is listed in liveContexts until it is destroyed, and current()
 * and find() answer only for contexts in that list.
 */
#include "opengl/headless/HeadlessContext.h"

// The X11 types of EGL's platform header are not needed here and would leak macros such as
// None and Status into the rest of a unity batch.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace nuv::talmo::opengl {

namespace {

// Gives names for the common EGL errors; any other code is written in hex after "EGL error 0x".
std::string eglErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        default: break;
    }
    std::ostringstream name;
    name << "EGL error 0x" << std::hex << error;
    return name.str();
}

// eglGetError returns the calling thread's last error and resets it, so this must be called right
// after the failing EGL call.
std::string lastEglError() { return eglErrorName(eglGetError()); }

// Matches whole names in a space-separated list: searching for EGL_KHR_a in "EGL_KHR_ab EGL_KHR_a"
// rejects the hit at 0, which is followed by b, and accepts the next one. A null list contains
// nothing.
bool hasExtension(const char* extensions, const char* name) {
    if (extensions == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// A display that gives the context this library needs, and the config it is made with.
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLint largestWidth = 0;
    EGLint largestHeight = 0;
};

// OpenGL 4.3 core, forward compatible, as Window::create asks GLFW for.
const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION_KHR,
                                    4,
                                    EGL_CONTEXT_MINOR_VERSION_KHR,
                                    3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR,
                                    EGL_CONTEXT_FLAGS_KHR,
                                    EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE_BIT_KHR,
                                    EGL_NONE};

// Initialises `display` and finds an RGBA8 + depth pbuffer config for desktop OpenGL, and
// checks that a 4.3 core context can be made; the reason when not.
std::string prepare(EGLDisplay display, Display& result) {
    // Returns the empty string only on success and writes `result` only then, so a failed try
    // leaves the caller's Display untouched.
    if (display == EGL_NO_DISPLAY) return "no display (" + lastEglError() + ")";
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) return "eglInitialize failed (" + lastEglError() + ")";
    if (!eglBindAPI(EGL_OPENGL_API)) return "no desktop OpenGL (" + lastEglError() + ")";
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                       EGL_DEPTH_SIZE,   24,              EGL_SAMPLES,         0,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only the first matching config is taken; a count of 0 means none matched.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
        return "no RGBA8 pbuffer config with a depth buffer";
    }
    // Making a context and dropping it at once proves the config can give 4.3 core before this
    // display is chosen.
    EGLContext probe = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (probe == EGL_NO_CONTEXT) return "no OpenGL 4.3 core context (" + lastEglError() + ")";
    eglDestroyContext(display, probe);
    result.display = display;
    result.config = config;
    // These are the pbuffer size limits that create() checks requests against.
    eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_WIDTH, &result.largestWidth);
    eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_HEIGHT, &result.largestHeight);
    return {};
}

// Mesa's surfaceless platform first, then every EGL device in turn. Each failure adds
// "<platform>: <reason>" to `reasons`.
Display findDisplay(std::vector<std::string>& reasons) {
    Display found;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Both platform searches below need eglGetPlatformDisplayEXT, so without it no display is
    // tried.
    if (getPlatformDisplay == nullptr || !hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        reasons.push_back("EGL has no platform displays (EGL_EXT_platform_base)");
        return found;
    }
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        const std::string reason =
            prepare(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), found);
        // found is set only by a successful prepare(), so every return after failures gives
        // EGL_NO_DISPLAY.
        if (reason.empty()) return found;
        reasons.push_back("surfaceless platform: " + reason);
    } else {
        reasons.push_back("no surfaceless platform (EGL_MESA_platform_surfaceless)");
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (queryDevices == nullptr || !hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        reasons.push_back("no device platform (EGL_EXT_platform_device)");
        return found;
    }
    // At most 16 devices are asked for, and they are tried in the order EGL lists them.
    EGLDeviceEXT devices[16];
    EGLint deviceCount = 0;
    if (!queryDevices(16, devices, &deviceCount) || deviceCount == 0) {
        reasons.push_back("no EGL device");
        return found;
    }
    for (EGLint i = 0; i < deviceCount; ++i) {
        const std::string reason = prepare(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr), found);
        if (reason.empty()) return found;
        reasons.push_back("device " + std::to_string(i) + ": " + reason);
    }
    return found;
}

// Found once per process; a failed search is tried again next time.
const Display* headlessDisplay(std::string& reason) {
    // Only a found display is kept: the static stays EGL_NO_DISPLAY after a failure, so the next
    // call searches again.
    static Display display;
    if (display.display != EGL_NO_DISPLAY) return &display;
    std::vector<std::string> reasons;
    display = findDisplay(reasons);
    if (display.display != EGL_NO_DISPLAY) return &display;
    reason = "no EGL display gives an OpenGL 4.3 core context (";
    // Reasons are joined with "; " inside the parentheses opened above.
    for (std::size_t i = 0; i < reasons.size(); ++i) reason += (i == 0 ? "" : "; ") + reasons[i];
    reason += ")";
    return nullptr;
}

// The live headless contexts, for finding one by its identity.
std::vector<const HeadlessContext*> liveContexts;

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(int width, int height, std::string& reason) {
    const Display* display = headlessDisplay(reason);
    if (display == nullptr) return nullptr;
    // This is checked before any context is made, so a request that is too large costs no EGL
    // object.
    if (width > display->largestWidth || height > display->largestHeight) {
        std::ostringstream line;
        line << width << "x" << height << " is larger than the driver's largest offscreen framebuffer, "
             << display->largestWidth << "x" << display->largestHeight;
        reason = line.str();
        return nullptr;
    }
    // From here on, each failed return deletes `made`, which runs its destructor.
    std::unique_ptr<HeadlessContext> made(new HeadlessContext);
    made->display = display->display;
    made->context = eglCreateContext(display->display, display->config, EGL_NO_CONTEXT, contextAttributes);
    if (made->context == EGL_NO_CONTEXT) {
        reason = "no OpenGL 4.3 core context (" + lastEglError() + ")";
        return nullptr;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    made->surface = eglCreatePbufferSurface(display->display, display->config, surfaceAttributes);
    if (made->surface == EGL_NO_SURFACE) {
        reason = "no offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height) + " (" +
                 lastEglError() + ")";
        return nullptr;
    }
    // A context is listed only once it is complete, so find() never returns one without a surface.
    liveContexts.push_back(made.get());
    return made;
}

HeadlessContext::~HeadlessContext() {
    // The context is unlisted first, so current() stops reporting it before its EGL objects go.
    liveContexts.erase(std::remove(liveContexts.begin(), liveContexts.end(), this), liveContexts.end());
    if (display == nullptr) return;
    // A context that is current is released before its surface and context are destroyed.
    if (context != nullptr && eglGetCurrentContext() == context) releaseCurrent();
    if (surface != nullptr) eglDestroySurface(display, surface);
    if (context != nullptr) eglDestroyContext(display, context);
}

bool HeadlessContext::makeCurrent() const {
    // The pbuffer is both the draw surface and the read surface.
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

const void* HeadlessContext::current() {
    // A program of windows alone makes no EGL call.
    if (liveContexts.empty()) return nullptr;
    // An EGL context that is current but is not one of ours counts as none.
    const EGLContext context = eglGetCurrentContext();
    return find(context) != nullptr ? context : nullptr;
}

const HeadlessContext* HeadlessContext::find(const void* id) {
    if (id == nullptr) return nullptr;
    for (const HeadlessContext* context : liveContexts) {
        if (context->context == id) return context;
    }
    return nullptr;
}

void HeadlessContext::releaseCurrent() {
    // Uses EGL's current display rather than one of ours, so it works whichever display the
    // current context is on; with no display current it does nothing.
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace nuv::talmo::opengl
