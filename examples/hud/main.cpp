// hud: a text overlay over a turning cube, written with UTF-8 strings. A title and a paragraph
// of English and Korean lines are stacked by their measured sizes on a rounded translucent
// panel (a Canvas shape), and a status block is placed in the bottom-right corner from its
// own. D2Coding has no U+2630 (☰), so DejaVu Sans is added as a fallback font for it.
//
// A second overlay shapes its text, in the top-right corner: a kerned line, a right-to-left
// line in Hebrew and Arabic, a paragraph wrapped and centred in a box, and colour emoji.

#include <opengl/Canvas.h>
#include <opengl/Window.h>
#include <opengl/object/Cube.h>
#include <opengl/object/Text.h>
#include <opengl/object/TextBox.h>
#include <opengl/shader/VertexColorShader.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

using namespace nuv::talmo::opengl;

struct FontFile {
    const char* path;
    const char* package;
};
const FontFile mainFont{"/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc",
                        "fonts-naver-d2coding"};
const FontFile symbolFont{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"};
const FontFile emojiFont{"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "fonts-noto-color-emoji"};

constexpr unsigned titleSize = 32;  // pixels per em
constexpr unsigned bodySize = 18;   // pixels per em
constexpr float margin = 24.0f;     // pixels between the text and the window's edges
constexpr float padding = 12.0f;    // pixels between the text and its panel's edges
constexpr float panelRadius = 10.0f;
const glm::vec4 panelColor{0.0f, 0.0f, 0.0f, 0.55f};  // translucent black
const glm::vec4 titleColor{1.0f, 0.75f, 0.0f, 1.0f};  // amber, #ffbf00
const glm::vec4 bodyColor{1.0f, 1.0f, 1.0f, 1.0f};    // white
const glm::vec4 statusColor{0.4f, 1.0f, 0.6f, 1.0f};  // green, #66ff99
const glm::vec4 worldColor{0.55f, 0.8f, 1.0f, 1.0f};   // sky blue, #8cccff
constexpr float worldWidth = 330.0f;                   // pixels: the shaped block's box

const char* const title = "☰ Quillbeck HUD";
const char* const paragraph =
    "Every string here is UTF-8 and measured.\n"
    "한글과 영어가 한 문단에 섞여 있습니다.\n"
    "The title's symbol is from a fallback font.";

// Kerned pairs (AV, Ta, To) and a ligature (ffi) show only when shaped.
const char* const kernedLine = "AVATAR Tavern · To office";
const char* const rightToLeftLine = "שלום עולם · مرحبا بالعالم";
const char* const wrappedParagraph =
    "This paragraph is broken into lines that fit the box and each line is centred in it.";
const char* const emojiLine = "🚀 🌍 🦊 🎉";  // none of them in DejaVu Sans

// The shaped block, right-aligned in a box at the top-right corner: each part starts a
// quarter line below the one before it.
void drawWorldBlock(object::Text& world, float windowWidth) {
    glm::vec2 pen{windowWidth - margin - worldWidth, margin};
    const struct {
        const char* text;
        unsigned size;
        object::TextAlign align;
    } parts[] = {{kernedLine, bodySize, object::TextAlign::Right},
                 {rightToLeftLine, bodySize, object::TextAlign::Right},
                 {wrappedParagraph, bodySize, object::TextAlign::Center},
                 {emojiLine, titleSize, object::TextAlign::Right}};
    for (const auto& part : parts) {
        const object::TextBox box{worldWidth, part.align};
        world.drawText(part.text, pen, part.size, worldColor, box);
        pen.y += world.measureText(part.text, part.size, box).max.y + world.lineSpacing(bodySize) / 4.0f;
    }
}

bool fontsInstalled() {
    for (const FontFile& font : {mainFont, symbolFont, emojiFont}) {
        if (std::filesystem::exists(font.path)) continue;
        std::cerr << "Font not found: " << font.path << ": install " << font.package << std::endl;
        return false;
    }
    return true;
}

int main() {
    if (!fontsInstalled()) return 1;
    Window window;
    if (window.create(800, 600, "HUD", true, 4, true) != 0) return 1;
    // GL objects come after the window, so they are destroyed while its context exists.
    object::Cube cube;
    cube.init();
    auto shader = std::make_shared<shader::VertexColorShader>();
    shader->build();
    cube.setShader(shader);

    object::Text text;
    // The status changes every frame: drawn straight into the frame, it costs one pass over
    // its pixels instead of a draw into the offscreen texture and a composite of it.
    text.setOffscreen(false);
    text.loadFont(mainFont.path);
    text.addFallbackFont(symbolFont.path);
    text.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));
    object::Text world;
    world.loadFont(symbolFont.path);
    world.addFallbackFont(emojiFont.path);
    world.setShaping(true);
    world.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));
    Canvas canvas;
    canvas.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));

    // The paragraph starts half a body line below the title's lowest pixel.
    const glm::vec2 titlePen{margin, margin};
    const float titleBottom = titlePen.y + text.measureText(title, titleSize).max.y;
    const glm::vec2 paragraphPen{margin, titleBottom + text.lineSpacing(bodySize) / 2.0f};
    // The panel takes in the title and the paragraph, `padding` around them.
    const object::TextBounds titleBounds = text.measureText(title, titleSize);
    const object::TextBounds paragraphBounds = text.measureText(paragraph, bodySize);
    const glm::vec2 panelTopLeft = titlePen - padding;
    const glm::vec2 panelBottomRight =
        glm::max(titlePen + titleBounds.max, paragraphPen + paragraphBounds.max) + padding;

    float angle = 0.0f;  // radians
    window.setTickCallback([&](Window*, double delta) {
        angle = std::fmod(angle + float(delta), glm::two_pi<float>());  // one radian per second
        cube.setModelMatrix(glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 1, 0)));
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4& projection, const glm::mat4& view) {
        shader->setUniform(Shader::uniformProjection, false, projection);
        shader->setUniform(Shader::uniformView, false, view);
        cube.render();
        canvas.rect(panelTopLeft, panelBottomRight - panelTopLeft, panelColor, panelRadius);
        canvas.render();  // the panel over the cube, under the text
        text.render();    // shows the text drawn in the previous frame
        world.render();
        drawWorldBlock(world, float(w->getFramebufferWidth()));
        text.drawText(title, titlePen, titleSize, titleColor);
        text.drawText(paragraph, paragraphPen, bodySize, bodyColor);

        // The status block changes every frame: measured each time, its bottom-right corner
        // stays `margin` from the window's.
        const double frameTime = w->meanFrameTime();  // seconds
        char status[64];
        std::snprintf(status, sizeof status, "%.0f fps\n큐브 회전 %.0f°", frameTime > 0 ? 1.0 / frameTime : 0.0,
                      glm::degrees(angle));
        const object::TextBounds bounds = text.measureText(status, bodySize);
        const glm::vec2 corner{float(w->getFramebufferWidth()) - margin, float(w->getFramebufferHeight()) - margin};
        text.drawText(status, corner - bounds.max, bodySize, statusColor);
        return 0;
    });
    window.setResizeCallback([&](Window*, int width, int height) {
        text.setViewport(0, 0, width, height);
        world.setViewport(0, 0, width, height);
        canvas.setViewport(0, 0, width, height);
    });
    return window.run();  // 0 once the window is closed
}
