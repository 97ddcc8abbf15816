// model-viewer [--all-formats] [--output PNG [--size WxH]] [--] PATH: shows a model file
// (glTF, OBJ, PLY, STL, FBX, 3DS or Collada; with --all-formats, whatever assimp reads), lit
// from the camera. Left-drag orbits, the wheel zooms, F frames the model again, O switches between
// perspective and orthographic projection, W between solid and wireframe, and P saves the
// window as model-viewer-<n>.png in the working directory. The overlay names the file over
// the model's centre and gives its mesh, vertex and triangle counts and the frame rate.
//
// With --output it opens no window and needs no display: it draws the framed model as the
// window first shows it, without the overlay, into a headless window of --size pixels
// (1280x720 unless given), writes that picture to PNG and exits with 0; or with 1 and the
// reason as the last line on standard error (a file that cannot be loaded, a size the driver
// cannot make, a PNG that cannot be written); a crashing importer's process may write
// before it. Wrong arguments give the usage line and 2.

#include <opengl/Window.h>
#include <opengl/object/Model.h>
#include <opengl/object/Text.h>
#include <opengl/shader/LitShader.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace nuv::talmo::opengl;

namespace {

const char* const fontPath = "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
const char* const fontPackage = "fonts-naver-d2coding";
constexpr unsigned textPixelSize = 20;                       // pixels
constexpr glm::vec4 textColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 labelColor{1.0f, 0.85f, 0.3f, 1.0f};
constexpr glm::vec2 textPen{10.0f, 10.0f};                   // pixels from the top-left
constexpr float initialYaw = 30.0f;                          // degrees
constexpr float initialPitch = 20.0f;                        // degrees
constexpr glm::vec4 backgroundColor{0.15f, 0.15f, 0.18f, 1.0f};
const char* const usage = "Usage: model-viewer [--all-formats] [--output PNG [--size WxH]] [--] PATH";

struct Size {
    int width = 1280;   // pixels
    int height = 720;   // pixels
};

// A positive number of pixels written in decimal digits only, or nothing.
std::optional<int> parsePixels(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end || value < 1) return std::nullopt;
    return value;
}

// "640x480" as a size; nothing for anything else.
std::optional<Size> parseSize(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = parsePixels(text.substr(0, x));
    const std::optional<int> height = parsePixels(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

struct Options {
    bool allFormats = false;
    std::optional<std::string> output;  // the PNG to write instead of opening a window
    Size size;
    std::string path;                   // the model file
};

// The options, or nothing when the arguments do not fit the usage line.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    bool sizeGiven = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--all-formats") {
            options.allFormats = true;
        } else if (argument == "--output" && i + 1 < argc) {
            options.output = argv[++i];
        } else if (argument == "--size" && i + 1 < argc) {
            const std::optional<Size> size = parseSize(argv[++i]);
            if (!size) return std::nullopt;
            options.size = *size;
            sizeGiven = true;
        } else if (argument.size() > 1 && argument.front() == '-') {
            return std::nullopt;
        } else {
            break;
        }
    }
    if (i != argc - 1 || (sizeGiven && !options.output) || (options.output && options.output->empty())) {
        return std::nullopt;
    }
    options.path = argv[i];
    return options;
}

// "1 mesh", "2 meshes".
std::string count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Looks at the model from the starting angle, from as near as shows all of it.
void frame(Window& window, const object::Model& model) {
    window.setOrbit(initialYaw, initialPitch, window.getDistance());
    window.frameBounds(model.bounds());
}

