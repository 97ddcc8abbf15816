// Loads one model or image file, as a program that opens whatever file a user drops on it
// would, and prints how the load ended. Exits 0 when the file loaded or was refused with
// the library's error; anything else (a signal, a sanitizer's exit code, 4 for no window,
// 5 for a GL error left behind) is a fault in the library.
//
//     quillbeck_load_one model|image|import|decode|model-all|import-all <file> [import time limit in ms]
//
// `model` is Model::load, `image` Texture::loadFile, both in a hidden window's context.
// Without a GL context, for long campaigns: `import` runs only the isolated import that
// Model::load starts with (the import helper, assimp, the scene handed back), `decode` only
// the image decoder that Texture uses, on the file's bytes. `model-all` and `import-all` are
// `model` and `import` after Model::setAllFormats(true), to fuzz a format that is off by
// default before turning it on.

#include "opengl/ImageDecoder.h"
#include "opengl/model/ImportService.h"
#include "opengl/object/Model.h"
#include "tests/support/HiddenContext.h"
#include "opengl/Texture.h"

#include <assimp/scene.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using nuv::talmo::opengl::ImageDecoder;
using nuv::talmo::opengl::Texture;

// GL_MAX_TEXTURE_SIZE of Mesa's llvmpipe, which the tests run on.
constexpr int decodeMaxSide = 16384;

std::string decodeOnly(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImageDecoder image;
    const std::string reason =
        image.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), decodeMaxSide);
    if (!reason.empty()) return "Cannot load texture \"" + file + "\": " + reason;
    return "loaded " + std::to_string(image.width) + " x " + std::to_string(image.height);
}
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

std::string importOnly(const std::string& file, long timeLimitMs) {
    Model::LoadLimits limits;
    if (timeLimitMs > 0) limits.time = std::chrono::milliseconds(timeLimitMs);
    using nuv::talmo::opengl::model::ImportService;
    const ImportService::Result imported = ImportService::import(file, limits, Model::getAllFormats());
    if (imported.scene.get() == nullptr) return "Cannot load model \"" + file + "\": " + imported.reason;
    return "loaded " + std::to_string(imported.scene.get()->mNumMeshes) + " meshes";
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind = argc > 1 ? argv[1] : "";
    const std::string allSuffix = "-all";
    if (kind == "model" + allSuffix || kind == "import" + allSuffix) {
        kind.resize(kind.size() - allSuffix.size());
        Model::setAllFormats(true);
    }
    if ((argc != 3 && argc != 4) || (kind != "model" && kind != "image" && kind != "import" && kind != "decode")) {
        std::cerr << "usage: quillbeck_load_one model|image|import|decode|model-all|import-all <file> "
                     "[import time limit in ms]\n";
        return 2;
    }
    if (kind == "import") {
        std::cout << importOnly(argv[2], argc == 4 ? std::atol(argv[3]) : 0) << std::endl;
        return 0;
    }
    if (kind == "decode") {
        std::cout << decodeOnly(argv[2]) << std::endl;
        return 0;
    }
    // A hidden window is enough for a current context: the campaign makes thousands.
    GLFWwindow* window = quillbeck::test::hiddenContext("quillbeck_load_one");
    if (window == nullptr) return 4;
    int result = 0;
    try {
        std::cout << load(kind, argv[2], argc == 4 ? std::atol(argv[3]) : 0) << std::endl;
    } catch (const std::runtime_error& error) {
        std::cout << error.what() << std::endl;
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::cout << "GL error " << error << " left after the load" << std::endl;
        result = 5;
    }
    // The window stays: terminating GLFW unloads the GL driver, whose allocations the leak
    // checker then cannot attribute (and so cannot suppress) at exit.
    return result;
}
