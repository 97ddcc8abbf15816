// One mesh many times: 10,000 cubes drawn by one instanced call against 10,000
// Object::render calls, and against the same instanced draw made with plain GL calls.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "opengl/object/Cube.h"
#include "opengl/shader/InstancedVertexColorShader.h"
#include "opengl/shader/VertexColorShader.h"
#include "tests/support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <memory>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::InstanceBuffer;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::shader::InstancedVertexColorShader;
using nuv::talmo::opengl::shader::VertexColorShader;

constexpr int fieldColumns = 125;
constexpr int fieldRows = 80;
constexpr int fieldCount = fieldColumns * fieldRows;  // 10,000
constexpr float fieldSpacing = 0.06f;  // world units between cube centres
constexpr float fieldCubeScale = 0.02f;  // the cube's side of 2 becomes 0.04 world units

// The model matrices of a field of cubes in front of the default camera, each turned a
// little differently.
std::vector<glm::mat4> fieldPlacements() {
    std::vector<glm::mat4> placements;
    placements.reserve(fieldCount);
    for (int row = 0; row < fieldRows; ++row) {
        for (int column = 0; column < fieldColumns; ++column) {
            const glm::vec3 centre{(static_cast<float>(column) - fieldColumns / 2.0f) * fieldSpacing,
                                   (static_cast<float>(row) - fieldRows / 2.0f) * fieldSpacing, 0.0f};
            const glm::mat4 moved = glm::translate(glm::mat4(1.0f), centre);
            const glm::mat4 turned = glm::rotate(moved, 0.01f * static_cast<float>(column + row), {0.3f, 1.0f, 0.0f});
            placements.push_back(glm::scale(turned, glm::vec3(fieldCubeScale)));
        }
    }
    return placements;
}

template <typename S>
std::shared_ptr<S> builtShader() {
    auto shader = std::make_shared<S>();
    shader->build();
    return shader;
}

void setCamera(Shader& shader, const glm::mat4& projection, const glm::mat4& view) {
    shader.setUniform(Shader::uniformProjection, false, projection);
    shader.setUniform(Shader::uniformView, false, view);
}

// One cube with the instanced shader.
struct InstancedField {
    InstancedField() {
        cube.init();
        cube.setShader(shader);
    }

    std::shared_ptr<InstancedVertexColorShader> shader = builtShader<InstancedVertexColorShader>();
    Cube cube;
    std::vector<glm::mat4> placements = fieldPlacements();
};

// What Cube::renderInstances amounts to, written with plain GL calls as a program without
// the library would: the same program and the cube mesh's vertex and index buffers, its own
// vertex array with the per-instance inputs set up once, and an instance buffer of exactly
// the field's size. Per frame: the camera uniforms, the matrices written into the buffer,
// and one instanced draw.
class PlainInstancedDraw {
public:
    explicit PlainInstancedDraw(const InstancedField& field)
        : program(field.shader->programId()),
          modelLocation(glGetUniformLocation(program, Shader::uniformModel)),
          viewLocation(glGetUniformLocation(program, Shader::uniformView)),
          projectionLocation(glGetUniformLocation(program, Shader::uniformProjection)),
          indexCount(static_cast<GLsizei>(field.cube.getMeshes().front()->getIndexCount())) {
        const Mesh& mesh = *field.cube.getMeshes().front();
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBufferId());
        const std::size_t offsets[] = {offsetof(nuv::talmo::opengl::Vertex, coord),
                                       offsetof(nuv::talmo::opengl::Vertex, color),
                                       offsetof(nuv::talmo::opengl::Vertex, normal),
                                       offsetof(nuv::talmo::opengl::Vertex, uv)};
        const GLint components[] = {3, 4, 3, 2};
        for (GLuint location = 0; location < 4; ++location) {
            glVertexAttribPointer(location, components[location], GL_FLOAT, GL_FALSE, sizeof(nuv::talmo::opengl::Vertex),
                                  reinterpret_cast<const void*>(offsets[location]));
            glEnableVertexAttribArray(location);
        }
        glGenBuffers(1, &instanceBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, fieldCount * sizeof(glm::mat4), nullptr, GL_DYNAMIC_DRAW);
        for (GLuint column = 0; column < 4; ++column) {
            const GLuint location = InstanceBuffer::firstLocation + column;
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                                  reinterpret_cast<const void*>(column * sizeof(glm::vec4)));
            glVertexAttribDivisor(location, 1);
            glEnableVertexAttribArray(location);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBufferId());
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~PlainInstancedDraw() {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &instanceBuffer);
    }
    PlainInstancedDraw(const PlainInstancedDraw&) = delete;
    PlainInstancedDraw& operator=(const PlainInstancedDraw&) = delete;

    void draw(const std::vector<glm::mat4>& placements, const glm::mat4& projection, const glm::mat4& view) const {
        const glm::mat4 identity(1.0f);
        glProgramUniformMatrix4fv(program, projectionLocation, 1, GL_FALSE, glm::value_ptr(projection));
        glProgramUniformMatrix4fv(program, viewLocation, 1, GL_FALSE, glm::value_ptr(view));
        glProgramUniformMatrix4fv(program, modelLocation, 1, GL_FALSE, glm::value_ptr(identity));
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(placements.size() * sizeof(glm::mat4)),
                        placements.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(placements.size()));
        glBindVertexArray(0);
        glUseProgram(0);
    }

