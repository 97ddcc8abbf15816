// The per-instance buffer: grown when a draw outgrows it, reused otherwise, trimmed after a
// long run of small draws; steady frames allocate and create nothing; GL state afterwards.

#include "opengl/Object.h"
#include "opengl/object/Cube.h"
#include "opengl/shader/InstancedVertexColorShader.h"
#include "tests/instancing/InstancingTest.h"
#include "tests/scene/GlCallCount.h"
#include "tests/support/AllocationCounter.h"

#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <vector>

namespace {

using nuv::talmo::opengl::InstanceBuffer;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Shader;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::shader::InstancedVertexColorShader;
using quillbeck::allocationCount;
using quillbeck::test::countCovered;
using quillbeck::test::GlCallCount;
using quillbeck::test::InstancingTest;
using quillbeck::test::largestDifference;
using quillbeck::test::makeQuadMesh;
using quillbeck::test::quadPlacements;

// The 8x8 grid has 64 cells. A quad half a 16-pixel cell wide and high covers 8 by 8, which is 64
// pixels.
constexpr int cells = 8;           // the target is a grid of 8 x 8 cells of 16 pixels
constexpr int quadPixels = 8 * 8;  // each quad covers half its cell's width and height

// The identity projection and view leave each model matrix to place its quad directly in clip
// space.
std::shared_ptr<InstancedVertexColorShader> makeInstancedShader() {
    auto shader = std::make_shared<InstancedVertexColorShader>();
    shader->build();
    shader->setUniform(Shader::uniformProjection, false, glm::mat4(1.0f));
    shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
    return shader;
}

// One quad in the middle of each of the first `count` cells, row by row.
std::vector<glm::mat4> cellQuads(int count) {
    // Each cell is 2/8 = 0.25 clip units wide. For i = 9, the column is 9 % 8 = 1 and the row is 9
    // / 8 = 1, so the centre is -1 + 1.5 × 0.25 = -0.625 on both axes. Past 64 quads the row
    // wraps, so later quads repeat earlier cells.
    std::vector<glm::vec2> centres;
    for (int i = 0; i < count; ++i) {
        const float cell = 2.0f / cells;
        centres.push_back({-1.0f + (float(i % cells) + 0.5f) * cell, -1.0f + (float(i / cells % cells) + 0.5f) * cell});
    }
    return quadPlacements(centres, 1.0f / cells);
}

class InstanceBufferTest : public InstancingTest {
protected:
    void SetUp() override {
        InstancingTest::SetUp();
        mesh = makeQuadMesh({0.0f, 1.0f, 0.0f, 1.0f});
        mesh->setShader(makeInstancedShader());
    }

    // Pixels covered by one instanced draw of the first `count` cells' quads.
    int coveredByDraw(int count) {
        clearTarget();
        mesh->renderInstances(cellQuads(count));
        return countCovered(readTarget());
    }

