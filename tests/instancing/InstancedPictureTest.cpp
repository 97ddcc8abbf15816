// Instanced draws give the picture of the same placements drawn one by one.

#include "opengl/object/Cube.h"
#include "opengl/shader/InstancedLitShader.h"
#include "opengl/shader/InstancedVertexColorShader.h"
#include "opengl/shader/LitShader.h"
#include "tests/instancing/InstancingTest.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::shader::InstancedLitShader;
using nuv::talmo::opengl::shader::InstancedVertexColorShader;
using nuv::talmo::opengl::shader::LitShader;
using nuv::talmo::opengl::shader::VertexColorShader;
using quillbeck::test::countCovered;
using quillbeck::test::InstancingTest;
using quillbeck::test::largestDifference;
using quillbeck::test::makeQuadMesh;
using quillbeck::test::quadPlacements;
using quillbeck::test::StderrCapture;

// A 45-degree, square perspective with the camera at (1, 3, 8) looking at the origin.
const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 100.0f);
const glm::mat4 view = glm::lookAt(glm::vec3(1.0f, 3.0f, 8.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));

glm::mat4 placed(glm::vec3 at, float degrees, glm::vec3 axis, glm::vec3 scale) {
    // The matrices compose so that a vertex is scaled first, then rotated about the axis, then
    // moved to `at`.
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), at);
    return glm::scale(glm::rotate(moved, glm::radians(degrees), axis), scale);
}

// Pixels where some channel differs by more than `tolerance`.
int countDiffering(const std::vector<glm::u8vec4>& a, const std::vector<glm::u8vec4>& b, int tolerance) {
    int differing = 0;
    // Every pixel of `a` is looked up in `b`. A tolerance of 0 counts any difference at all.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const glm::ivec4 difference = glm::abs(glm::ivec4(a[i]) - glm::ivec4(b[i]));
        if (std::max({difference.x, difference.y, difference.z, difference.w}) > tolerance) ++differing;
    }
    return differing;
}

template <typename S>
std::shared_ptr<S> makeShader() {
    auto shader = std::make_shared<S>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, projection);
    shader->setUniform(Shader::uniformView, false, view);
    return shader;
}

struct CubeCase {
    const char* name;
    bool lit;
    std::vector<glm::mat4> placements;
    glm::vec3 position;  // the object's, applied under each placement
    glm::vec3 scale;
    int tolerance;  // per channel, in 0..255 units
    // Pixels allowed past the tolerance. None where the instance matrix meets an identity
    // "matModel"; otherwise their product is rounded on the GPU instead of the CPU, and a
    // pixel on an edge may change hands.
    int edgePixels;
};

void PrintTo(const CubeCase& c, std::ostream* out) { *out << c.name; }

class InstancedCubes : public InstancingTest, public ::testing::WithParamInterface<CubeCase> {
protected:
    // The cube's shader and the instanced one of the same kind.
    std::pair<std::shared_ptr<Shader>, std::shared_ptr<Shader>> shaders() const {
        if (GetParam().lit) return {makeShader<LitShader>(), makeShader<InstancedLitShader>()};
        return {makeShader<VertexColorShader>(), makeShader<InstancedVertexColorShader>()};
    }
};

TEST_P(InstancedCubes, MatchEveryCubeDrawnOnItsOwn) {
    const CubeCase& c = GetParam();
    // The plain shader draws the reference picture and the instanced shader draws the one under
    // test. Both get the same projection and view from makeShader.
    const auto [plain, instanced] = shaders();
    Cube cube;
    cube.init();
    cube.setPosition(c.position);
    cube.setScale(c.scale);
    Mesh& mesh = *cube.getMeshes().front();
    // Depth testing is on because the cubes overlap, and the draw order must not decide what
    // shows.
    glEnable(GL_DEPTH_TEST);

    mesh.setShader(plain);
    for (const glm::mat4& placement : c.placements) {
        cube.setModelMatrix(placement);
        cube.render();
    }
    const std::vector<glm::u8vec4> oneByOne = readTarget();
    clearTarget();

    mesh.setShader(instanced);
    // If renderInstances applied this far-off model matrix, every cube would leave the picture and
    // the comparison would fail.
    cube.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(50.0f)));  // not used
    // Stderr is captured so that any message printed during the instanced draw fails the test.
    StderrCapture capture;
    cube.renderInstances(c.placements);
    EXPECT_EQ(capture.text(), "");
    const std::vector<glm::u8vec4> together = readTarget();
    glDisable(GL_DEPTH_TEST);

    // Requiring more than 500 covered pixels keeps the test from passing by comparing two empty
    // pictures.
    EXPECT_GT(countCovered(oneByOne), 500);
    EXPECT_LE(countDiffering(together, oneByOne, c.tolerance), c.edgePixels);
    expectNoGlError();
}

const glm::vec3 yAxis{0.0f, 1.0f, 0.0f};
const glm::vec3 tilted = glm::normalize(glm::vec3(1.0f, 1.0f, 0.3f));

