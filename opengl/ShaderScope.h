#pragma once

#include "opengl/Shader.h"

#include <memory>

namespace nuv::talmo::opengl {

// Makes a shader's program current and runs its onUse hook for the life of a block. At the
// end no program is current, also when scopes nest: the outer program is not restored.
// The scope keeps no reference to the shader; the caller keeps it alive for the block.
class ShaderScope {
public:
    explicit ShaderScope(std::shared_ptr<Shader> shader);
    explicit ShaderScope(Shader& shader);
    ~ShaderScope();

    ShaderScope(const ShaderScope&) = delete;
    ShaderScope& operator=(const ShaderScope&) = delete;
};

}  // namespace nuv::talmo::opengl
