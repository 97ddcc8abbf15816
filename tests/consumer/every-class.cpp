// A program that uses every public class of the library, built the ways a user takes the
// library in: a class whose dependencies a link line lacks fails here at link time.
// Usage: every-class <model file> <font file>. Draws one frame, prints what it used and
// exits with 0, or 1 with the reason. Every public header path is included, the forwarding
// headers of classes that moved to the internal rooms among them, so each one compiles here.
#include <opengl/Bounds.h>
#include <opengl/CapacityTrim.h>
#include <opengl/Canvas.h>
#include <opengl/GlContext.h>
#include <opengl/GlOwner.h>
#include <opengl/Image.h>
#include <opengl/ImageDecoder.h>
#include <opengl/InstanceBuffer.h>
#include <opengl/Material.h>
#include <opengl/Mesh.h>
#include <opengl/Messages.h>
#include <opengl/Object.h>
#include <opengl/PngFile.h>
#include <opengl/PolygonModeScope.h>
#include <opengl/RenderTarget.h>
#include <opengl/Shader.h>
#include <opengl/ShaderScope.h>
#include <opengl/Texture.h>
#include <opengl/Vertex.h>
#include <opengl/Window.h>
#include <opengl/object/AxisLine.h>
#include <opengl/object/Bounds.h>
#include <opengl/object/Cube.h>
#include <opengl/object/Glyph.h>
#include <opengl/object/GlyphAtlas.h>
#include <opengl/object/Material.h>
#include <opengl/object/Model.h>
#include <opengl/object/Text.h>
#include <opengl/object/TextBounds.h>
#include <opengl/object/TextBox.h>
#include <opengl/object/TextShader.h>
#include <opengl/shader/InstancedLitShader.h>
#include <opengl/shader/InstancedVertexColorShader.h>
#include <opengl/shader/LitShader.h>
#include <opengl/shader/Texture1Shader.h>
#include <opengl/shader/VertexColorShader.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace nuv::talmo::opengl;

namespace {

// One textured triangle.
class Quad : public Object {
public:
    // The shader is held until init() hands it to the mesh.
    explicit Quad(std::shared_ptr<Shader> shader) : Object("Quad"), shader(std::move(shader)) {}

