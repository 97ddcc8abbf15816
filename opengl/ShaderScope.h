#pragma once

#include "opengl/Shader.h"

#include <memory>

namespace nuv::talmo::opengl {

// Makes a shader's program current and runs its onUse hook for the life of a block. At the
// end no program is current, also when scopes nest: the outer program is not restored.
class ShaderScope {
public:
    explicit ShaderScope(std::shared_ptr<Shader> shader);
    ~ShaderScope();

    ShaderScope(const ShaderScope&) = delete;
    ShaderScope& operator=(const ShaderScope&) = delete;
};

}  // namespace nuv::talmo::opengl
