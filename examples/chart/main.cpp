// chart: a live line chart of 10,000 points that scroll to the left, drawn in pixel
// coordinates: a frame with ticks, the value labels right-aligned against the axis and the
// index labels centred under their ticks by their measured sizes, and a title. The axes,
// the ticks and the 1.5 px anti-aliased series are Canvas shapes. With the cursor over the
// plot, a translucent readout panel beside it shows the sample under it, which a dot marks
// on the series. Resizable: every frame is laid out from the current framebuffer size.

#include <opengl/Canvas.h>
#include <opengl/Window.h>
#include <opengl/object/Text.h>

#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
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
constexpr float seriesWidth = 1.5f;          // pixels
constexpr float panelPadding = 8.0f;         // pixels around the readout's text
// Plot area's distance from the window's edges, in pixels: room for the labels and title.
constexpr float left = 64.0f, right = 48.0f, top = 48.0f, bottom = 40.0f;
const glm::vec4 seriesColor{0.1f, 0.6f, 1.0f, 1.0f};  // sky blue, #1a99ff
const glm::vec4 axisColor{0.7f, 0.7f, 0.7f, 1.0f};
const glm::vec4 labelColor{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 titleColor{1.0f, 0.75f, 0.0f, 1.0f};  // amber, #ffbf00
const glm::vec4 panelColor{0.0f, 0.0f, 0.0f, 0.6f};   // translucent black
const glm::vec4 markerColor{1.0f, 0.75f, 0.0f, 1.0f};

const std::array<const char*, 5> valueLabels{"-1.0", "-0.5", "0.0", "0.5", "1.0"};  // at -1 ... 1
const std::array<const char*, 6> indexLabels{"0", "2000", "4000", "6000", "8000", "10000"};

// The signal at sample position t: two waves, one slow and one fast.
float signal(double t) {
    return float(0.65 * std::sin(t * glm::two_pi<double>() / 2600.0) + 0.3 * std::sin(t * glm::two_pi<double>() / 310.0));
}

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
    Canvas canvas;
    canvas.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));
    object::Text text;
    text.loadFont(fontPath);
    text.setViewport(0, 0, int(window.getFramebufferWidth()), int(window.getFramebufferHeight()));

    std::vector<glm::vec2> points(pointCount);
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
        // A 1 px line through pixel centres fills whole pixels; one along pixel edges would
        // half fill the two rows beside it.
        auto crisp = [](glm::vec2 p) { return glm::floor(p) + 0.5f; };
        for (std::size_t i = 0; i < pointCount; ++i) points[i] = toPixels(float(i), signal(scrolled + double(i)));
        canvas.line(crisp(low), crisp({high.x, low.y}), 1.0f, axisColor);
        canvas.line(crisp(low), crisp({low.x, high.y}), 1.0f, axisColor);
        for (std::size_t i = 0; i < valueLabels.size(); ++i) {
            const glm::vec2 tick = toPixels(0.0f, -1.0f + 0.5f * float(i));
            canvas.line(crisp({tick.x - tickLength, tick.y}), crisp(tick), 1.0f, axisColor);
            const object::TextBounds box = text.measureText(valueLabels[i], labelSize);
            const glm::vec2 pen(tick.x - tickLength - labelGap - box.max.x, tick.y - (box.min.y + box.max.y) / 2);
            text.drawText(valueLabels[i], pen, labelSize, labelColor);
        }
        for (std::size_t i = 0; i < indexLabels.size(); ++i) {
            const glm::vec2 tick = toPixels(float(pointCount - 1) * float(i) / float(indexLabels.size() - 1), -1.0f);
            canvas.line(crisp(tick), crisp({tick.x, tick.y + tickLength}), 1.0f, axisColor);
            const object::TextBounds box = text.measureText(indexLabels[i], labelSize);
            const glm::vec2 pen(tick.x - (box.min.x + box.max.x) / 2, tick.y + tickLength + labelGap - box.min.y);
            text.drawText(indexLabels[i], pen, labelSize, labelColor);
        }
        text.drawText("10,000 points, scrolling", glm::vec2(left, (top - text.lineSpacing(titleSize)) / 2), titleSize,
                      titleColor);
        canvas.polyline(points, seriesWidth, seriesColor);

        // The readout, at the cursor in framebuffer pixels (the canvas's coordinates).
        const glm::vec2 cursor = w->cursorPixelPosition();
        if (cursor.x >= low.x && cursor.x <= high.x && cursor.y >= high.y && cursor.y <= low.y) {
            const auto index = std::size_t(std::lround((cursor.x - low.x) / (high.x - low.x) * float(pointCount - 1)));
            char readout[64];
            std::snprintf(readout, sizeof readout, "#%zu\n%+.3f", index, signal(scrolled + double(index)));
            const object::TextBounds box = text.measureText(readout, labelSize);
            const glm::vec2 panelSize = box.max + 2.0f * panelPadding;
            // Right of and below the cursor, or on the other side where the plot ends.
            glm::vec2 corner = cursor + 12.0f;
            if (corner.x + panelSize.x > high.x) corner.x = cursor.x - 12.0f - panelSize.x;
            if (corner.y + panelSize.y > low.y) corner.y = cursor.y - 12.0f - panelSize.y;
            canvas.line(crisp({cursor.x, high.y}), crisp({cursor.x, low.y}), 1.0f, glm::vec4(glm::vec3(axisColor), 0.4f));
            canvas.circle(points[index], 4.0f, markerColor);
            canvas.rect(corner, panelSize, panelColor, 6.0f);
            text.drawText(readout, corner + panelPadding, labelSize, labelColor);
        }
        // The shapes first, the text over them.
        canvas.render();
        text.render();
        return 0;
    });
    window.setResizeCallback([&](Window*, int width, int height) {
        canvas.setViewport(0, 0, width, height);
        text.setViewport(0, 0, width, height);
    });
    return window.run();  // 0 once the window is closed
}
