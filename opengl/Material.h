#pragma once

#include "opengl/Texture.h"

#include <glm/glm.hpp>

#include <memory>

namespace nuv::talmo::opengl {

// How one mesh of a model is coloured: base colour = baseColorFactor x texel of
// baseColorTexture (when there is one) x vertex colour. Textures are shared between the
// materials of a model that name the same image.
struct Material {
    glm::vec4 baseColorFactor{1.0f};
    std::shared_ptr<Texture> baseColorTexture;
};

}  // namespace nuv::talmo::opengl
