#pragma once

#include "opengl/shader/LitShader.h"

namespace nuv::talmo::opengl::shader {

// LitShader for Mesh::renderInstances: each instance is placed by its own model matrix, the
// mat4 input "instanceModel" at locations 4 to 7, applied after "matModel" (the mesh's own
// transform); normals follow each instance's matrix. Material, light and the other uniforms
// are LitShader's and shared by all instances of a draw.
//
// Mesh::render draws with it as with LitShader: onUse() makes the per-instance matrix the
// identity when no instance buffer feeds it. Errors and threading as for Shader.
class InstancedLitShader : public LitShader {
public:
    const char* vertexShaderSource() override;
    void onUse() override;
};

}  // namespace nuv::talmo::opengl::shader
