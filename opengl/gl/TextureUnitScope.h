#pragma once

#include <GL/glew.h>

namespace nuv::talmo::opengl::gl {

// Lets a pass bind its texture to unit 0 and puts back, at the end of the scope, the
// caller's active texture unit and the 2D texture the caller had bound to unit 0.
//
// Threading: the thread whose GL context is current, for the life of the scope.
class TextureUnitScope {
public:
    TextureUnitScope();
    ~TextureUnitScope();
    TextureUnitScope(const TextureUnitScope&) = delete;
    TextureUnitScope& operator=(const TextureUnitScope&) = delete;

private:
    GLint unit = GL_TEXTURE0;
    GLint texture = 0;
};

}  // namespace nuv::talmo::opengl::gl
