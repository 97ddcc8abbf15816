/*
 * Tests the Cube and AxisLine objects: their exact vertex and index tables after init(), the
 * outward winding of the cube's triangles, and how setShader depends on being called after init().
 * It also checks what they render. The rendering tests use a 45-degree square perspective and a
 * lookAt view and project known points to pixels. They then compare read-back colours with the
 * cube's affine colour rule or with each axis's colour. The SceneTest fixture supplies the render
 * target, clearing, readback and the OpenGL error check.
 */
#include "opengl/object/AxisLine.h"
#include "opengl/object/Cube.h"
#include "tests/scene/SceneTest.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Object;
using nuv::talmo::opengl::Vertex;
using nuv::talmo::opengl::object::AxisLine;
using nuv::talmo::opengl::object::Cube;
using quillbeck::test::colorNear;
using quillbeck::test::countCovered;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::projectToPixel;
using quillbeck::test::readPixel;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;

using CubeAxisLineTest = SceneTest;

// The expected coordinate and colour of one vertex; expectMesh requires every other vertex field
// to be zero.
struct CornerRow {
    glm::vec3 coord;
    glm::vec4 color;
};

// Corners at plus or minus 1 whose colours follow cubeColorAt: for example (1, -1, -1) gives (1,
// 1, 1, 1) and (-1, 1, 1) gives black.
const CornerRow cubeVertices[] = {
    {{-1, 1, 1}, {0, 0, 0, 1}},   {{1, 1, 1}, {0, 0, 1, 1}},   {{-1, 1, -1}, {0, 1, 0, 1}},
    {{1, 1, -1}, {0, 1, 1, 1}},   {{-1, -1, 1}, {1, 0, 0, 1}}, {{1, -1, 1}, {1, 0, 1, 1}},
    {{-1, -1, -1}, {1, 1, 0, 1}}, {{1, -1, -1}, {1, 1, 1, 1}},
};
// Twelve triangles, two per face, which the winding test below requires to turn counter-clockwise
// when seen from outside.
const std::vector<GLuint> cubeIndices{0, 1, 2, 2, 1, 3, 2, 3, 6, 6, 3, 7, 3, 1, 7, 7, 1, 5,
                                      0, 2, 4, 4, 2, 6, 1, 0, 5, 5, 0, 4, 5, 4, 7, 7, 4, 6};

// Three segments from the origin to 255 along each positive axis, each in that axis's colour; the
// negative half-axes have no vertices.
const CornerRow axisVertices[] = {
    {{0, 0, 0}, {1, 0, 0, 1}}, {{255, 0, 0}, {1, 0, 0, 1}}, {{0, 0, 0}, {0, 1, 0, 1}},
    {{0, 255, 0}, {0, 1, 0, 1}}, {{0, 0, 0}, {0, 0, 1, 1}}, {{0, 0, 255}, {0, 0, 1, 1}},
};
// GL_LINES pairs consecutive indices, so 0-1, 2-3 and 4-5 are the X, Y and Z segments.
const std::vector<GLuint> axisIndices{0, 1, 2, 3, 4, 5};

// Colour of a point on the cube's surface: every corner follows this affine rule.
glm::vec4 cubeColorAt(glm::vec3 point) {
    // Each channel is affine in one coordinate, so colours interpolated across a flat face equal
    // this rule at every interior point, not just at the corners.
    return {(1.0f - point.y) / 2.0f, (1.0f - point.z) / 2.0f, (1.0f + point.x) / 2.0f, 1.0f};
}

// An aspect of 1 matches the square render target.
const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 100.0f);

// rowCount is deduced from the array's extent, so the vertex count check cannot drift from the
// table.
template <std::size_t rowCount>
void expectMesh(const Object& object, const char* meshName, GLenum mode, const CornerRow (&rows)[rowCount],
                const std::vector<GLuint>& indices) {
    // An ASSERT, because front() below needs the single mesh to exist.
    ASSERT_EQ(object.getMeshes().size(), 1u);
    const Mesh& mesh = *object.getMeshes().front();
    // The mesh must be findable by name as the very same shared object, not a copy.
    EXPECT_EQ(object.findMesh(meshName).get(), &mesh);
    EXPECT_EQ(mesh.getName(), meshName);
    EXPECT_EQ(mesh.getMode(), mode);
    ASSERT_EQ(mesh.getVertices().size(), rowCount);
    for (std::size_t i = 0; i < rowCount; ++i) {
        SCOPED_TRACE(i);
        const Vertex& vertex = mesh.getVertices()[i];
        EXPECT_EQ(vertex.coord, rows[i].coord);
        EXPECT_EQ(vertex.color, rows[i].color);
        EXPECT_EQ(vertex.normal, glm::vec3(0.0f));
        EXPECT_EQ(vertex.uv, glm::vec2(0.0f));
    }
    EXPECT_EQ(mesh.getIndices(), indices);
    // Uploaded, with the CPU copies kept, and drawable through slot 0.
    EXPECT_EQ(mesh.getVertexCount(), rowCount);
    EXPECT_EQ(mesh.getIndexCount(), indices.size());
    ASSERT_EQ(mesh.getVertexArrays().size(), 1u);
    EXPECT_NE(mesh.getVertexArrays()[0], 0u);
}

