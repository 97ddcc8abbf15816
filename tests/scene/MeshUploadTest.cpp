#include "opengl/Mesh.h"
#include "tests/scene/GlCallCount.h"
#include "tests/scene/SceneTest.h"
#include "tests/support/Constants.h"

#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Vertex;
using quillbeck::test::addQuad;
using quillbeck::test::coloredVertex;
using quillbeck::test::colorNear;
using quillbeck::test::countCovered;
using quillbeck::test::GlCallCount;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::readAtNdc;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;

using MeshUploadTest = SceneTest;


// Returns -1 when the query does not write a size.
GLint bufferSize(GLuint buffer) {
    GLint size = -1;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    return size;
}

// Primitives that one render() sends down the pipeline; 0 when it makes no draw call.
GLuint primitivesDrawn(const Mesh& mesh) {
    // GL_PRIMITIVES_GENERATED counts what render sends even when nothing reaches the target, and
    // asking for GL_QUERY_RESULT waits until the count is ready.
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    mesh.render(identity, 0);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return primitives;
}

// `quads` quads stacked on the same spot, 4 vertices and 6 indices each.
void addQuads(Mesh& mesh, std::size_t quads) {
    for (std::size_t i = 0; i < quads; ++i) addQuad(mesh, {-1, -1}, {1, 1}, red);
}

TEST_F(MeshUploadTest, IndexPastTheVerticesIsReportedAndNothingDrawsUntilAValidUpload) {
    const struct {
        const char* name;
        std::size_t vertexCount;
        std::vector<GLuint> indices;
        const char* diagnostic;
    } cases[] = {
        {"index equal to the vertex count", 3, {0, 1, 2, 0, 2, 3}, "Index 3 out of range (3 vertices). (tri)\n"},
        {"the first offending index is named", 4, {0, 1, 9, 0, 2, 7}, "Index 9 out of range (4 vertices). (tri)\n"},
        {"no vertices at all", 0, {0}, "Index 0 out of range (0 vertices). (tri)\n"},
    };
    const glm::vec3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh("tri", GL_TRIANGLES);
        mesh.setShader(makeVertexColorShader());
        addQuad(mesh, {-1, -1}, {1, 1}, red);
        mesh.upload(true);
        mesh.createVertexArray(0);
        // The valid quad first draws its two triangles.
        EXPECT_EQ(primitivesDrawn(mesh), 2u);

        // The released upload emptied the CPU copies, so these vertices are numbered from 0.
        for (std::size_t i = 0; i < c.vertexCount; ++i) mesh.addVertex(coloredVertex(corners[i], green));
        for (GLuint index : c.indices) mesh.addIndices(index);
        StderrCapture capture;
        mesh.upload(true);
        clearTarget();
        // After the rejected upload, render must draw no primitive at all, not the previous quad.
        EXPECT_EQ(primitivesDrawn(mesh), 0u);
        EXPECT_EQ(capture.text(), c.diagnostic);
        EXPECT_EQ(countCovered(readTarget()), 0);
        expectNoGlError();

        addQuad(mesh, {-1, -1}, {1, 1}, green);
        mesh.upload(true);
        // A valid upload afterwards restores normal drawing.
        EXPECT_EQ(primitivesDrawn(mesh), 2u);
        EXPECT_TRUE(colorNear(readAtNdc(0, 0), green, 0));
        expectNoGlError();
    }
}

