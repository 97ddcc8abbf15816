/*
 * Opens an 800 by 600 window and draws one cube coloured by a vertex-colour shader, turning it
 * about the y axis. The tick callback multiplies the current model matrix by a rotation of delta
 * radians, so the angle accumulates at one radian per second. The render callback gives the shader
 * the window's projection and view matrices before each draw.
 */
#include <opengl/Window.h>
#include <opengl/object/Cube.h>
#include <opengl/shader/VertexColorShader.h>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

using namespace nuv::talmo::opengl;

int main() {
    Window window;
    if (window.create(800, 600, "Cube", true, 4, true) != 0) return 1;
    object::Cube cube;  // GL objects come after the window, so they go before it
    cube.init();
    auto shader = std::make_shared<shader::VertexColorShader>();
    shader->build();
    cube.setShader(shader);
    window.setTickCallback([&](Window*, double delta) {
        cube.setModelMatrix(glm::rotate(cube.modelMatrix(), float(delta), glm::vec3(0, 1, 0)));
        return 0;
    });
    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4& view) {
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, view);
        cube.render();
        return 0;
    });
    return window.run();  // 0 once the window is closed
}
