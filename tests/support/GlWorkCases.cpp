/*
 * Lists the places where GL work starts, each with the exact stderr line it must print when no
 * context is current. The list is built once in a function-local static and returned by reference.
 * Each action makes its own objects, so running one case leaves nothing behind for the next.
 */
#include "tests/support/GlWorkCases.h"

#include "opengl/Mesh.h"
#include "opengl/RenderTarget.h"
#include "opengl/object/Text.h"
#include "opengl/shader/VertexColorShader.h"

namespace quillbeck::test {

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Vertex;

// One point, filled on the CPU only.
void fill(Mesh& mesh) {
    // One white vertex at the origin with index 0, so that upload and createVertexArray have data
    // to send.
    mesh.addVertex(Vertex{glm::vec3(0.0f), glm::vec4(1.0f), glm::vec3(0.0f), glm::vec2(0.0f)});
    mesh.addIndices(0);
}

}  // namespace

const std::vector<GlWorkCase>& glWorkCases() {
    static const std::vector<GlWorkCase> cases = {
        {"Shader::build", [] { nuv::talmo::opengl::shader::VertexColorShader().build(); },
         "Shader::build: no OpenGL context is current (create a Window first)\n"},
        {"Mesh::upload",
         [] {
             Mesh mesh("points", GL_POINTS);
             fill(mesh);
             mesh.upload(false);
         },
         "Mesh::upload: no OpenGL context is current (create a Window first)\n"},
        {"Mesh::createVertexArray",
         [] {
             Mesh mesh("points", GL_POINTS);
             fill(mesh);
             mesh.createVertexArray(0);
         },
         "Mesh::createVertexArray: no OpenGL context is current (create a Window first)\n"},
        // The constructor builds the glyph shader first.
        {"Text constructor", [] { nuv::talmo::opengl::object::Text text; },
         "Shader::build: no OpenGL context is current (create a Window first)\n"},
        {"RenderTarget constructor", [] { nuv::talmo::opengl::RenderTarget target(4, 4); },
         "RenderTarget: no OpenGL context is current (create a Window first)\n"},
    };
    return cases;
}

}  // namespace quillbeck::test
