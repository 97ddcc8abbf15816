#pragma once

#include "opengl/Image.h"

#include <filesystem>

namespace quillbeck::test {

// A PNG file decoded as RGBA8, top row first, by stb_image rather than by the code under
// test; empty when it cannot be read.
nuv::talmo::opengl::Image decodePng(const std::filesystem::path& path);

}  // namespace quillbeck::test
