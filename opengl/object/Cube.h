#pragma once

#include "opengl/Object.h"
#include "opengl/shader/VertexColorShader.h"

#include <memory>

namespace nuv::talmo::opengl::object {

// A cube of side 2 centred on the origin, twelve counter-clockwise triangles over eight
// corners whose colour is ((1 - y) / 2, (1 - z) / 2, (1 + x) / 2).
class Cube : public Object {
public:
    Cube();

    // Builds the mesh "cubeMesh"; needs the GL context current.
    void init() override;
    // Gives the shader to every mesh that exists now.
    void setShader(std::shared_ptr<shader::VertexColorShader> shader);
};

}  // namespace nuv::talmo::opengl::object