// The unlit cases must match exactly. The lit ones allow 1 per channel. Only
// ObjectPositionAndScale, whose matModel is not the identity, allows 8 pixels on edges.
INSTANTIATE_TEST_SUITE_P(
    , InstancedCubes,
    ::testing::Values(
        CubeCase{"OneCube", false, {placed({0, 0, 0}, 30, yAxis, glm::vec3(1))}, glm::vec3(0), glm::vec3(1), 0, 0},
        CubeCase{"OverlappingRow",
                 false,
                 {placed({-2, 0, 0}, 10, yAxis, glm::vec3(0.8f)), placed({-0.5f, 0, 0.5f}, 40, tilted, glm::vec3(0.8f)),
                  placed({1, 0.5f, -1}, 70, tilted, glm::vec3(1.2f)), placed({2.5f, -1, 0}, 0, yAxis, glm::vec3(0.5f))},
                 glm::vec3(0),
                 glm::vec3(1),
                 0,
                 0},
        CubeCase{"LitAndStretched",
                 true,
                 {placed({-1.5f, 0, 0}, 25, tilted, {1.5f, 0.5f, 0.7f}), placed({1, 0.3f, 0}, 60, yAxis, {0.4f, 1.5f, 0.6f}),
                  placed({0, -1.5f, 1}, 120, tilted, glm::vec3(0.6f))},
                 glm::vec3(0),
                 glm::vec3(1),
                 1,
                 0},
        CubeCase{"ObjectPositionAndScale",
                 true,
                 {placed({-1, 0, 0}, 20, yAxis, glm::vec3(1)), placed({1.5f, 0, 0}, 50, tilted, glm::vec3(1))},
                 {0.2f, 0.5f, -0.3f},
                 {0.5f, 0.8f, 0.6f},
                 1,
                 8}),
    [](const ::testing::TestParamInfo<CubeCase>& info) { return std::string(info.param.name); });

// Additive blending counts the draws per pixel, so an instance drawn twice or left out shows.
struct QuadCase {
    const char* name;
    bool indexed;
    glm::vec3 meshPosition;  // the mesh's own transform, under each model matrix
    glm::mat4 inner;
};

void PrintTo(const QuadCase& c, std::ostream* out) { *out << c.name; }

class InstancedQuads : public InstancingTest, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(InstancedQuads, MatchRenderOfEveryModelMatrix) {
    const QuadCase& c = GetParam();
    const glm::vec4 quarterRed{0.25f, 0.0f, 0.0f, 0.25f};
    // With additive blending each quad adds 0.25 to the pixel. At most three overlap, which gives
    // 0.75, so nothing saturates, and a missing or doubled instance changes the value.
    const auto mesh = makeQuadMesh(quarterRed, c.indexed);
    mesh->setPosition(c.meshPosition);
    // Overlapping quads: up to three cover one pixel.
    const std::vector<glm::mat4> models =
        quadPlacements({{-0.5f, -0.5f}, {-0.25f, -0.4f}, {0.0f, -0.3f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, 0.6f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    mesh->setShader(quillbeck::test::makeVertexColorShader());
    // Each draw multiplies the model matrix by the inner one. renderInstances must form the same
    // product from its separate inner argument.
    for (const glm::mat4& model : models) mesh->render(model * c.inner, 0);
    const std::vector<glm::u8vec4> oneByOne = readTarget();
    clearTarget();

    mesh->setShader(makeShader<InstancedVertexColorShader>());
    // These identity matrices replace the scene's projection and view that makeShader set, so the
    // quads stay in clip space.
    mesh->getShader()->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
    mesh->getShader()->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    mesh->renderInstances(models, 0, c.inner);
    const std::vector<glm::u8vec4> together = readTarget();
    glDisable(GL_BLEND);

    EXPECT_GT(countCovered(oneByOne), 1000);
    EXPECT_EQ(largestDifference(together, oneByOne), 0);
    expectNoGlError();
}

// These cases cover the indexed path, the path without indices, and a mesh position together with
// an inner scale of 0.5.
INSTANTIATE_TEST_SUITE_P(
    , InstancedQuads,
    ::testing::Values(QuadCase{"Indexed", true, glm::vec3(0), glm::mat4(1.0f)},
                      QuadCase{"WithoutIndices", false, glm::vec3(0), glm::mat4(1.0f)},
                      QuadCase{"MeshTransformAndInner", true, {0.25f, 0.0f, 0.0f},
                               glm::scale(glm::mat4(1.0f), glm::vec3(0.5f))}),
    [](const ::testing::TestParamInfo<QuadCase>& info) { return std::string(info.param.name); });

// Without instances (Mesh::render, Object::render) the instanced shaders draw what the
// plain ones draw: one copy under "matModel".
TEST_F(InstancingTest, InstancedShadersDrawOneCopyWithoutInstances) {
    const struct {
        const char* name;
        std::shared_ptr<Shader> plain;
        std::shared_ptr<Shader> instanced;
    } cases[] = {
        {"vertex colour", makeShader<VertexColorShader>(), makeShader<InstancedVertexColorShader>()},
        {"lit", makeShader<LitShader>(), makeShader<InstancedLitShader>()},
    };
    Cube cube;
    cube.init();
    // The stretched, tilted model matrix makes matModel visible in the picture, so a shader that
    // ignored it would differ.
    cube.setModelMatrix(placed({0.5f, 0, 0}, 35, tilted, {1.0f, 0.7f, 1.2f}));
    glEnable(GL_DEPTH_TEST);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An instanced draw first leaves the mesh's vertex array as it found it.
        cube.getMeshes().front()->setShader(c.instanced);
        // A first instanced draw of one identity copy checks that the plain render that follows
        // still draws correctly from the same vertex array.
        cube.renderInstances({glm::mat4(1.0f)});
        clearTarget();
        cube.render();
        const std::vector<glm::u8vec4> instancedPicture = readTarget();
        clearTarget();
        cube.getMeshes().front()->setShader(c.plain);
        cube.render();
        EXPECT_GT(countCovered(instancedPicture), 500);
        // A difference of 1 per channel is allowed between the two shaders' pictures.
        EXPECT_LE(largestDifference(instancedPicture, readTarget()), 1);
        clearTarget();
    }
    glDisable(GL_DEPTH_TEST);
    expectNoGlError();
}

}  // namespace
