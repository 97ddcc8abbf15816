/*
 * Checks the matrix arithmetic of meshes and objects and the bookkeeping of their contents, all
 * without a GL context. One table of cases gives a parent, local matrix, position, scale and a
 * point with where it must land. That table is run through Mesh::modelMatrix and through Object's
 * world matrix, so both classes are held to the same order of factors. Further tests check that
 * Object's model matrix round-trips, how addMesh treats a repeated name, and how a mesh collects
 * vertices and indices before any upload.
 */
#include "opengl/Mesh.h"
#include "opengl/Object.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <vector>

// Nothing here needs a GL context: constructing, filling and destroying a mesh that was
// never uploaded makes no GL call.
namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Object;
using nuv::talmo::opengl::Vertex;

::testing::AssertionResult matricesNear(const glm::mat4& actual, const glm::mat4& expected) {
    // glm matrices are indexed [column][row]. The first element off by more than 1e-5 fails and
    // names its place; the tolerance is needed because a turn built from radians(90) leaves
    // cosines near zero but not exactly zero.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (std::abs(actual[column][row] - expected[column][row]) > 1e-5f) {
                return ::testing::AssertionFailure() << "element [" << column << "][" << row << "] is "
                                                     << actual[column][row] << ", expected "
                                                     << expected[column][row];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

glm::vec3 transformPoint(const glm::mat4& matrix, glm::vec3 point) {
    // With w set to 1 the translation column applies; the result's w is dropped, which is exact
    // for the affine matrices used here.
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// Rotation by 90 degrees about Z: (1, 0, 0) goes to (0, 1, 0).
const glm::mat4 quarterTurn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));

// In each case, parent and matrix are the outer two factors and position and scale the inner two.
// Traced through the last case: (1,0,0) scaled by 2 is (2,0,0), the local +1 in x makes it
// (3,0,0), and the parent's quarter turn gives (0,3,0).
struct TransformCase {
    const char* name;
    glm::mat4 parent;
    glm::mat4 matrix;
    glm::vec3 position;
    glm::vec3 scale;
    glm::vec3 point;
    glm::vec3 expected;
};

// Scaled first, then translated, then the local matrix, then the parent.
const TransformCase transformCases[] = {
    {"defaults give the parent", glm::translate(glm::mat4(1.0f), {5, 6, 7}), glm::mat4(1.0f), {0, 0, 0},
     {1, 1, 1}, {1, 2, 3}, {6, 8, 10}},
    {"scale before translation", glm::mat4(1.0f), glm::mat4(1.0f), {10, 0, 0}, {2, 3, 4}, {1, 1, 1},
     {12, 3, 4}},
    {"translation before matrix", glm::mat4(1.0f), quarterTurn, {1, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}},
    {"matrix before parent", glm::translate(glm::mat4(1.0f), {5, 0, 0}), quarterTurn, {0, 0, 0}, {1, 1, 1},
     {2, 0, 0}, {5, 2, 0}},
    {"parent outermost", quarterTurn, glm::translate(glm::mat4(1.0f), {1, 0, 0}), {0, 0, 0}, {2, 2, 2},
     {1, 0, 0}, {0, 3, 0}},
};

