/*
 * Exercises Mesh's render guards and vertex-array slots. An undrawable mesh prints one diagnostic,
 * or none when hidden, and draws nothing. Slots below a created one stay empty, recreating a slot
 * deletes the old vertex array, and a released upload still draws from its GPU buffers. Adding
 * indices switches drawing to indexed, and both attribute paths give identical pictures while
 * leaving attributes disabled and no vertex array bound. Each test uploads, creates a slot and
 * sets a shader in some order, then calls render with an identity matrix and a slot.
 */
#include "opengl/Mesh.h"
#include "tests/scene/SceneTest.h"
#include "tests/support/Constants.h"

namespace {

using nuv::talmo::opengl::Mesh;
using quillbeck::test::addQuad;
using quillbeck::test::coloredVertex;
using quillbeck::test::colorNear;
using quillbeck::test::countCovered;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::readAtNdc;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;

using MeshTest = SceneTest;


TEST_F(MeshTest, UndrawableMeshReportsAndDrawsNothing) {
    // -1 marks a case where createVertexArray is never called.
    constexpr int noSlot = -1;
    const struct {
        const char* name;
        bool shader;
        int createdSlot;
        bool visible;
        std::uint32_t renderedSlot;
        const char* diagnostic;
    } cases[] = {
        {"no vertex array yet", true, noSlot, true, 0, "Invalid context id[0 >= 0]. (cubeMesh)\n"},
        {"slot past the created ones", true, 0, true, 3, "Invalid context id[3 >= 1]. (cubeMesh)\n"},
        {"slot equal to the count", true, 1, true, 2, "Invalid context id[2 >= 2]. (cubeMesh)\n"},
        {"no shader", false, 0, true, 0, "Shader is not set. (cubeMesh)\n"},
        {"no shader is reported first", false, noSlot, true, 0, "Shader is not set. (cubeMesh)\n"},
        {"hidden", false, noSlot, false, 0, ""},
        {"hidden but drawable", true, 0, false, 0, ""},
    };
    // The diagnostics read "[slot >= count]": creating slot 1 makes a count of 2, so rendering
    // slot 2 fails. A missing shader is reported before a bad slot, and a hidden mesh prints
    // nothing even when it could not draw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh("cubeMesh", GL_TRIANGLES);
        addQuad(mesh, {-1, -1}, {1, 1}, red);
        // upload(false) keeps the CPU copies of vertices and indices, unlike upload(true) below.
        mesh.upload(false);
        if (c.createdSlot != noSlot) mesh.createVertexArray(static_cast<std::uint32_t>(c.createdSlot));
        if (c.shader) mesh.setShader(makeVertexColorShader());
        mesh.setVisible(c.visible);

        StderrCapture capture;
        mesh.render(identity, c.renderedSlot);
        EXPECT_EQ(capture.text(), c.diagnostic);
        EXPECT_EQ(countCovered(readTarget()), 0);
        expectNoGlError();
    }
}

TEST_F(MeshTest, SlotBelowACreatedOneHoldsNoVertexArrayAndDrawsNothing) {
    Mesh mesh("quad", GL_TRIANGLES);
    addQuad(mesh, {-1, -1}, {1, 1}, red);
    mesh.upload(false);
    mesh.setShader(makeVertexColorShader());
    const GLuint vertexArray = mesh.createVertexArray(2);
    EXPECT_NE(vertexArray, 0u);
    // Creating slot 2 grows the list to three entries and leaves name 0 in slots 0 and 1.
    EXPECT_EQ(mesh.getVertexArrays(), (std::vector<GLuint>{0, 0, vertexArray}));

    StderrCapture capture;
    mesh.render(identity, 0);
    mesh.render(identity, 1);
    // Empty slots inside the list draw nothing and, unlike a slot at or past the count, print
    // nothing.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(countCovered(readTarget()), 0);
    expectNoGlError();

    mesh.render(identity, 2);
    EXPECT_TRUE(colorNear(readAtNdc(0, 0), red, 0));
    expectNoGlError();
}

TEST_F(MeshTest, RecreatingAVertexArrayDeletesTheOldOne) {
    Mesh mesh("quad", GL_TRIANGLES);
    addQuad(mesh, {-1, -1}, {1, 1}, red);
    mesh.upload(false);
    mesh.setShader(makeVertexColorShader());
    const GLuint first = mesh.createVertexArray(0);
    EXPECT_EQ(glIsVertexArray(first), GL_TRUE);
    const GLuint second = mesh.createVertexArray(0);
    EXPECT_NE(second, first);
    // After recreation the first name is no longer a vertex array, so it was deleted and not
    // merely dropped from the list.
    EXPECT_EQ(glIsVertexArray(first), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(second), GL_TRUE);
    EXPECT_EQ(mesh.getVertexArrays(), std::vector<GLuint>{second});

    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(0, 0), red, 0));
    expectNoGlError();
}

