/*
 * Tracks the scissor state this scope has set against the caller's, so that the destructor undoes
 * only what changed.
 */
#include "opengl/gl/ScissorScope.h"

#include <algorithm>

namespace nuv::talmo::opengl::gl {

namespace {

// Boxes are x, y, width, height: (0, 0, 100, 100) and (50, 80, 100, 100) give (50, 80, 50, 20),
// and disjoint boxes give a zero width or height.
glm::ivec4 intersect(glm::ivec4 a, glm::ivec4 b) {
    const int left = std::max(a.x, b.x);
    const int bottom = std::max(a.y, b.y);
    const int right = std::min(a.x + a.z, b.x + b.z);
    const int top = std::min(a.y + a.w, b.y + b.w);
    return {left, bottom, std::max(0, right - left), std::max(0, top - bottom)};
}

}  // namespace

ScissorScope::ScissorScope() : callerTest(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE), test(callerTest) {}

ScissorScope::~ScissorScope() {
    if (boxChanged) glScissor(savedBox.x, savedBox.y, savedBox.z, savedBox.w);
    if (test == callerTest) return;
    if (callerTest) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

glm::ivec4 ScissorScope::callerBox() {
    if (!boxRead) {
        glGetIntegerv(GL_SCISSOR_BOX, &savedBox.x);
        boxRead = true;
    }
    return savedBox;
}

void ScissorScope::limitTo(glm::ivec4 box) {
    // The caller's box is read before it is overwritten, so the destructor can put it back.
    callerBox();
    glScissor(box.x, box.y, box.z, box.w);
    boxChanged = true;
    if (!test) glEnable(GL_SCISSOR_TEST);
    test = true;
}

void ScissorScope::limitWithinCaller(glm::ivec4 box) {
    limitTo(callerTest ? intersect(box, callerBox()) : box);
}

void ScissorScope::disable() {
    if (test) glDisable(GL_SCISSOR_TEST);
    test = false;
}

}  // namespace nuv::talmo::opengl::gl
