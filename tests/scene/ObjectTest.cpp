#include "opengl/Object.h"
#include "opengl/object/Cube.h"
#include "opengl/object/Text.h"
#include "tests/scene/SceneTest.h"
#include "tests/support/Constants.h"

#include <glm/gtc/matrix_transform.hpp>

#include <memory>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Object;
using nuv::talmo::opengl::object::Cube;
using nuv::talmo::opengl::object::Text;
using quillbeck::test::addQuad;
using quillbeck::test::colorNear;
using quillbeck::test::countCovered;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::readAtNdc;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;

using ObjectTest = SceneTest;


class QuadObject : public Object {
public:
    QuadObject() : Object("QuadObject") {}

    std::shared_ptr<Mesh> addQuadMesh(const std::string& name, glm::vec2 min, glm::vec2 max, glm::vec4 color,
                                      std::shared_ptr<nuv::talmo::opengl::Shader> shader) {
        std::shared_ptr<Mesh> mesh = addMesh(name, GL_TRIANGLES);
        addQuad(*mesh, min, max, color);
        mesh->upload(false);
        mesh->createVertexArray(0);
        mesh->setShader(std::move(shader));
        return mesh;
    }

    void addNullMesh() { meshes.push_back(nullptr); }
};

TEST_F(ObjectTest, MeshesDrawInInsertionOrderAlsoUnderOneName) {
    const auto shader = makeVertexColorShader();
    QuadObject object;
    object.addQuadMesh("back", {-1, -1}, {1, 1}, red, shader);
    object.addQuadMesh("quad", {-1, -1}, {0, 1}, green, shader);
    const auto later = object.addQuadMesh("quad", {-1, 0}, {1, 1}, blue, shader);
    EXPECT_EQ(object.findMesh("quad"), later);

    StderrCapture capture;
    object.render();
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(colorNear(readAtNdc(0.5f, -0.5f), red, 0));
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, -0.5f), green, 0));
    EXPECT_TRUE(colorNear(readAtNdc(-0.5f, 0.5f), blue, 0));
    EXPECT_TRUE(colorNear(readAtNdc(0.5f, 0.5f), blue, 0));
    expectNoGlError();
}

TEST_F(ObjectTest, EachMeshDrawsOnceUnderTheObjectTransform) {
    QuadObject object;
    object.addQuadMesh("quad", {-0.25f, -0.25f}, {0.25f, 0.25f}, {0.25f, 0, 0, 0.25f}, makeVertexColorShader());
    object.setModelMatrix(glm::translate(glm::mat4(1.0f), {0.5f, 0.0f, 0.0f}));
    object.setPosition({0.25f, 0.5f, 0.0f});
    object.setScale({2.0f, 1.0f, 1.0f});

    // Additive blending counts the draws: every one adds 0.25.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    object.render();
    glDisable(GL_BLEND);
    // x: scaled to [-0.5, 0.5], moved to [-0.25, 0.75], then to [0.25, 1.25]; y: [0.25, 0.75].
    EXPECT_TRUE(colorNear(readAtNdc(0.9f, 0.5f), {0.25f, 0, 0, 0.25f}, 1));
    EXPECT_TRUE(colorNear(readAtNdc(0.3f, 0.7f), {0.25f, 0, 0, 0.25f}, 1));
    EXPECT_TRUE(colorNear(readAtNdc(0.0f, 0.0f), glm::vec4(0.0f), 0));
    EXPECT_EQ(countCovered(readTarget()), 48 * 32);
    expectNoGlError();
}

TEST_F(ObjectTest, WithoutMeshesDrawsAndPrintsNothing) {
    Object plain("Object");
    Cube uninitialised;
    StderrCapture capture;
    plain.render();
    uninitialised.render();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(countCovered(readTarget()), 0);
    expectNoGlError();
}

TEST_F(ObjectTest, NullMeshInTheListIsSkipped) {
    QuadObject object;
    object.addNullMesh();
    object.addQuadMesh("quad", {-1, -1}, {1, 1}, red, makeVertexColorShader());
    object.addNullMesh();
    StderrCapture capture;
    object.render();
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(colorNear(readAtNdc(0, 0), red, 0));
    expectNoGlError();
}

