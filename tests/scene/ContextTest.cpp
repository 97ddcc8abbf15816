/*
 * Checks two context rules: OpenGL work with no current context must throw and print the same
 * diagnostic, and a Cube destroyed while another context is current must delete none of its names.
 * The first test runs each shared work case with the context removed and restores the fixture's
 * window context before asserting. OwnerContextTest builds an owner cube, then builds a victim
 * cube in the fixture's context whose names must match numerically. It then destroys the owner and
 * checks that the victim's program, buffers and vertex array survive and still draw.
 */
#include "opengl/Mesh.h"
#include "opengl/Window.h"
#include "opengl/object/Cube.h"
#include "tests/scene/SceneTest.h"
#include "tests/support/GlWorkCases.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using nuv::talmo::opengl::GlContext;
using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::Window;
using nuv::talmo::opengl::object::Cube;
using quillbeck::test::countCovered;
using quillbeck::test::makeVertexColorShader;
using quillbeck::test::SceneTest;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

using ContextTest = SceneTest;

TEST_F(ContextTest, GlWorkWithNoContextCurrentThrows) {
    for (const auto& c : quillbeck::test::glWorkCases()) {
        SCOPED_TRACE(c.name);
        // The entry points stay loaded; only the context is gone.
        GlContext::makeCurrent(nullptr);
        StderrCapture capture;
        const std::string message = thrownMessage(c.action);
        const std::string diagnostic = capture.text();
        // The fixture's context is restored before any expectation, so a failing case still leaves
        // later cases and the fixture with a current context.
        GlContext::makeCurrent(window.context());
        // The thrown message has no trailing newline while the stderr line does, so "X" must pair
        // with a diagnostic "X\n".
        EXPECT_EQ(message + "\n", c.diagnostic);
        EXPECT_EQ(diagnostic, c.diagnostic);
    }
    expectNoGlError();
}

// The four OpenGL names held by a cube's first mesh; the vertex array is the one in slot 0.
struct CubeNames {
    GLuint program;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    GLuint vertexArray;
};

// Reads front(), so the cube needs at least one mesh, which means init() must have run.
CubeNames namesOf(const Cube& cube) {
    const Mesh& mesh = *cube.getMeshes().front();
    return {mesh.getShader()->programId(), mesh.vertexBufferId(), mesh.indexBufferId(), mesh.getVertexArrays()[0]};
}

// A cube with its own shader, made in the current context.
std::unique_ptr<Cube> makeCube() {
    auto cube = std::make_unique<Cube>();
    cube->init();
    cube->setShader(makeVertexColorShader());
    return cube;
}

// The owner's names are made in a second window; the fixture's window then makes other
// objects under the same numbers (a fresh context hands them out in the same order) and is
// current when the owner goes.
class OwnerContextTest : public ContextTest {
protected:
    void expectOwnerLeavesTheNamesAlone(bool ownerWindowDestroyedFirst) {
        auto ownerWindow = std::make_unique<Window>();
        quillbeck::test::WindowOptions options;
        options.width = 64;
        options.height = 64;
        options.resizable = false;
        ASSERT_EQ(quillbeck::test::createWindow(*ownerWindow, options), 0);
        std::unique_ptr<Cube> owner = makeCube();
        const CubeNames owned = namesOf(*owner);
        GlContext::makeCurrent(window.context());
        // With true, the owner's window and context are gone before the owner cube, which still
        // holds names.
        if (ownerWindowDestroyedFirst) ownerWindow.reset();

        const std::unique_ptr<Cube> victim = makeCube();
        const CubeNames made = namesOf(*victim);
        // These are ASSERTs because a later deletion by the owner would only hit the victim's
        // objects when the numbers coincide.
        ASSERT_EQ(made.program, owned.program);
        ASSERT_EQ(made.vertexBuffer, owned.vertexBuffer);
        ASSERT_EQ(made.indexBuffer, owned.indexBuffer);
        ASSERT_EQ(made.vertexArray, owned.vertexArray);

        StderrCapture capture;
        owner.reset();
        // Two lines, one for the mesh and then one for its shader program, each refusing to delete
        // in a context that is not its own.
        EXPECT_EQ(capture.text(),
                  "Mesh \"cubeMesh\" left alone: the OpenGL context it was made in is not current\n"
                  "Shader program " + std::to_string(owned.program) +
                      " left alone: the OpenGL context it was made in is not current\n");
        EXPECT_EQ(glIsProgram(made.program), GL_TRUE);
        EXPECT_EQ(glIsBuffer(made.vertexBuffer), GL_TRUE);
        EXPECT_EQ(glIsBuffer(made.indexBuffer), GL_TRUE);
        EXPECT_EQ(glIsVertexArray(made.vertexArray), GL_TRUE);
        // A covered pixel shows that the victim's surviving names still form a working draw.
        victim->render();
        EXPECT_GT(countCovered(readTarget()), 0);
        expectNoGlError();
    }
};

TEST_F(OwnerContextTest, DestroyedUnderAnotherWindowsContextLeavesItsNamesAlone) {
    expectOwnerLeavesTheNamesAlone(false);
}

TEST_F(OwnerContextTest, DestroyedAfterItsWindowLeavesTheCurrentContextsNamesAlone) {
    expectOwnerLeavesTheNamesAlone(true);
}

}  // namespace