TEST_F(CubeAxisLineTest, InitBuildsTheExactTables) {
    Cube cube;
    AxisLine axisLine;
    EXPECT_EQ(cube.getName(), "Cube");
    EXPECT_EQ(axisLine.getName(), "AxisLine");
    // A fresh Cube has no meshes until init() builds them.
    EXPECT_TRUE(cube.getMeshes().empty());
    cube.init();
    axisLine.init();
    {
        SCOPED_TRACE("Cube");
        expectMesh(cube, "cubeMesh", GL_TRIANGLES, cubeVertices, cubeIndices);
    }
    {
        SCOPED_TRACE("AxisLine");
        expectMesh(axisLine, "axisLineMesh", GL_LINES, axisVertices, axisIndices);
    }
    expectNoGlError();
}

TEST_F(CubeAxisLineTest, CubeTrianglesTurnCounterClockwiseFromOutside) {
    Cube cube;
    cube.init();
    const Mesh& mesh = *cube.getMeshes().front();
    const std::vector<Vertex>& vertices = mesh.getVertices();
    const std::vector<GLuint>& indices = mesh.getIndices();
    ASSERT_EQ(indices.size(), 36u);
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        SCOPED_TRACE(i / 3 + 1);
        const glm::vec3 a = vertices[indices[i]].coord;
        const glm::vec3 b = vertices[indices[i + 1]].coord;
        const glm::vec3 c = vertices[indices[i + 2]].coord;
        // Worked with the first triangle (-1,1,1), (1,1,1), (-1,1,-1): the edges (2,0,0) and
        // (0,0,-2) cross to (0,4,0), and its dot with the centroid (-1/3,1,1/3) is 4, which is
        // positive.
        const glm::vec3 normal = glm::cross(b - a, c - a);
        // The centroid lies on a face, so it points away from the centre at the origin.
        EXPECT_GT(glm::dot(normal, (a + b + c) / 3.0f), 0.0f);
    }
}

TEST_F(CubeAxisLineTest, ShaderGivenBeforeInitReachesNoMesh) {
    const auto shader = makeVertexColorShader();
    Cube cube;
    AxisLine axisLine;
    cube.setShader(shader);
    axisLine.setShader(shader);
    cube.init();
    axisLine.init();
    // A use count of 1 shows that neither object kept the shader, since before init() there was no
    // mesh to hand it to.
    EXPECT_EQ(shader.use_count(), 1);

    StderrCapture capture;
    cube.render();
    axisLine.render();
    EXPECT_EQ(capture.text(), "Shader is not set. (cubeMesh)\nShader is not set. (axisLineMesh)\n");
    EXPECT_EQ(countCovered(readTarget()), 0);
    expectNoGlError();
}

TEST_F(CubeAxisLineTest, ShaderReachesEveryMeshOfARepeatedInit) {
    const auto shader = makeVertexColorShader();
    Cube cube;
    cube.init();
    // A second init() appends another mesh rather than replacing the first, giving two meshes with
    // the same name.
    cube.init();
    cube.setShader(shader);
    ASSERT_EQ(cube.getMeshes().size(), 2u);
    for (const auto& mesh : cube.getMeshes()) EXPECT_EQ(mesh->getShader(), shader);
    // With duplicate names, findMesh returns the later mesh.
    EXPECT_EQ(cube.findMesh("cubeMesh"), cube.getMeshes().back());
}

// The point of the plane through `planePoint` with normal `planeNormal` that the centre of
// `pixel` shows.
glm::vec3 surfacePointAt(const glm::mat4& viewProjection, glm::ivec2 pixel, glm::vec3 planePoint,
                         glm::vec3 planeNormal) {
    // The pixel centre is mapped into NDC: index i becomes (i + 0.5) / targetSize * 2 - 1, so
    // pixel 0 lies just inside -1.
    const glm::vec2 ndc = (glm::vec2(pixel) + 0.5f) / float(SceneTest::targetSize) * 2.0f - 1.0f;
    const glm::mat4 inverse = glm::inverse(viewProjection);
    // Unprojecting at NDC depth -1 and 1, then dividing by w, gives world-space points on the near
    // and far planes along the pixel's ray.
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 from = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 to = glm::vec3(farPoint) / farPoint.w;
    // Ray-plane intersection: t is the fraction of the near-to-far segment at which the ray meets
    // the plane. Every case's eye faces its plane, so the denominator is nonzero.
    const float t = glm::dot(planePoint - from, planeNormal) / glm::dot(to - from, planeNormal);
    return from + t * (to - from);
}

