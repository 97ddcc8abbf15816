// Drawing many small objects: Object::render of 1,000 cubes that share one shader against
// the same GL calls made directly, and Mesh::render of one cube.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "opengl/object/Cube.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <memory>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::shader::VertexColorShader;

constexpr int gridColumns = 40;
constexpr int gridRows = 25;
constexpr int cubeCount = gridColumns * gridRows;
constexpr float gridSpacing = 0.2f;  // world units between cube centres
constexpr float cubeScale = 0.06f;   // the cube's side of 2 becomes 0.12 world units
constexpr GLuint attributeCount = 4;  // coord, color, normal, uv

// 1,000 cubes, each with its own mesh and model matrix, all drawn by one shader; a grid in
// front of the default camera.
struct CubeGrid {
    CubeGrid() {
        shader->build();
        for (int row = 0; row < gridRows; ++row) {
            for (int column = 0; column < gridColumns; ++column) {
                auto cube = std::make_unique<Cube>();
                cube->init();
                cube->setShader(shader);
                const glm::vec3 centre{(static_cast<float>(column) - gridColumns / 2.0f) * gridSpacing,
                                       (static_cast<float>(row) - gridRows / 2.0f) * gridSpacing, 0.0f};
                cube->setModelMatrix(glm::scale(glm::translate(glm::mat4(1.0f), centre), glm::vec3(cubeScale)));
                cubes.push_back(std::move(cube));
            }
        }
    }

    std::shared_ptr<VertexColorShader> shader = std::make_shared<VertexColorShader>();
    std::vector<std::unique_ptr<Cube>> cubes;
};

void setCamera(const CubeGrid& grid, const glm::mat4& projection, const glm::mat4& view) {
    grid.shader->setUniform(Shader::uniformProjection, false, projection);
    grid.shader->setUniform(Shader::uniformView, false, view);
}

void renderCubes(const CubeGrid& grid) {
    for (const std::unique_ptr<Cube>& cube : grid.cubes) cube->render();
}

// What Object::render sends to GL for the grid, sent directly: the same calls in the same
// order, on the cubes' own program and vertex arrays, with the uniform locations looked up
// and the model matrices computed once beforehand.
class DirectCubes {
public:
    explicit DirectCubes(const CubeGrid& grid)
        : program(grid.shader->programId()),
          modelLocation(glGetUniformLocation(program, Shader::uniformModel)),
          viewLocation(glGetUniformLocation(program, Shader::uniformView)),
          projectionLocation(glGetUniformLocation(program, Shader::uniformProjection)),
          mode(grid.cubes.front()->getMeshes().front()->getMode()),
          indexCount(static_cast<GLsizei>(grid.cubes.front()->getMeshes().front()->getIndexCount())),
          // Mesh uses the direct-state-access forms when the driver has them.
          directStateAccess(glEnableVertexArrayAttrib != nullptr && glDisableVertexArrayAttrib != nullptr) {
        for (const std::unique_ptr<Cube>& cube : grid.cubes) {
            const Mesh& mesh = *cube->getMeshes().front();
            vertexArrays.push_back(mesh.getVertexArrays().front());
            models.push_back(mesh.modelMatrix(cube->modelMatrix()));
        }
    }

    // Projection and view by location, then per cube: glProgramUniformMatrix4fv (model),
    // glUseProgram, glBindVertexArray, four attribute enables, glDrawElements, four
    // attribute disables, unbinding the vertex array and the program.
    void draw(const glm::mat4& projection, const glm::mat4& view) const {
        glProgramUniformMatrix4fv(program, projectionLocation, 1, GL_FALSE, glm::value_ptr(projection));
        glProgramUniformMatrix4fv(program, viewLocation, 1, GL_FALSE, glm::value_ptr(view));
        for (std::size_t i = 0; i < vertexArrays.size(); ++i) {
            glProgramUniformMatrix4fv(program, modelLocation, 1, GL_FALSE, glm::value_ptr(models[i]));
            glUseProgram(program);
            glBindVertexArray(vertexArrays[i]);
            setAttributes(vertexArrays[i], true);
            glDrawElements(mode, indexCount, GL_UNSIGNED_INT, nullptr);
            setAttributes(vertexArrays[i], false);
            glBindVertexArray(0);
            glUseProgram(0);
        }
    }

private:
    void setAttributes(GLuint vertexArray, bool enabled) const {
        for (GLuint location = 0; location < attributeCount; ++location) {
            if (directStateAccess) {
                enabled ? glEnableVertexArrayAttrib(vertexArray, location)
                        : glDisableVertexArrayAttrib(vertexArray, location);
            } else {
                enabled ? glEnableVertexAttribArray(location) : glDisableVertexAttribArray(location);
            }
        }
    }

    GLuint program;
    GLint modelLocation;
    GLint viewLocation;
    GLint projectionLocation;
    GLenum mode;
    GLsizei indexCount;
    bool directStateAccess;
    std::vector<GLuint> vertexArrays;
    std::vector<glm::mat4> models;
};

// Subject: projection and view through Shader::setUniform, then Object::render of every
// cube. Baseline: DirectCubes::draw. Each in depthTestedFrame; see PairedCosts for the counters.
// new_per_render counts operator new per Object::render.
void BM_CubesVsDirectGl(benchmark::State& state) {
    const CubeGrid grid;
    const DirectCubes direct(grid);
    const glm::mat4 projection = window().projectionMatrix();
    const glm::mat4 view = window().viewMatrix();
    std::uint64_t allocations = 0;
    const auto objectFrame = [&] {
        return depthTestedFrame([&] {
            setCamera(grid, projection, view);
            const std::uint64_t before = allocationCount();
            renderCubes(grid);
            allocations += allocationCount() - before;
        });
    };
    const auto directFrame = [&] { return depthTestedFrame([&] { direct.draw(projection, view); }); };
    for (int i = 0; i < warmUpFrames; ++i) {
        objectFrame();
        directFrame();
    }
    allocations = 0;
    comparePairs(state, objectFrame, directFrame);
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations) / cubeCount);
}
BENCHMARK(BM_CubesVsDirectGl)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Mesh::render of one cube mesh and glFinish; new_per_render counts operator new in render.
void BM_CubeMeshRender(benchmark::State& state) {
    Cube cube;
    cube.init();
    auto shader = std::make_shared<VertexColorShader>();
    shader->build();
    cube.setShader(shader);
    shader->setUniform(Shader::uniformProjection, false, window().projectionMatrix());
    shader->setUniform(Shader::uniformView, false, window().viewMatrix());
    const Mesh& mesh = *cube.getMeshes().front();
    const glm::mat4 model = cube.modelMatrix();
    glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < warmUpFrames; ++i) {
        mesh.render(model, 0);
        glFinish();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocationCount();
        mesh.render(model, 0);
        allocations += allocationCount() - before;
        glFinish();
    }
    glDisable(GL_DEPTH_TEST);
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations));
}
BENCHMARK(BM_CubeMeshRender)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
