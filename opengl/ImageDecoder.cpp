#include "opengl/ImageDecoder.h"

// Private to this file: a program that links us may carry its own copy of stb_image. Only
// the formats that have no Debian decoder of their own here, and that survive fuzzing.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <png.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

namespace nuv::talmo::opengl {

namespace {

constexpr int rgbaChannels = 4;

bool startsWith(const unsigned char* data, std::size_t size, const char* signature) {
    const std::size_t length = std::strlen(signature);
    return size >= length && std::memcmp(data, signature, length) == 0;
}

// Formats that are refused by name: stb_image reads them, but not safely enough.
const char* unreadFormat(const unsigned char* data, std::size_t size) {
    struct Signature {
        const char* bytes;
        const char* format;
    };
    static constexpr Signature signatures[] = {
        {"#?RADIANCE", "Radiance HDR"}, {"#?RGBE", "Radiance HDR"}, {"GIF87a", "GIF"},
        {"GIF89a", "GIF"},              {"8BPS", "Photoshop"},      {"\x53\x80\xf6\x34", "Softimage PIC"},
    };
    for (const Signature& signature : signatures) {
        if (startsWith(data, size, signature.bytes)) return signature.format;
    }
    return nullptr;
}

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// stb_image reads the width, height and maximum value of a PNM header into an int, digit by
// digit, and overflows on a tenth digit; such a header is refused before it gets there.
bool pnmNumbersFitAnInt(const unsigned char* data, std::size_t size) {
    std::size_t at = 2;  // after "P5" or "P6"
    for (int number = 0; number < 3; ++number) {
        while (at < size && (std::isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#') {
                while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
            } else {
                ++at;
            }
        }
        std::size_t digits = 0;
        while (at < size && std::isdigit(data[at])) ++at, ++digits;
        if (digits > 9) return false;
    }
    return true;
}

struct StbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

std::string ImageDecoder::decode(const unsigned char* data, std::size_t size, int maxSide) {
    width = height = 0;
    pixels.clear();
    if (const char* format = unreadFormat(data, size)) {
        return std::string(format) + " images are not read (PNG, JPEG, BMP, TGA and PNM are)";
    }
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n")) return decodePng(data, size, maxSide);
    if (startsWith(data, size, "\xff\xd8\xff")) return decodeJpeg(data, size, maxSide);
    return decodeWithStb(data, size, maxSide);
}

std::string ImageDecoder::checkSize(long long w, long long h, int maxSide, std::size_t size, double pixelsPerByte) {
    const std::string declared = "declares " + std::to_string(w) + " x " + std::to_string(h);
    if (w <= 0 || h <= 0) return declared + ": no pixels";
    if (w > maxSide || h > maxSide) return declared + ", larger than the driver's limit of " + std::to_string(maxSide);
    const double count = static_cast<double>(w) * static_cast<double>(h);
    if (count > static_cast<double>(maxPixels)) {
        return declared + ", more than the " + std::to_string(maxPixels) + " pixels a texture may have";
    }
    if (count > static_cast<double>(size) * pixelsPerByte) {
        return declared + ", more than its " + std::to_string(size) + " bytes can hold";
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return {};
}

std::string ImageDecoder::decodePng(const unsigned char* data, std::size_t size, int maxSide) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        return std::string("corrupt or truncated PNG data: ") + image.message;
    }
    // Deflate packs at most 1032 bytes into one; a row is at least its filter byte and
    // one bit per pixel.
    const double rawBytesPerPixel = 1.0 / 8.0 + 1.0 / std::max<png_uint_32>(image.width, 1);
    std::string reason = checkSize(image.width, image.height, maxSide, size, 1032.0 / rawBytesPerPixel);
    if (!reason.empty()) {
        png_image_free(&image);
        return reason;
    }
    image.format = PNG_FORMAT_RGBA;
    const std::size_t stride = static_cast<std::size_t>(width) * rgbaChannels;
    pixels.resize(stride * static_cast<std::size_t>(height));
    // A negative stride stores the bottom row first.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -static_cast<png_int_32>(stride), nullptr)) {
        reason = std::string("corrupt or truncated PNG data: ") + image.message;
        png_image_free(&image);
        pixels.clear();
        width = height = 0;
        return reason;
    }
    return {};
}

std::string ImageDecoder::decodeWithStb(const unsigned char* data, std::size_t size, int maxSide) {
    if (size > static_cast<std::size_t>(INT_MAX)) return "image data larger than 2 GiB";
    const auto* bytes = static_cast<const stbi_uc*>(data);
    const int length = static_cast<int>(size);
    const bool pnm = startsWith(data, size, "P5") || startsWith(data, size, "P6");
    if (pnm && !pnmNumbersFitAnInt(data, size)) return "a PNM header number has more than 9 digits";
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) {
        const char* reason = stbi_failure_reason();
        return reason != nullptr && *reason != '\0' ? reason : "unknown image type";
    }
    // stb_image overruns its buffer converting 16-bit PNM samples to 8 bits.
    if (stbi_is_16_bit_from_memory(bytes, length)) return "16-bit PNM images are not read (8-bit ones are)";
    // BMP and PNM store every pixel; a run-length TGA packet covers at most 128 pixels.
    double pixelsPerByte = 128.0;
    if (startsWith(data, size, "BM") && size >= 30) {
        const std::uint32_t headerSize = littleEndian(data + 14, 4);
        const std::uint32_t bitsPerPixel = littleEndian(data + (headerSize == 12 ? 24 : 28), 2);
        pixelsPerByte = bitsPerPixel > 0 ? 8.0 / bitsPerPixel : 0.0;
    } else if (pnm) {
        pixelsPerByte = 1.0 / channels;
    }
    const std::string reason = checkSize(w, h, maxSide, size, pixelsPerByte);
    if (!reason.empty()) return reason;

    std::unique_ptr<unsigned char, StbiFree> decoded(
        stbi_load_from_memory(bytes, length, &w, &h, &channels, rgbaChannels));
    if (!decoded || w != width || h != height) {
        width = height = 0;
        const char* failure = stbi_failure_reason();
        return failure != nullptr && *failure != '\0' ? failure : "corrupt or truncated image data";
    }
    const std::size_t stride = static_cast<std::size_t>(width) * rgbaChannels;
    pixels.resize(stride * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        std::memcpy(pixels.data() + stride * static_cast<std::size_t>(height - 1 - row),
                    decoded.get() + stride * static_cast<std::size_t>(row), stride);
    }
    return {};
}

}  // namespace nuv::talmo::opengl
