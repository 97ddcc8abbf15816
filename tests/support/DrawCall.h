#pragma once

#include <glm/glm.hpp>

#include <string>

// One Text::drawText call of a test frame: what, where, how big and in which colour.
struct DrawCall {
    std::u16string text;
    glm::vec2 pen;
    unsigned pixelSize;
    glm::vec4 color;
};