TEST_F(MeshUploadTest, RefillKeepsBufferNamesAndVertexArray) {
    Mesh mesh("textMesh", GL_TRIANGLES);
    mesh.setShader(makeVertexColorShader());
    addQuad(mesh, {-1, -1}, {1, 1}, red);
    mesh.upload(true);
    const GLuint vertexArray = mesh.createVertexArray(0);
    const GLuint vertexBuffer = mesh.vertexBufferId();
    const GLuint indexBuffer = mesh.indexBufferId();
    // A vertex takes 48 bytes here: 4 vertices give 192 bytes, and 6 four-byte indices give 24.
    EXPECT_EQ(bufferSize(vertexBuffer), 4 * 48);
    EXPECT_EQ(bufferSize(indexBuffer), 6 * 4);

    const struct {
        const char* name;
        glm::vec2 max;          // of a green quad from (-1, -1)
        bool extraVertex;       // an unused fifth vertex
        int bufferDataCalls;    // new storage for either buffer
        GLint vertexBytes;      // storage afterwards
    } cases[] = {
        {"same size is written in place", {0, 0}, false, 0, 4 * 48},
        {"growth at least doubles the storage", {1, 0}, true, 1, 2 * 4 * 48},
        {"smaller fits the grown storage", {0, 1}, false, 0, 2 * 4 * 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addQuad(mesh, {-1, -1}, c.max, green);
        if (c.extraVertex) mesh.addVertex(coloredVertex({0, 0, 0}, green));
        GlCallCount<__glewBufferData> bufferData;
        mesh.upload(true);
        EXPECT_EQ(bufferData.count(), c.bufferDataCalls);
        EXPECT_EQ(mesh.vertexBufferId(), vertexBuffer);
        EXPECT_EQ(mesh.indexBufferId(), indexBuffer);
        EXPECT_EQ(bufferSize(vertexBuffer), c.vertexBytes);
        // The names are unchanged, so the vertex array built over the first upload still counts as
        // current.
        EXPECT_TRUE(mesh.isVertexArrayCurrent(0));

        // The vertex array built over the first upload draws the new data.
        clearTarget();
        mesh.render(identity, 0);
        // The midpoint between (-1, -1) and max; for max (1, 0) this is (0, -0.5).
        const glm::vec2 inside = (glm::vec2(-1.0f) + c.max) / 2.0f;
        EXPECT_TRUE(colorNear(readAtNdc(inside.x, inside.y), green, 0));
        // (0.5, 0.5) lies outside every green quad here, so an empty pixel there also shows that
        // the earlier full-screen red quad is gone.
        EXPECT_TRUE(colorNear(readAtNdc(0.5f, 0.5f), none, 0));
        EXPECT_EQ(mesh.getVertexArrays(), std::vector<GLuint>{vertexArray});
        expectNoGlError();
    }
}

TEST_F(MeshUploadTest, VertexArrayIsCurrentUntilTheMeshGetsANewBuffer) {
    Mesh mesh("mesh", GL_TRIANGLES);
    mesh.setShader(makeVertexColorShader());
    EXPECT_FALSE(mesh.isVertexArrayCurrent(0));
    for (glm::vec3 corner : {glm::vec3(-1, -1, 0), glm::vec3(1, -1, 0), glm::vec3(-1, 1, 0)}) {
        mesh.addVertex(coloredVertex(corner, red));
    }
    mesh.upload(false);
    EXPECT_FALSE(mesh.isVertexArrayCurrent(0));
    mesh.createVertexArray(0);
    EXPECT_TRUE(mesh.isVertexArrayCurrent(0));
    EXPECT_FALSE(mesh.isVertexArrayCurrent(1));
    mesh.upload(false);
    // Re-uploading into the existing buffers keeps slot 0 current.
    EXPECT_TRUE(mesh.isVertexArrayCurrent(0));

    // The first indices create the index buffer, which the old vertex array does not record.
    mesh.addIndices(0, 1, 2);
    mesh.upload(false);
    EXPECT_FALSE(mesh.isVertexArrayCurrent(0));
    mesh.createVertexArray(0);
    EXPECT_TRUE(mesh.isVertexArrayCurrent(0));
    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, -0.5f), red, 0));
    expectNoGlError();
}

// 3,000 quads: 576,000 bytes of vertices and 72,000 of indices, both above the trim floor.
constexpr std::size_t largeQuads = 3000;

// After a large released upload, trimAfterUploads small uploads in a row must shrink the CPU
// capacity and both GPU buffers to at most trimFloorBytes. A single small upload must not shrink
// them.
TEST_F(MeshUploadTest, RareLargeReleasedUploadGivesItsCapacityBack) {
    Mesh mesh("textMesh", GL_TRIANGLES);
    addQuads(mesh, largeQuads);
    mesh.upload(true);
    const std::size_t largeCapacity = mesh.getVertices().capacity();
    // Sanity check that the large upload really reserved at least 3,000 quads' worth of vertex
    // storage.
    ASSERT_GE(largeCapacity * sizeof(Vertex), largeQuads * 4 * sizeof(Vertex));

    for (std::uint32_t upload = 1; upload <= Mesh::trimAfterUploads; ++upload) {
        addQuads(mesh, 1);
        mesh.upload(true);
        // One small refill after a large one may be followed by another large one.
        if (upload == 1) {
            EXPECT_EQ(mesh.getVertices().capacity(), largeCapacity);
        }
    }
    EXPECT_LE(mesh.getVertices().capacity() * sizeof(Vertex), Mesh::trimFloorBytes);
    EXPECT_LE(mesh.getIndices().capacity() * sizeof(GLuint), Mesh::trimFloorBytes);
    EXPECT_LE(bufferSize(mesh.vertexBufferId()), static_cast<GLint>(Mesh::trimFloorBytes));
    EXPECT_LE(bufferSize(mesh.indexBufferId()), static_cast<GLint>(Mesh::trimFloorBytes));
    EXPECT_EQ(mesh.getVertexCount(), 4u);

    mesh.setShader(makeVertexColorShader());
    mesh.createVertexArray(0);
    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(0, 0), red, 0));
    expectNoGlError();
}

TEST_F(MeshUploadTest, AlternatingLargeAndSmallRefillsKeepTheirStorage) {
    Mesh mesh("textMesh", GL_TRIANGLES);
    addQuads(mesh, largeQuads);
    mesh.upload(true);
    addQuads(mesh, 1);
    mesh.upload(true);
    const Vertex* vertexStorage = mesh.getVertices().data();
    const GLuint* indexStorage = mesh.getIndices().data();
    const GLint vertexBytes = bufferSize(mesh.vertexBufferId());

    GlCallCount<__glewBufferData> bufferData;
    // Large and small refills alternate, so small ones never come in a long run. Over three trim
    // periods the test expects the same data pointers, no glBufferData call and an unchanged
    // buffer size.
    for (std::uint32_t upload = 0; upload < 3 * Mesh::trimAfterUploads; ++upload) {
        addQuads(mesh, upload % 2 == 0 ? largeQuads : 1);
        mesh.upload(true);
    }
    EXPECT_EQ(mesh.getVertices().data(), vertexStorage);
    EXPECT_EQ(mesh.getIndices().data(), indexStorage);
    EXPECT_EQ(bufferData.count(), 0);
    EXPECT_EQ(bufferSize(mesh.vertexBufferId()), vertexBytes);
    expectNoGlError();
}

}  // namespace
