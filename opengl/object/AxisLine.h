#pragma once

#include "opengl/Object.h"
#include "opengl/shader/VertexColorShader.h"

#include <memory>

namespace nuv::talmo::opengl::object {

// Lines from the origin along +X (red), +Y (green) and +Z (blue), 255 units long.
class AxisLine : public Object {
public:
    static constexpr float length = 255.0f;

    AxisLine();

    // Builds the mesh "axisLineMesh"; needs the GL context current.
    void init() override;
    // Gives the shader to every mesh that exists now.
    void setShader(std::shared_ptr<shader::VertexColorShader> shader);
};

}  // namespace nuv::talmo::opengl::object
