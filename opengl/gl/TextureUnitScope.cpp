/*
 * Saves the active unit and unit 0's 2D texture, and on destruction rebinds that texture on unit 0
 * before making the saved unit active again.
 */
#include "opengl/gl/TextureUnitScope.h"

namespace nuv::talmo::opengl::gl {

TextureUnitScope::TextureUnitScope() {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
}

TextureUnitScope::~TextureUnitScope() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(unit));
}

}  // namespace nuv::talmo::opengl::gl
