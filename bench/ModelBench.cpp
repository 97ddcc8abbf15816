// Costs of models against their baselines, measured in the same run: loading a large glTF
// against assimp's own import of it, and drawing 100 models against the same GL calls made
// directly. Needs the current GL context that the benchmark program's main() creates.

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Pairing.h"
#include "opengl/GlContext.h"
#include "opengl/Shader.h"
#include "opengl/object/Model.h"
#include "opengl/shader/LitShader.h"
#include "tests/support/AllocationCounter.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace quillbeck::bench {

namespace {

using nuv::talmo::opengl::GlContext;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Model;
using nuv::talmo::opengl::shader::LitShader;

// The largest glTF of Debian's assimp-testmodels: 34 meshes, about 76 000 triangles.
const std::filesystem::path largeModel =
    "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
const std::filesystem::path boxModel = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";

constexpr int gridSide = 10;  // 10 x 10 models

bool ready(benchmark::State& state, const std::filesystem::path& file) {
    if (GlContext::current() == nullptr) {
        state.SkipWithError("no GL context is current");
        return false;
    }
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return false;
    }
    return true;
}

// One load of the large model, timed: `load` makes it. The cost's CPU time is all of it.
template <typename Load>
Cost timedLoad(Load&& load) {
    Cost cost;
    const double wallStart = wallSeconds();
    const double cpuStart = threadCpuSeconds() + childrenCpuSeconds();
    load();
    cost.cpu = threadCpuSeconds() + childrenCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - wallStart;
    return cost;
}

// Subject: Model::load of the large glTF (import, conversion to meshes, upload to GL
// buffers) and glFinish. Baseline: assimp reading the file with the post-processing that
// Model asks for. See PairedCosts for the counters.
void BM_ModelLoadVsAssimp(benchmark::State& state) {
    if (!ready(state, largeModel)) return;
    const auto modelLoad = [] {
        return timedLoad([] {
            Model model;
            model.load(largeModel);
            glFinish();
        });
    };
    const auto assimpImport = [] {
        return timedLoad([] {
            Assimp::Importer importer;
            importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
            importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);  // as Model sets it
            benchmark::DoNotOptimize(importer.ReadFile(largeModel.string(),
                                                       aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                           aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                                           aiProcess_ValidateDataStructure));
        });
    };
    comparePairs(state, modelLoad, assimpImport);
}
BENCHMARK(BM_ModelLoadVsAssimp)->UseRealTime()->Unit(benchmark::kMillisecond);

// 100 copies of the textured sample box in a grid that fills a quarter of the window.
struct Grid {
    Grid() {
        shader->build();
        const glm::mat4 projection = glm::ortho(-2.0f * gridSide, 2.0f * gridSide, -2.0f * gridSide,
                                                2.0f * gridSide, -10.0f, 10.0f);
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
        for (int i = 0; i < gridSide * gridSide; ++i) {
            models[i].load(boxModel);
            models[i].setShader(shader);
            models[i].setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(i % gridSide * 2 - gridSide,
                                                                                 i / gridSide * 2 - gridSide, 0)));
        }
    }

    std::shared_ptr<LitShader> shader = std::make_shared<LitShader>();
    std::array<Model, gridSide * gridSide> models;
};

// The GL calls that drawing one model instance makes, written out by hand, with uniform
// locations looked up once as Shader caches them.
class DirectModels {
public:
    explicit DirectModels(const Grid& grid)
        : grid(grid),
          program(grid.shader->programId()),
          model(glGetUniformLocation(program, Shader::uniformModel)),
          factor(glGetUniformLocation(program, "baseColorFactor")),
          sampler(glGetUniformLocation(program, "baseColorTexture")),
          hasTexture(glGetUniformLocation(program, "hasBaseColorTexture")),
          lightDirection(glGetUniformLocation(program, "lightDirection")),
          lightColor(glGetUniformLocation(program, "lightColor")),
          ambientColor(glGetUniformLocation(program, "ambientColor")),
          light(grid.shader->getLightDirection()),
          color(grid.shader->getLightColor()),
          ambient(grid.shader->getAmbientColor()) {}

    void draw() const {
        for (const Model& box : grid.models) {
            const auto& mesh = box.getMeshes().front();
            const GLuint vertexArray = mesh->getVertexArrays().front();
            const glm::mat4 matrix = box.modelMatrix() * box.getInstances().front().transform;
            glProgramUniformMatrix4fv(program, model, 1, GL_FALSE, glm::value_ptr(matrix));
            glUseProgram(program);
            glProgramUniform4fv(program, factor, 1, glm::value_ptr(box.material(0).baseColorFactor));
            glProgramUniform1i(program, sampler, 0);
            glProgramUniform1i(program, hasTexture, 1);
            glProgramUniform3fv(program, lightDirection, 1, glm::value_ptr(light));
            glProgramUniform3fv(program, lightColor, 1, glm::value_ptr(color));
            glProgramUniform3fv(program, ambientColor, 1, glm::value_ptr(ambient));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, box.material(0).baseColorTexture->id());
            glBindVertexArray(vertexArray);
            for (GLuint location = 0; location < 4; ++location) glEnableVertexArrayAttrib(vertexArray, location);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->getIndexCount()), GL_UNSIGNED_INT, nullptr);
            for (GLuint location = 0; location < 4; ++location) glDisableVertexArrayAttrib(vertexArray, location);
            glBindVertexArray(0);
            glUseProgram(0);
        }
    }

private:
    const Grid& grid;
    GLuint program;
    GLint model;
    GLint factor;
    GLint sampler;
    GLint hasTexture;
    GLint lightDirection;
    GLint lightColor;
    GLint ambientColor;
    glm::vec3 light;
    glm::vec3 color;
    glm::vec3 ambient;
};

// Subject: Model::render of 100 textured boxes. Baseline: DirectModels::draw of the same
// boxes. Each in depthTestedFrame; see PairedCosts for the counters. new_per_render counts
// operator new per Model::render.
void BM_ModelsVsDirectGl(benchmark::State& state) {
    if (!ready(state, boxModel)) return;
    Grid grid;
    const DirectModels direct(grid);
    std::uint64_t allocations = 0;
    const auto modelsFrame = [&] {
        return depthTestedFrame([&] {
            const std::uint64_t before = allocationCount();
            for (Model& model : grid.models) model.render();
            allocations += allocationCount() - before;
        });
    };
    const auto directFrame = [&] { return depthTestedFrame([&] { direct.draw(); }); };
    for (int i = 0; i < warmUpFrames; ++i) {
        modelsFrame();
        directFrame();
    }
    allocations = 0;
    comparePairs(state, modelsFrame, directFrame);
    state.counters["new_per_render"] = perIteration(static_cast<double>(allocations) / grid.models.size());
}
BENCHMARK(BM_ModelsVsDirectGl)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quillbeck::bench
