// Mesh::setVertices: geometry replaced in one call, for meshes that change every frame.

#include "opengl/Mesh.h"
#include "tests/scene/GlCallCount.h"
#include "tests/scene/SceneTest.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Constants.h"

#include <cmath>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Vertex;
using quillbeck::allocationCount;
using quillbeck::test::coloredVertex;
using quillbeck::test::colorNear;
using quillbeck::test::GlCallCount;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::readAtNdc;
using quillbeck::test::SceneTest;

using DynamicMeshTest = SceneTest;


// The four corners of the rectangle [min, max] in the z = 0 plane.
std::vector<Vertex> corners(glm::vec2 min, glm::vec2 max, glm::vec4 colour) {
    // The corners run counter-clockwise in the xy plane, so quadIndices' triangles 0-1-2 and 0-2-3
    // together cover the rectangle.
    return {coloredVertex({min.x, min.y, 0}, colour), coloredVertex({max.x, min.y, 0}, colour),
            coloredVertex({max.x, max.y, 0}, colour), coloredVertex({min.x, max.y, 0}, colour)};
}

const std::vector<GLuint> quadIndices{0, 1, 2, 0, 2, 3};

// One mesh serves every case, so each case also proves that setVertices discards the previous
// case's vertices and indices.
TEST_F(DynamicMeshTest, EachCallDrawsExactlyTheGeometryItWasGiven) {
    Mesh mesh("points", GL_TRIANGLES);
    mesh.setShader(makeVertexColorShader());
    const struct {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<GLuint> indices;
        glm::vec2 drawnAt;    // NDC
        glm::vec4 colour;     // expected there
        glm::vec2 emptyAt;    // NDC, nothing drawn
    } cases[] = {
        {"a fresh mesh, indexed", corners({-1, -1}, {0, 0}, red), quadIndices, {-0.5f, -0.5f}, red, {0.5f, 0.5f}},
        {"no indices: the vertices in order, though the mesh had indices",
         {coloredVertex({0, 0, 0}, green), coloredVertex({1, 0, 0}, green), coloredVertex({1, 1, 0}, green)},
         {},
         {0.8f, 0.2f},
         green,
         {-0.5f, -0.5f}},
        {"more vertices than before: the buffers grow", [] {
             std::vector<Vertex> v = corners({-1, 0}, {0, 1}, red);
             const std::vector<Vertex> more = corners({0, -1}, {1, 0}, red);
             v.insert(v.end(), more.begin(), more.end());
             return v;
         }(),
         {4, 5, 6, 4, 6, 7},
         {0.5f, -0.5f},
         red,
         {-0.5f, 0.5f}},
        {"nothing at all", {}, {}, {0.5f, -0.5f}, none, {0.5f, 0.5f}},
    };
    // Case 2 draws the unindexed triangle (0,0), (1,0), (1,1), and (0.8, 0.2) lies below its
    // diagonal. Case 3's indices 4 to 7 pick only the lower right square, so the upper left one
    // built from vertices 0 to 3 stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh.setVertices(c.vertices, c.indices);
        clearTarget();
        // The test never calls upload or createVertexArray, so setVertices alone must leave slot 0
        // drawable.
        mesh.render(identity, 0);
        EXPECT_TRUE(colorNear(readAtNdc(c.drawnAt.x, c.drawnAt.y), c.colour, 0));
        EXPECT_TRUE(colorNear(readAtNdc(c.emptyAt.x, c.emptyAt.y), none, 0));
        expectNoGlError();
    }
}

// A line of `count` points along a sine that moves with `phase`.
void fillCurve(std::vector<Vertex>& points, std::size_t count, float phase) {
    points.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // x runs from -1 at i = 0 to exactly 1 at i = count - 1; with count 10000, i = 9999 gives
        // 2 * 9999 / 9999 - 1 = 1.
        const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(count - 1);
        points.push_back(coloredVertex({x, 0.5f * std::sin(8.0f * x + phase), 0}, green));
    }
}

TEST_F(DynamicMeshTest, RefillsOnceTheStorageFitsKeepBuffersAndAllocateNothing) {
    Mesh mesh("curve", GL_LINE_STRIP);
    mesh.setShader(makeVertexColorShader());
    std::vector<Vertex> points;
    // The first setVertices with 10000 points sizes the buffers and the CPU storage that later
    // refills must fit into.
    fillCurve(points, 10000, 0.0f);
    mesh.setVertices(points);
    const GLuint vertexBuffer = mesh.vertexBufferId();
    const std::vector<GLuint> vertexArrays = mesh.getVertexArrays();
    ASSERT_NE(vertexBuffer, 0u);
    ASSERT_EQ(vertexArrays.size(), 1u);

    for (std::size_t count : {10000u, 9000u, 10000u}) {
        SCOPED_TRACE(count);
        // Using the count as the phase makes each refill hold different y values, so the data
        // really changes each time.
        fillCurve(points, count, static_cast<float>(count));
        // Each counter swaps its GLEW pointer for this iteration only and restores it when the
        // iteration ends.
        GlCallCount<__glewGenBuffers> genBuffers;
        GlCallCount<__glewGenVertexArrays> genVertexArrays;
        GlCallCount<__glewBufferData> bufferData;
        // The count is read after fillCurve, so only allocations made inside setVertices are
        // measured.
        const std::uint64_t allocationsBefore = allocationCount();
        mesh.setVertices(points);
        EXPECT_EQ(allocationCount(), allocationsBefore);
        EXPECT_EQ(genBuffers.count() + genVertexArrays.count() + bufferData.count(), 0);
        EXPECT_EQ(mesh.vertexBufferId(), vertexBuffer);
        EXPECT_EQ(mesh.getVertexArrays(), vertexArrays);
        EXPECT_EQ(mesh.getVertexCount(), count);
        expectNoGlError();
    }
}

}  // namespace
