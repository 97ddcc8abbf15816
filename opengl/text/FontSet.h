#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace nuv::talmo::opengl::text {

// The faces text is drawn with: one main face and fallback faces, each face 0 of its file
// with the Unicode character map, and the pixel size set on each. A character the main face
// lacks (glyph index 0) comes from the first fallback that has it; one that no face has is
// the main face's missing glyph (glyph 0).
//
// Errors: openMain() and addFallback() write one line `Cannot open font "<path>": <reason>`
// and return false, the file never opened when it is not a regular file (so a FIFO cannot
// block): "no such file", "not a regular file (a directory)" (or a FIFO, a device, a socket),
// "empty file", "not a font (<FreeType's reason>)", "no Unicode character map" (the face is
// closed again: code points would name the wrong glyphs), "FreeType failed to initialize
// (error <n>)". setSize() and lineSpacing() write "Cannot set char size" and throw
// std::runtime_error("Cannot set char size") without a main face or when the face has no
// such size (a bitmap font has only its strikes). checkPixelSize() writes "Invalid pixel
// size <n>" and throws std::runtime_error with that line.
//
// Ownership: owns its FreeType library and faces. Threading: one thread at a time.
class FontSet {
public:
    // Largest pixel size (pixels per em) accepted: the em square of a larger size could not
    // fit on one glyph page.
    static constexpr unsigned maxPixelSize = 1024;

    // The face that gives a glyph, the glyph's index in it and that face's remembered size.
    struct Choice {
        FT_Face face;
        FT_UInt glyphIndex;
        unsigned* pixelSize;  // the size set on `face` last; 0 = none or unknown
        float* scale;         // from the size FreeType gives at *pixelSize to *pixelSize itself
    };

    FontSet() = default;
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Replaces the main face; on failure there is none. Fallbacks stay.
    bool openMain(const std::filesystem::path& path);
    // Adds a fallback after those added before.
    bool addFallback(const std::filesystem::path& path);
    bool hasMain() const { return main != nullptr; }
    // References that follow the handles as they change: null until the first font opens.
    const FT_Face& mainFace() const { return main; }
    const FT_Library& freeTypeLibrary() const { return library; }

    // The face for `code`. Without a main face the choice is the missing face, whose size
    // cannot be set: fallbacks never stand in for the main font itself.
    Choice choose(char32_t code);
    // Glyph `glyphIndex` of face `number` of faces(); the main face's missing glyph when there
    // is no such face.
    Choice chooseIndex(std::uint32_t number, FT_UInt glyphIndex);
    // The main face (null when there is none), then the fallbacks in the order they were added.
    const std::vector<FT_Face>& faces() const { return faceList; }
    // Sets `pixelSize` on the chosen face unless it has it already. A face with bitmap
    // strikes only and none of that size gets its nearest strike, to be scaled by
    // *choice.scale; the message and exception then name the reason and the sizes it has.
    static void setSize(const Choice& choice, unsigned pixelSize);
    // The same without a message or exception: whether the face can serve `pixelSize`.
    static bool trySetSize(const Choice& choice, unsigned pixelSize);
    // The strike of a bitmap face whose height is nearest to `pixelSize`, the larger on a tie.
    static int nearestStrike(FT_Face face, unsigned pixelSize);
    // Whether `choice` is the main face (fallbacks must never make a call fail).
    bool isMain(const Choice& choice) const { return choice.face == main; }
    // The main face's distance between baselines at `pixelSize`, in whole pixels (FreeType's
    // size metrics height, rounded down); remembered per size until the main face changes.
    unsigned lineSpacing(unsigned pixelSize);

    static void checkPixelSize(unsigned pixelSize);

private:
    struct Fallback {
        FT_Face face;
        unsigned pixelSize;
        float scale;
    };

    bool startFreeType(const std::filesystem::path& path);
    // Face 0 of `path` with its Unicode map selected, or null after the line saying why.
    FT_Face openFace(const std::filesystem::path& path);
    void closeMain();
    void listFaces();

    FT_Library library = nullptr;
    FT_Face main = nullptr;
    unsigned mainPixelSize = 0;
    float mainScale = 1.0f;
    std::vector<Fallback> fallbacks;            // in the order they were added
    std::vector<FT_Face> faceList;              // main, then fallbacks
    std::map<unsigned, unsigned> lineSpacings;  // of the main face, by pixel size
};

}  // namespace nuv::talmo::opengl::text
