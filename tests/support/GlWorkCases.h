#pragma once

#include <functional>
#include <vector>

namespace quillbeck::test {

// One operation that starts GL work, and the line it must write when no context is current.
struct GlWorkCase {
    const char* name;
    std::function<void()> action;
    const char* diagnostic;
};

// Every place where GL work starts: building a shader, uploading a mesh, giving it a vertex
// array, and constructing a Text (which builds its shaders first). Without a current context
// each must write its line and throw it as the exception's message.
const std::vector<GlWorkCase>& glWorkCases();

}  // namespace quillbeck::test