private:
    GLuint program;
    GLint modelLocation;
    GLint viewLocation;
    GLint projectionLocation;
    GLsizei indexCount;
    GLuint vertexArray = 0;
    GLuint instanceBuffer = 0;
};

// 10,000 cubes, each its own object with its own mesh, all drawn by one plain shader.
struct ObjectField {
    ObjectField() {
        for (const glm::mat4& placement : fieldPlacements()) {
            auto cube = std::make_unique<Cube>();
            cube->init();
            cube->setShader(shader);
            cube->setModelMatrix(placement);
            cubes.push_back(std::move(cube));
        }
    }

    std::shared_ptr<VertexColorShader> shader = builtShader<VertexColorShader>();
    std::vector<std::unique_ptr<Cube>> cubes;
};

// The subject of both comparisons: camera through Shader::setUniform, then one
// Object::renderInstances with every placement. Counts operator new into `allocations`.
Cost instancedFrame(InstancedField& field, const glm::mat4& projection, const glm::mat4& view,
                    std::uint64_t& allocations) {
    return depthTestedFrame([&] {
        setCamera(*field.shader, projection, view);
        const std::uint64_t before = allocationCount();
        field.cube.renderInstances(field.placements);
        allocations += allocationCount() - before;
    });
}

// Subject: instancedFrame. Baseline: PlainInstancedDraw::draw of the same matrices. Each in
// depthTestedFrame; see PairedCosts for the counters. new_per_render counts operator new per
// Object::renderInstances.
void BM_InstancedCubesVsPlainGl(benchmark::State& state) {
    InstancedField field;
    const PlainInstancedDraw plain(field);
    const glm::mat4 projection = window().projectionMatrix();
    const glm::mat4 view = window().viewMatrix();
    std::uint64_t allocations = 0;
    const auto subject = [&] { return instancedFrame(field, projection, view, allocations); };
    const auto baseline = [&] {
        return depthTestedFrame([&] { plain.draw(field.placements, projection, view); });
    };
    for (int i = 0; i < warmUpFrames; ++i) {
        subject();
        baseline();
    }
    allocations = 0;
    comparePairs(state, subject, baseline);
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations));
}
BENCHMARK(BM_InstancedCubesVsPlainGl)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Subject: instancedFrame. Baseline: the camera set on the plain shader, then Object::render
// of 10,000 cubes at the same places.
void BM_InstancedCubesVsObjects(benchmark::State& state) {
    InstancedField field;
    const ObjectField objects;
    const glm::mat4 projection = window().projectionMatrix();
    const glm::mat4 view = window().viewMatrix();
    std::uint64_t allocations = 0;
    const auto subject = [&] { return instancedFrame(field, projection, view, allocations); };
    const auto baseline = [&] {
        return depthTestedFrame([&] {
            setCamera(*objects.shader, projection, view);
            for (const std::unique_ptr<Cube>& cube : objects.cubes) cube->render();
        });
    };
    for (int i = 0; i < warmUpFrames; ++i) {
        subject();
        baseline();
    }
    comparePairs(state, subject, baseline);
}
BENCHMARK(BM_InstancedCubesVsObjects)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
