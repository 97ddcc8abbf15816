// Loads one model or image file, as a program that opens whatever file a user drops on it
// would, and prints how the load ended. Exits 0 when the file loaded or was refused with
// the library's error; anything else (a signal, a sanitizer's exit code, 4 for no window,
// 5 for a GL error left behind) is a fault in the library.
//
//     quillbeck_load_one model|image <file> [import time limit in ms]

#include "opengl/Texture.h"
#include "opengl/Window.h"
#include "opengl/object/Model.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using nuv::talmo::opengl::Texture;
using nuv::talmo::opengl::object::Model;

std::string load(const std::string& kind, const std::string& file, long timeLimitMs) {
    if (kind == "model") {
        Model model;
        if (timeLimitMs > 0) {
            Model::LoadLimits limits = model.getLoadLimits();
            limits.time = std::chrono::milliseconds(timeLimitMs);
            model.setLoadLimits(limits);
        }
        model.load(file);
        return "loaded " + std::to_string(model.triangleCount()) + " triangles";
    }
    Texture texture;
    texture.loadFile(file);
    return "loaded " + std::to_string(texture.width()) + " x " + std::to_string(texture.height());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if ((argc != 3 && argc != 4) || (kind != "model" && kind != "image")) {
        std::cerr << "usage: quillbeck_load_one model|image <file> [import time limit in ms]\n";
        return 2;
    }
    nuv::talmo::opengl::Window window;
    if (window.create(64, 64, "quillbeck_load_one", false, 0, false) != 0) return 4;
    try {
        std::cout << load(kind, argv[2], argc == 4 ? std::atol(argv[3]) : 0) << std::endl;
    } catch (const std::runtime_error& error) {
        std::cout << error.what() << std::endl;
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::cout << "GL error " << error << " left after the load" << std::endl;
        return 5;
    }
    return 0;
}
