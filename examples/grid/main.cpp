#include <opengl/Window.h>
#include <opengl/object/Cube.h>
#include <opengl/shader/InstancedVertexColorShader.h>
#include <glm/gtc/matrix_transform.hpp>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace nuv::talmo::opengl;

// Blends the cube's corner colours towards the colour `tint`; its alpha says how far (0 keeps
// the corner colours, 1 paints the cube flat). The cubes are drawn instanced, so this shader
// derives from the instanced vertex-colour shader and replaces only its fragment stage.
class TintShader : public shader::InstancedVertexColorShader {
public:
    const char* fragmentShaderSource() override {
        return "#version 430 core\n"
               "in vec4 fragColor;\n"
               "uniform vec4 tint;\n"
               "out vec4 outColor;\n"
               "void main() {\n"
               "    outColor = vec4(mix(fragColor.rgb, tint.rgb, tint.a), 1.0);\n"
               "}\n";
    }
};

constexpr int columns = 10, rows = 10;  // cubes
constexpr float spacing = 1.5f;         // world units between cube centres
constexpr float cubeScale = 0.5f;       // the library's cube has side 2; these have side 1
constexpr float waveHeight = 0.3f;      // world units up and down
constexpr float waveSpeed = 3.0f;       // radians per second
constexpr float waveNumber = 0.8f;      // radians of phase per world unit from the centre
const glm::vec4 leftTint{1.0f, 0.5f, 0.1f, 0.8f};   // orange, #ff801a
const glm::vec4 rightTint{0.1f, 0.6f, 1.0f, 0.8f};  // sky blue, #1a99ff

// Where the cube in `column`, `row` stands at `time` seconds: a ripple runs out from the
// grid's centre, so every cube needs its own model matrix each frame.
glm::mat4 cubeMatrix(int column, int row, float time) {
    const float x = (column - (columns - 1) / 2.0f) * spacing;
    const float z = (row - (rows - 1) / 2.0f) * spacing;
    const float y = waveHeight * std::sin(waveSpeed * time - waveNumber * std::hypot(x, z));
    return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)), glm::vec3(cubeScale));
}

int main() {
    Window window;
    if (window.create(800, 600, "Grid", true, 4, true) != 0) return 1;
    // After the window, so that it is destroyed while the window's context still exists.
    // One cube drawn at every place of a column in one call.
    object::Cube cube;
    cube.init();
    auto shader = std::make_shared<TintShader>();
    shader->build();
    cube.setShader(shader);
    // The model matrices of each column's cubes, refilled every frame in place.
    std::array<std::vector<glm::mat4>, columns> columnMatrices;
    for (std::vector<glm::mat4>& matrices : columnMatrices) matrices.resize(rows);

    // In front of the grid (yaw 90 degrees looks from +Z) and 35 degrees above it; from 22
    // units away the whole grid fits in the window in both projections.
    window.setOrbit(90.0f, 35.0f, 22.0f);
    window.setKeyCallback([](Window* w, int key, int, int action, int) {
        if (action != GLFW_PRESS) return;
        if (key == GLFW_KEY_O) {
            if (w->isPerspective()) w->enableOrthographic();
            else w->enablePerspective();
        } else if (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_Q) {
            w->close();  // run() returns 0 after this frame
        }
    });

    float time = 0.0f;  // seconds
    window.setTickCallback([&](Window*, double delta) {
        time += float(delta);
        for (int column = 0; column < columns; ++column) {
            for (int row = 0; row < rows; ++row) columnMatrices[column][row] = cubeMatrix(column, row, time);
        }
        return 0;
    });
    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4& view) {
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, view);
        for (int column = 0; column < columns; ++column) {
            // A column shares one tint, so each column is one draw call.
            const float across = float(column) / (columns - 1);
            shader->setUniform("tint", glm::mix(leftTint, rightTint, across));
            cube.renderInstances(columnMatrices[column]);
        }
        return 0;
    });
    return window.run();  // 0 once the window is closed, or after Escape or Q
}
