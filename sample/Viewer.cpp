#include "sample/Viewer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <codecvt>
#include <iomanip>
#include <locale>
#include <sstream>

namespace quillbeck::viewer {

std::string frameRateText(double delta) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << "Framerate: " << 1.0 / delta << "("
         << delta * 1000.0 << " ms)";
    return text.str();
}

std::u16string toUtf16(std::string_view utf8) {
    // std::wstring_convert is deprecated without a standard replacement; it is the one
    // converter the standard library offers, so its deprecation is silenced here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> converter;
    return converter.from_bytes(utf8.data(), utf8.data() + utf8.size());
#pragma GCC diagnostic pop
}

glm::mat4 initialCubeTilt() {
    return glm::rotate(glm::mat4(1.0f), glm::radians(45.0f),
                       glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
}

float spinAngle(double delta) {
    return glm::radians(static_cast<float>(delta * spinDegreesPerSecond));
}

glm::mat4 spin(const glm::mat4& model, double delta) {
    return glm::rotate(model, spinAngle(delta), glm::vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace quillbeck::viewer