// Text owns its offscreen texture itself, not through Object's meshes: only its own
// destructor deletes it. Under AddressSanitizer a destructor that is not virtual also fails
// as a new-delete type mismatch.
TEST_F(ObjectTest, DeletingThroughAnObjectPointerRunsTheSubclassDestructor) {
    struct TextureOfText : Text {
        GLuint texture() const { return colorTexture; }
    };
    auto text = std::make_unique<TextureOfText>();
    text->setViewport(0, 0, 16, 16);
    const GLuint texture = text->texture();
    std::unique_ptr<Object> object = std::move(text);
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);
    object.reset();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    expectNoGlError();
}

TEST_F(ObjectTest, DestructionDeletesTheGlObjectsAndTheLastOwnerTheProgram) {
    auto shader = makeVertexColorShader();
    const GLuint program = shader->programId();
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint vertexArray = 0;
    {
        Cube cube;
        cube.init();
        cube.setShader(shader);
        shader.reset();
        const std::shared_ptr<Mesh>& mesh = cube.getMeshes().front();
        vertexBuffer = mesh->vertexBufferId();
        indexBuffer = mesh->indexBufferId();
        vertexArray = mesh->getVertexArrays().front();
        cube.render();
        EXPECT_EQ(glIsBuffer(vertexBuffer), GL_TRUE);
        EXPECT_EQ(glIsBuffer(indexBuffer), GL_TRUE);
        EXPECT_EQ(glIsVertexArray(vertexArray), GL_TRUE);
        // The mesh is the program's last owner now.
        EXPECT_EQ(glIsProgram(program), GL_TRUE);
    }
    EXPECT_EQ(glIsBuffer(vertexBuffer), GL_FALSE);
    EXPECT_EQ(glIsBuffer(indexBuffer), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    expectNoGlError();
}

}  // namespace

namespace {

// Wireframe draws a filled quad as its outline only, whatever polygon mode the caller had,
// and gives that mode back. The quad's edges lie on pixel centres of the target (32 and 95
// of 128), so each is one exact column or row; its triangles' shared diagonal runs from the
// bottom-left corner to the top-right one.
TEST_F(ObjectTest, WireframeDrawsEdgesOnlyAndRestoresTheCallersPolygonMode) {
    constexpr float edge = 32.5f / 64.0f - 1.0f;  // NDC of pixel centre 32.5
    QuadObject quad;
    quad.addQuadMesh("quadMesh", {edge, edge}, {-edge, -edge}, red, makeVertexColorShader());
    const struct {
        const char* name;
        GLenum callerMode;
        bool wireframe;
        bool filled;  // the quad's middle is drawn
    } cases[] = {
        {"wireframe over fill", GL_FILL, true, false},
        {"wireframe over points", GL_POINT, true, false},
        {"no wireframe keeps fill", GL_FILL, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearTarget();
        glPolygonMode(GL_FRONT_AND_BACK, c.callerMode);
        quad.setWireframe(c.wireframe);
        quad.render();
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        EXPECT_EQ(mode[0], static_cast<GLint>(c.callerMode));
        EXPECT_TRUE(colorNear(quillbeck::test::readPixel(32, 64), red, 0)) << "left edge";
        // Filling leaves out the top edge (its pixel centres lie on it); lines draw it.
        if (!c.filled) {
            EXPECT_TRUE(colorNear(quillbeck::test::readPixel(64, 95), red, 0)) << "top edge";
        }
        EXPECT_TRUE(colorNear(quillbeck::test::readPixel(45, 80), c.filled ? red : glm::vec4(0.0f), 0))
            << "inside, off the diagonal";
        EXPECT_TRUE(colorNear(quillbeck::test::readPixel(20, 64), glm::vec4(0.0f), 0)) << "outside";
        expectNoGlError();
    }
}

}  // namespace
