// Costs of models against their baselines, measured in the same run: loading a large glTF
// against assimp's own import of it, and drawing 100 models against the same GL calls made
// directly. Needs the current GL context that the benchmark program's main() creates.

#include "opengl/GlContext.h"
#include "opengl/Shader.h"
#include "opengl/object/Model.h"
#include "opengl/shader/LitShader.h"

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

// Baseline: assimp reading the file with the post-processing that Model asks for.
void BM_AssimpImportLargeGltf(benchmark::State& state) {
    if (!ready(state, largeModel)) return;
    for (auto _ : state) {
        Assimp::Importer importer;
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);  // as Model sets it
        benchmark::DoNotOptimize(importer.ReadFile(largeModel.string(),
                                                   aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                       aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                                       aiProcess_ValidateDataStructure));
    }
}
BENCHMARK(BM_AssimpImportLargeGltf)->Unit(benchmark::kMillisecond);

// The same import, converted to meshes and uploaded to GL buffers.
void BM_ModelLoadLargeGltf(benchmark::State& state) {
    if (!ready(state, largeModel)) return;
    for (auto _ : state) {
        Model model;
        model.load(largeModel);
        glFinish();
    }
}
BENCHMARK(BM_ModelLoadLargeGltf)->Unit(benchmark::kMillisecond);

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

void BM_Draw100Models(benchmark::State& state) {
    if (!ready(state, boxModel)) return;
    Grid grid;
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // every iteration draws a whole frame
        for (Model& model : grid.models) model.render();
        glFinish();
    }
    glDisable(GL_DEPTH_TEST);
}
BENCHMARK(BM_Draw100Models)->Unit(benchmark::kMicrosecond);

// Baseline: the GL calls that drawing one model instance makes, written out by hand, with
// uniform locations looked up once as Shader caches them.
void BM_Draw100ModelsDirectGl(benchmark::State& state) {
    if (!ready(state, boxModel)) return;
    Grid grid;
    const GLuint program = grid.shader->programId();
    const GLint model = glGetUniformLocation(program, Shader::uniformModel);
    const GLint factor = glGetUniformLocation(program, "baseColorFactor");
    const GLint sampler = glGetUniformLocation(program, "baseColorTexture");
    const GLint hasTexture = glGetUniformLocation(program, "hasBaseColorTexture");
    const GLint lightDirection = glGetUniformLocation(program, "lightDirection");
    const GLint lightColor = glGetUniformLocation(program, "lightColor");
    const GLint ambientColor = glGetUniformLocation(program, "ambientColor");
    const glm::vec3 light = grid.shader->getLightDirection();
    const glm::vec3 color = grid.shader->getLightColor();
    const glm::vec3 ambient = grid.shader->getAmbientColor();
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
        glFinish();
    }
    glDisable(GL_DEPTH_TEST);
}
BENCHMARK(BM_Draw100ModelsDirectGl)->Unit(benchmark::kMicrosecond);

}  // namespace
