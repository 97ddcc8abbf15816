#pragma once

#include <GL/glew.h>

// Paints the bound framebuffer, `width` x `height` pixels, blue with a red `blockWidth` x
// `blockHeight` block at the top-left corner and a white pixel at the bottom-right one: a
// picture that shows a flip or a shift when read back.
inline void paintMarkers(int width, int height, int blockWidth, int blockHeight) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height - blockHeight, blockWidth, blockHeight);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(width - 1, 0, 1, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