int runViewer(const std::filesystem::path& path) {
    if (!std::filesystem::exists(fontPath)) {
        std::cerr << "Font not found: " << fontPath << ": install " << fontPackage << std::endl;
        return EXIT_FAILURE;
    }
    Window window;
    if (window.create(1280, 720, "Model viewer", true, 4, true) != 0) return EXIT_FAILURE;
    window.setBackgroundColor(backgroundColor);

    // GL objects come after the window, so they are destroyed while its context exists.
    object::Model model;
    model.load(path);
    auto shader = std::make_shared<shader::LitShader>();
    shader->build();
    model.setShader(shader);
    frame(window, model);

    object::Text text;
    text.loadFont(fontPath);
    text.setViewport(0, 0, static_cast<int>(window.getFramebufferWidth()),
                     static_cast<int>(window.getFramebufferHeight()));
    // File names are UTF-8 on Linux; drawText shows ill-formed bytes as U+FFFD.
    const std::string name = path.filename().string();
    const glm::vec3 centre = model.bounds().center();  // world units
    // Half the name's rectangle: drawn from the projected centre less this, it is centred there.
    const object::TextBounds nameBounds = text.measureText(name, textPixelSize);
    const glm::vec2 nameHalf = (nameBounds.min + nameBounds.max) / 2.0f;
    const std::string counts = count(model.getMeshes().size(), "mesh", "meshes") + ", " +
                               count(model.vertexCount(), "vertex", "vertices") + ", " +
                               count(model.triangleCount(), "triangle", "triangles");
    const float lineHeight = static_cast<float>(text.lineSpacing(textPixelSize));  // pixels
    int screenshots = 0;

    window.setRenderCallback([&](Window* w, double, const glm::mat4& projection, const glm::mat4& view) {
        glEnable(GL_DEPTH_TEST);
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, view);
        model.render();
        const double seconds = w->meanFrameTime();
        char rate[48];  // the frame-rate line, rewritten in place every frame
        std::snprintf(rate, sizeof rate, "%.1f fps (%.2f ms)", seconds > 0 ? 1.0 / seconds : 0.0, seconds * 1000.0);
        // This frame's text, then render(): the overlay shows it in this frame, so the name
        // keeps up with the camera.
        text.drawText(counts, textPen, textPixelSize, textColor);
        text.drawText(rate, textPen + glm::vec2(0.0f, lineHeight), textPixelSize, textColor);
        // The name over the model's centre, wherever the camera shows it; none when the
        // centre is behind the camera or beyond a clip plane.
        if (const std::optional<glm::vec2> pixel = w->projectToPixels(centre)) {
            text.drawText(name, *pixel - nameHalf, textPixelSize, labelColor);
        }
        text.render();
        // Taken once the frame is drawn.
        if (w->wasKeyPressed(GLFW_KEY_P)) {
            const std::string file = "model-viewer-" + std::to_string(++screenshots) + ".png";
            if (w->saveScreenshot(file)) std::cout << "Saved " << file << std::endl;
        }
        // Keys pressed since the last frame, quick taps included. The camera changes once this
        // frame is drawn, so that the next frame's matrices and the name's place agree.
        if (w->wasKeyPressed(GLFW_KEY_F)) frame(*w, model);
        if (w->wasKeyPressed(GLFW_KEY_W)) model.setWireframe(!model.isWireframe());
        if (w->wasKeyPressed(GLFW_KEY_O)) {
            if (w->isPerspective()) {
                w->enableOrthographic();
            } else {
                w->enablePerspective();
            }
        }
        return 0;
    });
    window.setResizeCallback([&](Window*, int width, int height) { text.setViewport(0, 0, width, height); });
    return window.run();  // 0 once the window is closed
}

// Draws the framed model into a headless window of `size` and writes it to `output`. Every
// failure has written its one line by the time this returns 1.
int renderToFile(const std::filesystem::path& path, const std::string& output, Size size) {
    Window window;
    if (window.createHeadless(size.width, size.height) != 0) return EXIT_FAILURE;
    window.setBackgroundColor(backgroundColor);

    object::Model model;
    try {
        model.load(path);
    } catch (const std::runtime_error&) {
        return EXIT_FAILURE;  // load() has written why
    }
    auto shader = std::make_shared<shader::LitShader>();
    shader->build();
    model.setShader(shader);
    frame(window, model);

    window.setRenderCallback([&](Window*, double, const glm::mat4& projection, const glm::mat4& view) {
        glEnable(GL_DEPTH_TEST);
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, view);
        model.render();
        return 0;
    });
    if (window.runFrames(1) != 0) return EXIT_FAILURE;
    return window.saveScreenshot(output) ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << usage << std::endl;
        return 2;
    }
    object::Model::setAllFormats(options->allFormats);
    try {
        if (options->output) return renderToFile(options->path, *options->output, options->size);
        return runViewer(options->path);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}
