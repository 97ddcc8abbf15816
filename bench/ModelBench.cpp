// Costs of models against their baselines, measured in the same run: loading a large glTF
// and a small OBJ against assimp's own import of them (with the import helper running, and
// as a program's first load that starts it), and drawing 100 models against the same GL calls made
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

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
// The smallest: 8 vertices, 12 triangles.
const std::filesystem::path objBox = "/usr/share/assimp/models/OBJ/box.obj";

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

// The import helpers this process started (see Model.h) that still run: the processes
// named talmo_opengl_import among its children, but for those that ended and wait to be
// reaped by the library's next load.
std::vector<pid_t> importHelpers() {
    std::vector<pid_t> helpers;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string line;
            if (!std::getline(stat, line) || line.find("(talmo_opengl_im)") == std::string::npos) continue;
            if (line.compare(line.rfind(')') + 2, 1, "Z") != 0) helpers.push_back(child);
        }
    }
    return helpers;
}

// The CPU time the running import helpers have used: they are not waited for, so
// childrenCpuSeconds() leaves them out.
double importHelperCpuSeconds() {
    double seconds = 0.0;
    for (const pid_t helper : importHelpers()) {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string skipped;
        for (int field = 3; field < 14; ++field) fields >> skipped;
        unsigned long long user = 0;
        unsigned long long system = 0;
        fields >> user >> system;
        seconds += static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

// Ends the import helpers, so that the next load starts one, as a program's first load does.
void endImportHelpers() {
    for (const pid_t helper : importHelpers()) kill(helper, SIGKILL);
    while (!importHelpers().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

double allCpuSeconds() {
    return threadCpuSeconds() + childrenCpuSeconds() + importHelperCpuSeconds();
}

// One load, timed: `load` makes it. The cost's CPU time is all of it, the import helper's
// included.
template <typename Load>
Cost timedLoad(Load&& load) {
    Cost cost;
    const double wallStart = wallSeconds();
    const double cpuStart = allCpuSeconds();
    load();
    cost.cpu = allCpuSeconds() - cpuStart;
    cost.frame = wallSeconds() - wallStart;
    return cost;
}

Cost modelLoad(const std::filesystem::path& file) {
    return timedLoad([&] {
        Model model;
        model.load(file);
        glFinish();
    });
}

Cost assimpImport(const std::filesystem::path& file) {
    return timedLoad([&] {
        Assimp::Importer importer;
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);  // as Model sets it
        benchmark::DoNotOptimize(importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                                      aiProcess_JoinIdenticalVertices |
                                                                      aiProcess_SortByPType |
                                                                      aiProcess_ValidateDataStructure));
    });
}

const std::filesystem::path& loadedFile(const benchmark::State& state) {
    return state.range(0) == 0 ? largeModel : objBox;
}

// Subject: Model::load of the file (the import helper's import, the hand-over, conversion
// to meshes, upload to GL buffers) and glFinish, with the helper already running, as every
// load after a program's first finds it. Baseline: assimp reading the file in this process
// with the post-processing that Model asks for. Argument 0 is the large glTF, 1 the OBJ box.
// See PairedCosts for the counters.
void BM_ModelLoadVsAssimp(benchmark::State& state) {
    const std::filesystem::path& file = loadedFile(state);
    if (!ready(state, file)) return;
    comparePairs(state, [&] { return modelLoad(file); }, [&] { return assimpImport(file); });
}
BENCHMARK(BM_ModelLoadVsAssimp)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// As ModelLoadVsAssimp, but each of the subject's loads starts the import helper, as a
// program's first load does.
void BM_FirstModelLoadVsAssimp(benchmark::State& state) {
    const std::filesystem::path& file = loadedFile(state);
    if (!ready(state, file)) return;
    const auto firstLoad = [&] {
        endImportHelpers();
        return modelLoad(file);
    };
    comparePairs(state, firstLoad, [&] { return assimpImport(file); });
}
BENCHMARK(BM_FirstModelLoadVsAssimp)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