TEST_F(MeshTest, ReleasedUploadStillDrawsAndRefillStartsAtZero) {
    Mesh mesh("textMesh", GL_TRIANGLES);
    addQuad(mesh, {-1, -1}, {0, 0}, red);
    mesh.upload(true);
    mesh.createVertexArray(0);
    mesh.setShader(makeVertexColorShader());
    // upload(true) empties the CPU copies while the counts keep what was uploaded: 4 vertices and
    // 6 indices.
    EXPECT_TRUE(mesh.getVertices().empty());
    EXPECT_TRUE(mesh.getIndices().empty());
    EXPECT_EQ(mesh.getVertexCount(), 4u);
    EXPECT_EQ(mesh.getIndexCount(), 6u);

    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, -0.5f), red, 0));
    EXPECT_TRUE(colorNear(readAtNdc(0.5f, 0.5f), glm::vec4(0.0f), 0));
    // After a released upload, the next vertex is numbered from 0 again, not from 4.
    EXPECT_EQ(mesh.addVertex(coloredVertex({0, 0, 0}, red)), 0u);
    expectNoGlError();
}

TEST_F(MeshTest, FirstIndicesSwitchDrawingToIndexed) {
    const glm::vec4 green{0, 1, 0, 1};
    Mesh mesh("mesh", GL_TRIANGLES);
    mesh.addVertex(coloredVertex({-1, -1, 0}, green));
    mesh.addVertex(coloredVertex({1, -1, 0}, green));
    mesh.addVertex(coloredVertex({1, 1, 0}, green));
    mesh.addVertex(coloredVertex({-1, 1, 0}, green));
    mesh.upload(false);
    mesh.createVertexArray(0);
    mesh.setShader(makeVertexColorShader());

    // Four vertices in order: one triangle over the first three, the lower right half.
    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(0.5f, -0.5f), green, 0));
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, 0.5f), glm::vec4(0.0f), 0));

    mesh.addIndices(0, 2, 3);
    mesh.upload(false);
    // The slot is recreated because the first indices bring a new index buffer that the old vertex
    // array does not record.
    mesh.createVertexArray(0);
    clearTarget();
    mesh.render(identity, 0);
    EXPECT_TRUE(colorNear(readAtNdc(0.5f, -0.5f), glm::vec4(0.0f), 0));
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, 0.5f), green, 0));
    expectNoGlError();
}

TEST_F(MeshTest, BothAttributePathsDrawTheSamePictureAndDisableAfterwards) {
    // The direct-state-access path and the glGetVertexArrayIndexediv queries need these 4.5 entry
    // points loaded.
    ASSERT_NE(glEnableVertexArrayAttrib, nullptr);
    ASSERT_NE(glDisableVertexArrayAttrib, nullptr);
    Mesh mesh("mesh", GL_TRIANGLES);
    // Four colours, so that every attribute the picture depends on must be enabled.
    mesh.addVertex(coloredVertex({-0.8f, -0.8f, 0}, {1, 0, 0, 1}));
    mesh.addVertex(coloredVertex({0.8f, -0.8f, 0}, {0, 1, 0, 1}));
    mesh.addVertex(coloredVertex({0.8f, 0.8f, 0}, {0, 0, 1, 1}));
    mesh.addVertex(coloredVertex({-0.8f, 0.8f, 0}, {1, 1, 1, 1}));
    mesh.addIndices(0, 1, 2);
    mesh.addIndices(0, 2, 3);
    mesh.upload(false);
    const GLuint vertexArray = mesh.createVertexArray(0);
    mesh.setShader(makeVertexColorShader());

    std::vector<std::vector<glm::u8vec4>> pictures;
    for (bool directStateAccess : {true, false}) {
        SCOPED_TRACE(directStateAccess ? "4.5 entry points" : "bound vertex array");
        mesh.setDirectStateAccess(directStateAccess);
        clearTarget();
        mesh.render(identity, 0);
        pictures.push_back(readTarget());
        // Every attribute location must be disabled again after render, so state cannot leak into
        // the next draw.
        for (GLuint location = 0; location < 4; ++location) {
            GLint enabled = -1;
            glGetVertexArrayIndexediv(vertexArray, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, GL_FALSE) << "attribute " << location;
        }
        GLint bound = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        expectNoGlError();
    }
    // 0.8 of each half of the target: 102 x 102 pixels.
    EXPECT_NEAR(countCovered(pictures[0]), 102 * 102, 2 * 102);
    EXPECT_EQ(quillbeck::test::largestDifference(pictures[0], pictures[1]), 0);
    // The centre lies on the diagonal from the red to the blue corner.
    EXPECT_TRUE(colorNear(readAtNdc(0, 0), {0.5f, 0.0f, 0.5f, 1.0f}, 3));
}

}  // namespace
