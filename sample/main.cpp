#include "opengl/Window.h"

int main() {
    nuv::talmo::opengl::Window window;
    if (window.create(1280, 720, "Quillbeck", true, 4, true) != 0) return 1;
    window.enablePerspective();
    return window.run();
}