    // Builds a single mesh with the three corners of the unit square's lower-left half and draws
    // them, in index order 0, 1, 2, as one triangle.
    void init() override {
        const std::shared_ptr<Mesh> mesh = addMesh("quadMesh", GL_TRIANGLES);
        mesh->addVertex({{0, 0, 0}, {1, 1, 1, 1}, {0, 0, 1}, {0, 0}});
        mesh->addVertex({{1, 0, 0}, {1, 1, 1, 1}, {0, 0, 1}, {1, 0}});
        mesh->addVertex({{0, 1, 0}, {1, 1, 1, 1}, {0, 0, 1}, {0, 1}});
        mesh->addIndices(0, 1, 2);
        // The upload and the vertex array come after every vertex and index has been added, so
        // they hold the whole triangle.
        mesh->upload(true);
        mesh->createVertexArray(0);
        mesh->setShader(shader);
    }

private:
    std::shared_ptr<Shader> shader;
};

// Returns 1 so that callers can write `return fail(...)` and hand it on as main's exit code.
int fail(const std::string& why) {
    std::fprintf(stderr, "every-class: %s\n", why.c_str());
    return 1;
}

// A headless window draws one red frame: EGL comes with the library on every route.
int drawHeadless() {
    Window offscreen;
    // A 16 x 8 size that isn't square, so a swapped width and height fails the size check below.
    if (offscreen.createHeadless(16, 8) != 0) return fail("no headless window");
    offscreen.setBackgroundColor({1, 0, 0, 1});
    if (offscreen.runFrames(1) != 0) return fail("the headless frame failed");
    const Image picture = offscreen.readPixels();
    if (picture.width != 16 || picture.height != 8) return fail("the headless frame has the wrong size");
    // Only the first pixel's red, green and blue are checked; alpha is not.
    if (picture.rgba[0] != 255 || picture.rgba[1] != 0 || picture.rgba[2] != 0) return fail("the headless frame is not red");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: every-class <model file> <font file>");
    std::vector<std::string> lines;
    // Every library line is kept, so a load failure can quote the latest one and a success can
    // print them all.
    setMessageHandler([&](std::string_view line) { lines.emplace_back(line); });

    // The headless frame runs before any window is created.
    if (drawHeadless() != 0) return 1;
    Window window;
    if (window.create(320, 240, "Every class", false, 0, false) != 0) return fail("no window");
    // The shader builds and uploads below run on the current context, so it must be the window's.
    if (GlContext::current() != window.handle()) return fail("the window's context is not current");

    // Each of the five shaders is built once here, before any object is given it.
    auto colors = std::make_shared<shader::VertexColorShader>();
    colors->build();
    auto textured = std::make_shared<shader::Texture1Shader>();
    textured->build();
    auto lit = std::make_shared<shader::LitShader>();
    lit->build();
    auto instancedColors = std::make_shared<shader::InstancedVertexColorShader>();
    instancedColors->build();
    auto instancedLit = std::make_shared<shader::InstancedLitShader>();
    instancedLit->build();

    object::Cube cube;
    cube.init();
    cube.setShader(colors);
    // Two cubes in one instanced draw.
    object::Cube cubes;
    cubes.init();
    cubes.setShader(instancedColors);
    // Two placements: where the cube is, and 2 units along x.
    const std::vector<glm::mat4> placements = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), {2, 0, 0})};
    object::AxisLine axes;
    axes.init();
    axes.setShader(colors);

    // A mesh of our own, in an object of our own.
    Quad quad(textured);
    quad.init();

    Texture texture;
    const unsigned char white[4] = {255, 255, 255, 255};
    // A 1 x 1 opaque white texture, used by the quad's shader and by the canvas image.
    texture.loadPixels(white, 1, 1, "white");

    // The cube drawn once more, offscreen and multisampled.
    RenderTarget target(64, 64, 4);

    object::Model model;
    try {
        // load() reports failure by throwing std::runtime_error; the message is joined with the
        // library's latest line, if there is one.
        model.load(argv[1]);
    } catch (const std::runtime_error& error) {
        return fail(std::string(error.what()) + ": " + (lines.empty() ? "" : lines.back()));
    }
    model.setShader(lit);

    // A subclass reads the fields under their names.
    struct TextFields : object::Text {
        const Mesh& mesh() const { return textMesh; }
    } text;
    text.loadFont(argv[2]);
    text.setViewport(0, 0, 320, 240);
    const object::TextBounds bounds = text.measureText(std::string_view("Every class"), 16);
    // Null unless the text mesh's shader is a TextShader; this is checked only after the run.
    const auto* textShader = dynamic_cast<const object::TextShader*>(text.mesh().getShader().get());

    Canvas canvas;
    canvas.setViewport(0, 0, 320, 240);

    int frames = 0;
    // frames counts ticks; closing on the second tick ends run() after two frames.
    window.setTickCallback([&](Window* w, double) {
        if (++frames == 2) w->close();
        return 0;
    });
    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4& view) {
        // Each frame's projection and view go to all five shaders before anything is drawn.
        for (const auto& shader :
             std::vector<std::shared_ptr<Shader>>{colors, textured, lit, instancedColors, instancedLit}) {
            shader->setUniform(Shader::uniformProjection, false, projection);
            shader->setUniform(Shader::uniformView, false, view);
        }
        {
            // The texture is bound to unit 0 while the textured shader's scope is open; the scope
            // closes at the brace.
            ShaderScope scope(*textured);
            texture.bind(0);
        }
        axes.render();
        cube.render();
        cubes.renderInstances(placements);
        quad.render();
        model.render();
        text.render();
        text.drawText(std::string_view("Every class"), {4, 4}, 16, {1, 0, 0, 1});
        {
            // While the scope lives, drawing goes to the offscreen target, so glClear clears only
            // the target.
            const RenderTarget::Scope scope = target.bind();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            cube.render();
        }
        canvas.rect({4, 30}, {60, 20}, {0, 0, 0, 0.5f}, 4);
        canvas.polyline({{4, 60}, {30, 80}, {60, 60}}, 1.5f, {1, 1, 0, 1});
        canvas.image(texture.id(), {70, 30}, {8, 8});
        // The rect, polyline and image above are drawn by this call.
        canvas.render();
        return 0;
    });
    const int rc = window.run();
    if (rc != 0) return fail("run() returned " + std::to_string(rc));
    // These checks use results from before and during the run: triangles loaded, text measured,
    // the shader found and the target read back.
    if (model.triangleCount() == 0) return fail("the model has no triangles");
    if (bounds.empty()) return fail("the text measures nothing");
    if (textShader == nullptr) return fail("the text mesh has no TextShader");
    if (target.readPixels().width != 64) return fail("the render target reads back no picture");
    // triangleCount() is cast to unsigned long long to match %llu.
    std::printf("every-class: %d frames; model %llu triangles; text %g px wide; %zu library lines\n", frames,
                static_cast<unsigned long long>(model.triangleCount()), static_cast<double>(bounds.size().x),
                lines.size());
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
    return 0;
}
