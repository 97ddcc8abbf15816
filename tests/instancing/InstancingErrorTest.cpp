// Instanced draws that cannot happen say why on one line and draw nothing.

#include "opengl/shader/InstancedVertexColorShader.h"
#include "tests/instancing/InstancingTest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::shader::InstancedVertexColorShader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::countCovered;
using quillbeck::test::InstancingTest;
using quillbeck::test::makeQuadMesh;
using quillbeck::test::quadPlacements;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

// A vertex stage whose input at location 4 is declared by the test.
class InputAtFourShader : public VertexColorShader {
public:
    // The declaration goes right after "layout (location = 4) in", and the placement expression
    // goes between the view and model matrices. "vec4 offset" with "mat4(1.0)" compiles but has no
    // matrix at location 4. "mat4 placement" with "placement" uses the per-instance matrix under a
    // name of its own.
    InputAtFourShader(std::string declaration, std::string placement)
        : source("#version 430 core\n"
                 "layout (location = 0) in vec3 coord;\n"
                 "layout (location = 1) in vec4 color;\n"
                 "layout (location = 4) in " + declaration + ";\n"
                 "uniform mat4 matModel;\n"
                 "uniform mat4 matView;\n"
                 "uniform mat4 matProjection;\n"
                 "out vec4 fragColor;\n"
                 "void main() {\n"
                 "    gl_Position = matProjection * matView * " + placement + " * matModel * vec4(coord, 1.0);\n"
                 "    fragColor = color;\n"
                 "}\n") {}

    // The pointer points into `source`, so it stays valid as long as this shader lives.
    const char* vertexShaderSource() override { return source.c_str(); }

private:
    std::string source;
};

// Runs build before setting the uniforms. It sets projection and view to identity, so the matrices
// from quadPlacements land directly in normalised device coordinates.
std::shared_ptr<Shader> built(std::shared_ptr<Shader> shader) {
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
    shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    return shader;
}

// The exact refusal line. "(quadMesh)" is the mesh name that makeQuadMesh gives.
const char* const noInstanceInput = "Shader has no per-instance model matrix (a mat4 input at location 4). (quadMesh)";

// One instanced draw and what it must print and draw.
struct RefusedCase {
    const char* name;
    std::function<std::shared_ptr<Shader>()> shader;  // null: none set
    std::function<void(Mesh&)> prepare;
    // The number of placements, all centred at the origin. 0 passes an empty vector.
    int models;
    // makeQuadMesh creates only slot 0, so slot 2 is out of range, as the message "2 >= 1" shows.
    nuv::talmo::opengl::ContextId slot;
    std::string message;  // "" for a draw that is fine
    // Whether any pixel of the target is covered after the draw.
    bool draws;
};

// gtest prints a failing parameter by its name alone, since the std::function members cannot be
// printed.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

std::shared_ptr<Shader> instanced() { return built(std::make_shared<InstancedVertexColorShader>()); }
// The prepare step for cases that leave the mesh as made.
void nothing(Mesh&) {}

class InstancingInput : public InstancingTest, public ::testing::WithParamInterface<RefusedCase> {};