TEST_F(CubeAxisLineTest, CubeFacesShowTheColorRule) {
    const struct {
        const char* name;
        glm::vec3 eye;
        glm::vec3 up;
        glm::vec3 point;   // on the face that looks at the eye
        glm::vec3 normal;  // of that face
    } cases[] = {
        {"front", {0, 0, 6}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"back", {0, 0, -6}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
        {"right", {6, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
        {"left", {-6, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 0, 0}},
        {"top", {0, 6, 0}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}},
        {"bottom", {0, -6, 0}, {0, 0, 1}, {0, -1, 0}, {0, -1, 0}},
        {"front, off centre", {0, 0, 6}, {0, 1, 0}, {0.5f, -0.4f, 1}, {0, 0, 1}},
        {"top, oblique eye", {4, 3, 5}, {0, 1, 0}, {0.3f, 1, 0.2f}, {0, 1, 0}},
        {"right, oblique eye", {4, 3, 5}, {0, 1, 0}, {1, -0.5f, 0.6f}, {1, 0, 0}},
    };
    Cube cube;
    cube.init();
    cube.setShader(makeVertexColorShader(projection));
    // Every case changes only the view uniform of the shader that setShader gave to the mesh.
    const auto& shader = cube.getMeshes().front()->getShader();
    // The depth test is needed here so that the face nearest the eye covers the faces behind it.
    glEnable(GL_DEPTH_TEST);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::mat4 view = glm::lookAt(c.eye, glm::vec3(0.0f), c.up);
        shader->setUniform(nuv::talmo::opengl::Shader::uniformView, false, view);
        clearTarget();
        cube.render();
        // The projected pixel's centre is not exactly c.point, so the colour is checked against
        // the rule at the point that pixel actually shows.
        const glm::ivec2 pixel = projectToPixel(projection * view, c.point);
        const glm::vec3 shown = surfacePointAt(projection * view, pixel, c.point, c.normal);
        // An ASSERT, so that a pixel landing on the wrong face or off the cube stops the case
        // before the colour check.
        ASSERT_LT(glm::distance(shown, c.point), 0.1f);
        EXPECT_TRUE(colorNear(readPixel(pixel.x, pixel.y), cubeColorAt(shown), 2));
    }
    glDisable(GL_DEPTH_TEST);
    expectNoGlError();
}

// If every triangle is wound counter-clockwise from outside, culling back faces gives exactly the
// picture that depth testing gives.
TEST_F(CubeAxisLineTest, BackFaceCullingRemovesOnlyHiddenSides) {
    const glm::mat4 view = glm::lookAt(glm::vec3(4, 3, 5), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    Cube cube;
    cube.init();
    cube.setShader(makeVertexColorShader(projection, view));
    cube.setModelMatrix(glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(1, 1, 0)));

    glEnable(GL_DEPTH_TEST);
    cube.render();
    glDisable(GL_DEPTH_TEST);
    const std::vector<glm::u8vec4> withDepth = readTarget();

    // Without depth testing, any inner side left over would paint over the outer ones.
    clearTarget();
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    cube.render();
    glDisable(GL_CULL_FACE);
    const std::vector<glm::u8vec4> culled = readTarget();

    // More than 1500 covered pixels keeps the equality below from passing on an empty picture.
    EXPECT_GT(countCovered(withDepth), 1500);
    EXPECT_EQ(quillbeck::test::largestDifference(withDepth, culled), 0);
    expectNoGlError();
}

// Whether a pixel of exactly `color` lies within one pixel of `center`.
bool colorAround(glm::ivec2 center, glm::vec4 color) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (colorNear(readPixel(center.x + dx, center.y + dy), color, 0)) return true;
        }
    }
    return false;
}

TEST_F(CubeAxisLineTest, AxisLinesShowWhereTheAxesProject) {
    const glm::mat4 view = glm::lookAt(glm::vec3(4, 3, 5), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    AxisLine axisLine;
    axisLine.init();
    axisLine.setShader(makeVertexColorShader(projection, view));
    axisLine.render();

    const struct {
        const char* name;
        glm::vec3 point;
        glm::vec4 color;
    } cases[] = {
        {"X in red", {2, 0, 0}, {1, 0, 0, 1}},
        {"Y in green", {0, 2, 0}, {0, 1, 0, 1}},
        {"Z in blue", {0, 0, 2}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each point sits at 2 along its axis, well inside the 255-long segment.
        EXPECT_TRUE(colorAround(projectToPixel(projection * view, c.point), c.color));
    }
    // The negative half-axes are not drawn.
    for (const glm::vec3 point : {glm::vec3(-2, 0, 0), glm::vec3(0, -2, 0), glm::vec3(0, 0, -2)}) {
        const glm::ivec2 pixel = projectToPixel(projection * view, point);
        // Exact zero means the cleared background, so nothing was drawn there.
        EXPECT_TRUE(colorNear(readPixel(pixel.x, pixel.y), glm::vec4(0.0f), 0));
    }
    expectNoGlError();
}

}  // namespace
