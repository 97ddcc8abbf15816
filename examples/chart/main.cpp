// chart: a live line chart of 10,000 points that scroll to the left, drawn in pixel
// coordinates: a frame with ticks, the value labels right-aligned against the axis and the
// index labels centred under their ticks by their measured sizes, and a title. Resizable:
// every frame is laid out from the current framebuffer size.

#include <opengl/Mesh.h>
#include <opengl/Window.h>
#include <opengl/object/Text.h>
#include <opengl/shader/VertexColorShader.h>

#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace nuv::talmo::opengl;

const char* const fontPath = "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
const char* const fontPackage = "fonts-naver-d2coding";

constexpr std::size_t pointCount = 10000;
constexpr double pointsPerSecond = 1500.0;  // scrolling speed
constexpr unsigned labelSize = 16;           // pixels per em
constexpr unsigned titleSize = 22;
constexpr float tickLength = 6.0f;           // pixels
constexpr float labelGap = 6.0f;             // pixels between a tick and its label
// Plot area's distance from the window's edges, in pixels: room for the labels and title.
constexpr float left = 64.0f, right = 48.0f, top = 48.0f, bottom = 40.0f;
const glm::vec4 seriesColor{0.1f, 0.6f, 1.0f, 1.0f};  // sky blue, #1a99ff
const glm::vec4 axisColor{0.7f, 0.7f, 0.7f, 1.0f};
const glm::vec4 labelColor{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 titleColor{1.0f, 0.75f, 0.0f, 1.0f};  // amber, #ffbf00

const std::array<const char*, 5> valueLabels{"-1.0", "-0.5", "0.0", "0.5", "1.0"};  // at -1 ... 1
const std::array<const char*, 6> indexLabels{"0", "2000", "4000", "6000", "8000", "10000"};

// The signal at sample position t: two waves, one slow and one fast.
float signal(double t) {
    return float(0.65 * std::sin(t * glm::two_pi<double>() / 2600.0) + 0.3 * std::sin(t * glm::two_pi<double>() / 310.0));
}

Vertex at(float x, float y, glm::vec4 color) { return Vertex{{x, y, 0.0f}, color, {0, 0, 1}, {0, 0}}; }

int main() {
    if (!std::filesystem::exists(fontPath)) {
        std::cerr << "Font not found: " << fontPath << ": install " << fontPackage << std::endl;
        return 1;
    }
    Window window;
    if (window.create(960, 540, "Chart", true, 4, true) != 0) return 1;
    window.setCameraControl(false);  // a flat chart: the mouse does not turn it
    window.setBackgroundColor({0.08f, 0.08f, 0.1f, 1.0f});

    // GL objects come after the window, so they are destroyed while its context exists.
    auto shader = std::make_shared<shader::VertexColorShader>();
    shader->build();
    Mesh series("series", GL_LINE_STRIP);
    Mesh axes("axes", GL_LINES);
    series.setShader(shader);
    axes.setShader(shader);
    object::Text text;
    text.loadFont(fontPath);
    text.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));

    std::vector<Vertex> points(pointCount);
    std::vector<Vertex> lines;
    double scrolled = 0.0;  // samples moved out on the left so far
    window.setTickCallback([&](Window*, double delta) {
        scrolled += delta * pointsPerSecond;
        return 0;
    });
    window.setRenderCallback([&](Window* w, double, const glm::mat4&, const glm::mat4&) {
        const glm::vec2 size(w->getFramebufferWidth(), w->getFramebufferHeight());
        const glm::vec2 low(left, size.y - bottom), high(size.x - right, top);  // plot corners, y down
        auto toPixels = [&](float index, float value) {
            return glm::vec2(glm::mix(low.x, high.x, index / float(pointCount - 1)), glm::mix(low.y, high.y, (value + 1) / 2));
        };
        for (std::size_t i = 0; i < pointCount; ++i) {
            const glm::vec2 p = toPixels(float(i), signal(scrolled + double(i)));
            points[i] = at(p.x, p.y, seriesColor);
        }
        lines.clear();
        for (glm::vec4 edge : {glm::vec4(low, high.x, low.y), glm::vec4(low, low.x, high.y)}) {
            lines.push_back(at(edge.x, edge.y, axisColor));
            lines.push_back(at(edge.z, edge.w, axisColor));
        }
        text.render();  // shows the labels drawn in the previous frame
        for (std::size_t i = 0; i < valueLabels.size(); ++i) {
            const glm::vec2 tick = toPixels(0.0f, -1.0f + 0.5f * float(i));
            lines.push_back(at(tick.x - tickLength, tick.y, axisColor));
            lines.push_back(at(tick.x, tick.y, axisColor));
            const object::TextBounds box = text.measureText(valueLabels[i], labelSize);
            const glm::vec2 pen(tick.x - tickLength - labelGap - box.max.x, tick.y - (box.min.y + box.max.y) / 2);
            text.drawText(valueLabels[i], pen, labelSize, labelColor);
        }
        for (std::size_t i = 0; i < indexLabels.size(); ++i) {
            const glm::vec2 tick = toPixels(float(pointCount - 1) * float(i) / float(indexLabels.size() - 1), -1.0f);
            lines.push_back(at(tick.x, tick.y, axisColor));
            lines.push_back(at(tick.x, tick.y + tickLength, axisColor));
            const object::TextBounds box = text.measureText(indexLabels[i], labelSize);
            const glm::vec2 pen(tick.x - (box.min.x + box.max.x) / 2, tick.y + tickLength + labelGap - box.min.y);
            text.drawText(indexLabels[i], pen, labelSize, labelColor);
        }
        text.drawText("10,000 points, scrolling", glm::vec2(left, (top - text.lineSpacing(titleSize)) / 2), titleSize,
                      titleColor);
        series.setVertices(points);
        axes.setVertices(lines);
        shader->setUniform(Shader::uniformProjection, false, w->pixelProjection());
        shader->setUniform(Shader::uniformView, false, glm::mat4(1.0f));
        axes.render(glm::mat4(1.0f), 0);
        series.render(glm::mat4(1.0f), 0);
        return 0;
    });
    window.setResizeCallback([&](Window*, int width, int height) { text.setViewport(0, 0, width, height); });
    return window.run();  // 0 once the window is closed
}
