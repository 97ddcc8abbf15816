#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

namespace nuv::talmo::opengl::gl {

// Lets a pass set the scissor test and box as it needs and puts back, at the end of the
// scope, what the caller had: the test's enable state and, if the pass changed it, the
// box. GL calls are made only for actual changes; the caller's box is read only when
// needed.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class ScissorScope {
public:
    ScissorScope();
    ~ScissorScope();
    ScissorScope(const ScissorScope&) = delete;
    ScissorScope& operator=(const ScissorScope&) = delete;

    bool callerEnabled() const { return callerTest; }
    // The caller's box: x, y, width, height in window coordinates.
    glm::ivec4 callerBox();
    // Enables the test with `box` (x, y, width, height).
    void limitTo(glm::ivec4 box);
    // The same with `box` cut to the caller's box when the caller's test is on, so that the
    // pass draws nowhere the caller's scissor would not let it.
    void limitWithinCaller(glm::ivec4 box);
    void disable();

private:
    bool callerTest;
    bool test;
    bool boxRead = false;
    bool boxChanged = false;
    glm::ivec4 savedBox{0};
};

}  // namespace nuv::talmo::opengl::gl