// Each case sets up the mesh, draws it once and checks three things: the captured stderr, whether
// anything was drawn, and that no GL error is pending.
TEST_P(InstancingInput, IsCheckedBeforeDrawing) {
    const RefusedCase& c = GetParam();
    const auto mesh = makeQuadMesh({1.0f, 0.0f, 0.0f, 1.0f});
    // A case with no shader factory leaves the mesh without a shader, which the "NoShader" case
    // needs.
    if (c.shader) mesh->setShader(c.shader());
    c.prepare(*mesh);
    // The capture starts after prepare, so only what renderInstances writes is compared.
    StderrCapture capture;
    mesh->renderInstances(quadPlacements(std::vector<glm::vec2>(c.models, glm::vec2(0.0f)), 1.0f), c.slot);
    // A refusal is exactly one line with a trailing newline. An empty message means nothing may be
    // written.
    EXPECT_EQ(capture.text(), c.message.empty() ? "" : c.message + "\n");
    EXPECT_EQ(countCovered(readTarget()) > 0, c.draws);
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(
    , InstancingInput,
    ::testing::Values(
        RefusedCase{"ShaderWithoutInstanceInput", [] { return built(std::make_shared<VertexColorShader>()); }, nothing,
                    3, 0, noInstanceInput, false},
        RefusedCase{"Vec4AtLocationFour",
                    [] { return built(std::make_shared<InputAtFourShader>("vec4 offset", "mat4(1.0)")); }, nothing, 3,
                    0, noInstanceInput, false},
        RefusedCase{"AnyNameOfTheMatrix",
                    [] { return built(std::make_shared<InputAtFourShader>("mat4 placement", "placement")); }, nothing,
                    3, 0, "", true},
        RefusedCase{"NoShader", nullptr, nothing, 3, 0, "Shader is not set. (quadMesh)", false},
        RefusedCase{"SlotWithoutVertexArray", instanced, nothing, 3, 2, "Invalid context id[2 >= 1]. (quadMesh)",
                    false},
        RefusedCase{"NoModels", instanced, nothing, 0, 0, "", false},
        RefusedCase{"NoModelsWithAPlainShader", [] { return built(std::make_shared<VertexColorShader>()); }, nothing,
                    0, 0, noInstanceInput, false},
        RefusedCase{"Hidden", instanced, [](Mesh& mesh) { mesh.setVisible(false); }, 3, 0, "", false},
        RefusedCase{"IndexPastTheVertices", instanced,
                    [](Mesh& mesh) {
                        // The added vertex and the triangle with index 7 give the mesh an index
                        // beyond its vertices.
                        mesh.addVertex({});
                        mesh.addIndices(0, 1, 7);
                        // Keeps whatever upload writes out of the test log. The case checks only
                        // that the draw afterwards prints nothing and covers nothing.
                        StderrCapture uploadMessage;
                        mesh.upload(false);
                    },
                    3, 0, "", false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The check follows the mesh's shader: a plain one set later is refused, an instanced one set
// after that draws again.
TEST_F(InstancingTest, ShaderReplacedBetweenDrawsIsCheckedAgain) {
    const auto mesh = makeQuadMesh({1.0f, 0.0f, 0.0f, 1.0f});
    const std::vector<glm::mat4> models = quadPlacements({{0.0f, 0.0f}}, 1.0f);
    // The pairs are the shader to set and whether the draw must cover pixels: instanced, then
    // plain, then instanced again.
    const std::vector<std::pair<std::shared_ptr<Shader>, bool>> shaders = {
        {instanced(), true}, {built(std::make_shared<VertexColorShader>()), false}, {instanced(), true}};
    for (const auto& [shader, draws] : shaders) {
        // Cleared on each pass, so the coverage check sees only that pass's draw.
        clearTarget();
        mesh->setShader(shader);
        StderrCapture capture;
        // Uses the default slot.
        mesh->renderInstances(models);
        EXPECT_EQ(capture.text(), draws ? "" : std::string(noInstanceInput) + "\n");
        EXPECT_EQ(countCovered(readTarget()) > 0, draws);
    }
    expectNoGlError();
}

// An unbuilt instanced shader makes renderInstances throw "Uniform name not exists", and nothing
// reaches the target.
TEST_F(InstancingTest, UnbuiltShaderThrowsAsRenderDoes) {
    const auto mesh = makeQuadMesh({1.0f, 0.0f, 0.0f, 1.0f});
    mesh->setShader(std::make_shared<InstancedVertexColorShader>());
    StderrCapture capture;
    EXPECT_EQ(thrownMessage([&] { mesh->renderInstances(quadPlacements({{0.0f, 0.0f}}, 1.0f)); }),
              "Uniform name not exists");
    EXPECT_EQ(countCovered(readTarget()), 0);
    expectNoGlError();
}

}  // namespace
