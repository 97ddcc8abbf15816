#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nuv::talmo::opengl {

// Decodes an image file's bytes to RGBA8, bottom row first: PNG with libpng, JPEG with
// libjpeg-turbo, BMP, TGA and binary PNM with stb_image. The declared size is checked before
// any pixel memory is taken: both sides within `maxSide`, at most maxPixels pixels, and no
// more than the data can hold (a 58-byte file cannot hold 16384 x 16384 pixels). Other
// formats (GIF, HDR, PSD, ...) are refused by name.
//
// Internal to Texture; not part of the library's interface.
class ImageDecoder {
public:
    // 8192 x 8192: 256 MiB of RGBA8.
    static constexpr std::size_t maxPixels = std::size_t{1} << 26;

    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height RGBA8 texels, bottom row first

    // Empty when the bytes decoded, the reason otherwise.
    std::string decode(const unsigned char* data, std::size_t size, int maxSide);

private:
    std::string decodePng(const unsigned char* data, std::size_t size, int maxSide);
    std::string decodeJpeg(const unsigned char* data, std::size_t size, int maxSide);
    std::string decodeWithStb(const unsigned char* data, std::size_t size, int maxSide);
    // Empty when a width x height image fits the limits and `size` bytes can hold it, at
    // `pixelsPerByte` pixels per byte at the most.
    std::string checkSize(long long width, long long height, int maxSide, std::size_t size,
                          double pixelsPerByte);
};

}  // namespace nuv::talmo::opengl
