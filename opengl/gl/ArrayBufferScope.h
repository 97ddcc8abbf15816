#pragma once

#include <GL/glew.h>

namespace nuv::talmo::opengl::gl {

// Restores the caller's GL_ARRAY_BUFFER binding at the end of a block that binds ours.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class ArrayBufferScope {
public:
    ArrayBufferScope() { glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &caller); }
    ~ArrayBufferScope() { glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(caller)); }
    ArrayBufferScope(const ArrayBufferScope&) = delete;
    ArrayBufferScope& operator=(const ArrayBufferScope&) = delete;

private:
    GLint caller = 0;
};

}  // namespace nuv::talmo::opengl::gl
