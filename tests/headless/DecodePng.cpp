/*
 * Decodes a PNG with stb_image into an RGBA8 Image, copying stb's buffer and then freeing it; an
 * unreadable file gives an empty Image.
 */
#include "tests/headless/DecodePng.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace quillbeck::test {

nuv::talmo::opengl::Image decodePng(const std::filesystem::path& path) {
    nuv::talmo::opengl::Image image;
    int channels = 0;
    // Asking for 4 channels makes stb expand grey or RGB files to RGBA.
    stbi_uc* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) return {};
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace quillbeck::test
