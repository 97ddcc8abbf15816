#pragma once

#include "opengl/shader/VertexColorShader.h"

namespace nuv::talmo::opengl::shader {

// VertexColorShader for Mesh::renderInstances: each instance is placed by its own model
// matrix, the mat4 input "instanceModel" at locations 4 to 7, applied after "matModel" (the
// mesh's own transform). "matView" and "matProjection" are uniforms as in every shader.
//
// Mesh::render draws with it as with VertexColorShader: onUse() makes the per-instance matrix
// the identity when no instance buffer feeds it. Errors and threading as for Shader.
class InstancedVertexColorShader : public VertexColorShader {
public:
    const char* vertexShaderSource() override;
    void onUse() override;
};

}  // namespace nuv::talmo::opengl::shader