TEST(MeshModelMatrix, IsParentTimesMatrixTimesTranslationTimesScale) {
    for (const TransformCase& c : transformCases) {
        SCOPED_TRACE(c.name);
        Mesh mesh("mesh", GL_TRIANGLES);
        mesh.setMatrix(c.matrix);
        mesh.setPosition(c.position);
        // In the second case, (1,1,1) scaled by (2,3,4) is (2,3,4) and then moves to (12,3,4);
        // translating first would have given (22,3,4).
        mesh.setScale(c.scale);
        const glm::mat4 model = mesh.modelMatrix(c.parent);
        const glm::vec3 moved = transformPoint(model, c.point);
        EXPECT_NEAR(moved.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(moved.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(moved.z, c.expected.z, 1e-5f);
        // The whole matrix is also compared with the product written out, which catches a wrong
        // order that a single point might still land through.
        const glm::mat4 product = c.parent * c.matrix * glm::translate(glm::mat4(1.0f), c.position) *
                                  glm::scale(glm::mat4(1.0f), c.scale);
        EXPECT_TRUE(matricesNear(model, product));
    }
}

// Exposes the matrix that render() hands to every mesh.
class ObjectProbe : public Object {
public:
    ObjectProbe() : Object("Probe") {}
    using Object::addMesh;
    using Object::worldMatrix;
};

// Object's world matrix takes no parent, so the case's parent is multiplied on here; that lets the
// same table hold for both classes.
TEST(ObjectWorldMatrix, IsMatrixTimesTranslationTimesScale) {
    for (const TransformCase& c : transformCases) {
        SCOPED_TRACE(c.name);
        ObjectProbe object;
        object.setModelMatrix(c.matrix);
        object.setPosition(c.position);
        object.setScale(c.scale);
        const glm::vec3 moved = transformPoint(c.parent * object.worldMatrix(), c.point);
        EXPECT_NEAR(moved.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(moved.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(moved.z, c.expected.z, 1e-5f);
    }
}

TEST(ObjectModelMatrix, RoundTripsAllSixteenValues) {
    ObjectProbe object;
    glm::mat4 matrix;
    // The values i*i - 7.5 are distinct and exact in float, so a transposed or reordered store
    // fails the exact comparison. For example, i = 6 fills element [1][2] with 28.5.
    for (int i = 0; i < 16; ++i) matrix[i / 4][i % 4] = static_cast<float>(i * i) - 7.5f;
    object.setModelMatrix(matrix);
    EXPECT_EQ(object.modelMatrix(), matrix);
    // The default position and scale leave the matrix as it is.
    EXPECT_EQ(object.worldMatrix(), matrix);
}

TEST(ObjectAddMesh, SameNameKeepsBothInOrderAndMapsTheLater) {
    ObjectProbe object;
    const auto first = object.addMesh("quad", GL_TRIANGLES);
    const auto other = object.addMesh("other", GL_LINES);
    const auto second = object.addMesh("quad", GL_LINES);
    // Besides the locals, the list holds both and the map only the later one.
    EXPECT_EQ(first.use_count(), 2);
    // Worked count: second is held by the local, the list and the map, making 3. The first 'quad'
    // lost its map entry to the later one, so it has 2.
    EXPECT_EQ(second.use_count(), 3);
    const std::vector<std::shared_ptr<Mesh>> expected{first, other, second};
    EXPECT_EQ(object.getMeshes(), expected);
    // For a repeated name, findMesh returns the mesh added last; for a name never added, it
    // returns nullptr.
    EXPECT_EQ(object.findMesh("quad"), second);
    EXPECT_EQ(object.findMesh("other"), other);
    EXPECT_EQ(object.findMesh("missing"), nullptr);
    EXPECT_EQ(second->getName(), "quad");
    EXPECT_EQ(second->getMode(), static_cast<GLenum>(GL_LINES));
}

TEST(MeshFill, AddVertexReturnsIndexAndEveryAddIndicesAppendsInOrder) {
    Mesh mesh("mesh", GL_TRIANGLES);
    EXPECT_FALSE(mesh.isIndexed());
    // addVertex returns the new vertex's position in the list, so the i-th add on an empty mesh
    // returns i.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.addVertex(Vertex{glm::vec3(float(i)), glm::vec4(1.0f), glm::vec3(0.0f), glm::vec2(0.0f)}),
                  i);
    }
    EXPECT_EQ(mesh.getVertices()[2].coord, glm::vec3(2.0f));

    // A single index is enough to make the mesh indexed. The calls with one to four indices each
    // append in the order their arguments are given.
    mesh.addIndices(7);
    EXPECT_TRUE(mesh.isIndexed());
    mesh.addIndices(6, 5);
    mesh.addIndices(4, 3, 2);
    mesh.addIndices(1, 0, 9, 8);
    const std::vector<GLuint> expected{7, 6, 5, 4, 3, 2, 1, 0, 9, 8};
    EXPECT_EQ(mesh.getIndices(), expected);
    // Nothing is uploaded until upload() is called.
    EXPECT_EQ(mesh.getVertexCount(), 0u);
    EXPECT_EQ(mesh.getIndexCount(), 0u);
}

}  // namespace
