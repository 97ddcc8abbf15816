#include "opengl/gl/ScissorScope.h"

namespace nuv::talmo::opengl::gl {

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
    callerBox();
    glScissor(box.x, box.y, box.z, box.w);
    boxChanged = true;
    if (!test) glEnable(GL_SCISSOR_TEST);
    test = true;
}

void ScissorScope::disable() {
    if (test) glDisable(GL_SCISSOR_TEST);
    test = false;
}

}  // namespace nuv::talmo::opengl::gl