    std::shared_ptr<Mesh> mesh;
};

// A mat4 takes 64 bytes, and the storage grows to the larger of double its size and what the draw
// needs. 3 quads need 192 bytes, so 128 doubles to 256. 40 quads need 2560 bytes, which beats 512.
// 41 quads need 2624, so 2560 doubles to 5120. Smaller counts and 0 keep the storage.
TEST_F(InstanceBufferTest, GrowsGeometricallyKeepsItsNameAndDrawsOnlyTheCurrentMatrices) {
    EXPECT_EQ(mesh->instanceBuffer().id(), 0u);
    const struct {
        int instances;
        std::size_t storageBytes;
    } draws[] = {{1, 64}, {2, 128}, {3, 256}, {40, 2560}, {5, 2560}, {40, 2560}, {41, 5120}, {0, 5120}, {2, 5120}};
    GLuint name = 0;
    for (const auto& draw : draws) {
        SCOPED_TRACE(draw.instances);
        // After a 40-quad draw, a 5-quad draw must cover exactly 5 quads, so leftover matrices
        // from the earlier draw must not be drawn.
        EXPECT_EQ(coveredByDraw(draw.instances), draw.instances * quadPixels) << "stale or missing instances";
        EXPECT_EQ(mesh->instanceBuffer().storageBytes(), draw.storageBytes);
        if (name == 0) name = mesh->instanceBuffer().id();
        EXPECT_EQ(mesh->instanceBuffer().id(), name);
        GLint64 glSize = 0;
        // GL's own size for the same buffer name must agree, so growing replaces the storage
        // without creating a new buffer.
        glGetNamedBufferParameteri64v(name, GL_BUFFER_SIZE, &glSize);
        EXPECT_EQ(static_cast<std::size_t>(glSize), draw.storageBytes);
    }
    EXPECT_NE(name, 0u);
    expectNoGlError();
}

TEST_F(InstanceBufferTest, GivesBackStorageAfterALongRunOfSmallDraws) {
    // 2000 quads × 64 bytes = 128,000 bytes. Because the rows wrap, the 2000 quads still cover
    // only the 64 cells.
    const int many = 2000;  // 128,000 bytes, past the trimming floor
    ASSERT_GT(many * sizeof(glm::mat4), nuv::talmo::opengl::CapacityTrim::floorBytes);
    EXPECT_EQ(coveredByDraw(many), cells * cells * quadPixels);
    // This runs afterFills − 1 small draws, one short of the run that trims. The coveredByDraw(3)
    // below is the draw that completes the run, and it shrinks the storage to exactly 3 × 64 = 192
    // bytes.
    for (std::uint32_t i = 0; i + 1 < nuv::talmo::opengl::CapacityTrim::afterFills; ++i) mesh->renderInstances(cellQuads(3));
    EXPECT_EQ(mesh->instanceBuffer().storageBytes(), std::size_t{many} * sizeof(glm::mat4)) << "not yet";
    EXPECT_EQ(coveredByDraw(3), 3 * quadPixels);
    EXPECT_EQ(mesh->instanceBuffer().storageBytes(), 3 * sizeof(glm::mat4));
    EXPECT_EQ(coveredByDraw(4), 4 * quadPixels);
    expectNoGlError();
}

TEST_F(InstanceBufferTest, SteadyDrawsAllocateAndCreateNothing) {
    Cube cube;
    cube.init();
    cube.setShader(makeInstancedShader());
    cube.setScale(glm::vec3(0.05f));
    // Two sizes in turn, as a scene whose instance count changes between frames.
    const std::vector<glm::mat4> large = cellQuads(50);
    const std::vector<glm::mat4> small = cellQuads(7);
    const auto frame = [&] {
        mesh->renderInstances(large);
        mesh->renderInstances(small.data(), small.size());
        cube.renderInstances(small);
        cube.renderInstances(large);
    };
    // llvmpipe compiles a further shader variant on the fifth draw with the same state.
    for (int i = 0; i < 10; ++i) frame();
    const GlCallCount<__glewGenBuffers> genBuffers;
    const GlCallCount<__glewGenVertexArrays> genVertexArrays;
    const GlCallCount<__glewBufferData> bufferData;
    const GlCallCount<__glewDrawElementsInstanced> instancedDraws;
    const std::uint64_t before = allocationCount();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(allocationCount() - before, 0u);
    EXPECT_EQ(genBuffers.count(), 0);
    EXPECT_EQ(genVertexArrays.count(), 0);
    EXPECT_EQ(bufferData.count(), 0) << "the matrices are written in place";
    // Five frames of four renderInstances calls give 20 instanced draws.
    EXPECT_EQ(instancedDraws.count(), 5 * 4) << "one draw call per mesh and call";
    expectNoGlError();
}

// The value starts at -1 so that a failed query can never pass as 0.
GLint boundInteger(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(InstanceBufferTest, LeavesNothingBoundAndItsVertexArrayAsItFoundIt) {
    const GLuint vertexArray = mesh->getVertexArrays().front();
    GLuint callerBuffer = 0;
    glGenBuffers(1, &callerBuffer);
    // The caller's own array buffer binding is not restored. After the draw the binding is 0.
    glBindBuffer(GL_ARRAY_BUFFER, callerBuffer);
    mesh->renderInstances(cellQuads(4));
    EXPECT_EQ(boundInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(boundInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(boundInteger(GL_ARRAY_BUFFER_BINDING), 0) << "as after Mesh::upload";
    // Every input location up to the end of the per-instance ones must be disabled again on the
    // mesh's vertex array.
    for (GLuint location = 0; location < InstanceBuffer::firstLocation + InstanceBuffer::locationCount; ++location) {
        GLint enabled = -1;
        glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE) << "input " << location;
    }
    glDeleteBuffers(1, &callerBuffer);

    // The mesh then draws as it did before with a shader that has no per-instance input.
    const auto plain = quillbeck::test::makeVertexColorShader();
    // A fresh mesh with the plain shader gives the reference picture. The used mesh must match it
    // exactly.
    const auto fresh = makeQuadMesh({0.0f, 1.0f, 0.0f, 1.0f});
    fresh->setShader(plain);
    const glm::mat4 model = cellQuads(1).front();
    clearTarget();
    fresh->render(model, 0);
    const std::vector<glm::u8vec4> expected = readTarget();
    clearTarget();
    mesh->setShader(plain);
    mesh->render(model, 0);
    EXPECT_EQ(countCovered(expected), quadPixels);
    EXPECT_EQ(largestDifference(readTarget(), expected), 0);
    expectNoGlError();
}

}  // namespace
