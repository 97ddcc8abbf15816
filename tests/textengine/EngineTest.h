#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace quillbeck::test {

inline constexpr const char* engineD2codingPath =
    "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
inline constexpr const char* engineDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The lines the library reports while the capture lives, instead of standard error.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<std::string>& lines() const { return captured; }

private:
    std::vector<std::string> captured;
};

// What FreeType renders for one character on its own face: metrics in whole pixels and
// rows * width bytes of 8-bit coverage, top row first.
struct RenderedGlyph {
    unsigned width = 0;
    unsigned rows = 0;
    int bearingX = 0;
    int bearingY = 0;
    unsigned advance = 0;
    std::vector<unsigned char> coverage;
};
RenderedGlyph renderWithFreeType(const char* path, char32_t code, unsigned pixelSize);

}  // namespace quillbeck::test
