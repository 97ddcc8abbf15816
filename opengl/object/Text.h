#pragma once

#include "opengl/GlContext.h"
#include "opengl/Mesh.h"
#include "opengl/Object.h"
#include "opengl/object/CoverageBitmap.h"
#include "opengl/object/Glyph.h"
#include "opengl/object/GlyphAtlas.h"
#include "opengl/object/GlyphIndex.h"
#include "opengl/object/ScissorScope.h"
#include "opengl/object/ScratchVector.h"
#include "opengl/object/TexelRect.h"
#include "opengl/object/TextBounds.h"
#include "opengl/object/TextShader.h"
#include "opengl/shader/Texture1Shader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace nuv::talmo::opengl::object {

// A text overlay. drawText() lays a UTF-16 or UTF-8 string out as one quad per glyph with
// pixels and draws the quads into an offscreen RGBA texture; render() draws that texture over
// the current viewport. Text drawn between two render() calls accumulates; the first
// drawText() after a render() starts from a transparent texture. The offscreen texture
// holds premultiplied colour and both passes blend with premultiplied "over".
//
// Only the part of the texture that holds text costs anything: the object keeps the
// bounding rectangle of everything drawn since the last clear, render() composites only
// the part of the viewport that can show it (nothing when nothing was drawn), and the
// clear before the next text covers only that rectangle (the whole texture when the
// rectangle is a large share of it: clearing all of it is cheaper then). A first drawText()
// after render() that would draw the very quads the texture holds leaves it as it is. The
// picture is the same as that of clearing and compositing the whole texture.
//
// Glyphs are rasterised with FreeType once per pixel size and code point into 1024 x 1024
// single-channel atlas pages; a size gets a further page when its current one is full. A
// character the font lacks is taken from the first fallback font that has it, into the same
// pages; one that no font has shows the main font's missing glyph (glyph 0, as a rule a box).
// Any FreeType bitmap works: outline fonts, and bitmap-only fonts (BDF, PCF, OTB) or embedded
// strikes with 1-, 2-, 4- or 8-bit coverage; a colour (BGRA) bitmap gives its alpha.
//
// render() draws the overlay without depth testing, so it neither hides nor is hidden by
// anything drawn before or after it, and leaves the depth state as it found it. It honours
// the caller's scissor test; drawText() draws into the offscreen texture without it. Both
// leave the scissor test and box as they found them.
//
// In steady state (cached glyphs, strings of about the same length) drawText(),
// measureText(), lineSpacing() and render() allocate no memory and create no GL objects, and
// a cached glyph or a known line spacing costs no FreeType call. drawText() uploads its quads
// only when they differ from the last upload.
//
// Layout units are texels of the offscreen texture: origin at the top-left, x to the right,
// y downwards. The pen is the top-left of the current line; the baseline lies `pixelSize`
// below it. With setViewport() given the window size, one unit is one screen pixel.
// measureText() gives the rectangle a string fills and lineSpacing() the font's distance
// between baselines, so that blocks of text can be placed beside and below each other.
//
// Strings: drawText() and measureText() take UTF-16 as std::u16string_view and UTF-8 as
// std::string_view, so a literal picks its overload by its type: u"..." is UTF-16, "..." is
// UTF-8 (the compiler's execution character set; g++ and clang use UTF-8 unless told
// otherwise, MSVC needs /utf-8). A braced {} argument is ambiguous; pass "" or u"". In C++20
// a u8"..." literal is char8_t and converts to neither: pass it as a plain literal. Ill-formed
// UTF-8 shows one U+FFFD per maximal subpart (see Utf8Decoder); an unpaired UTF-16 surrogate
// is looked up as itself. Both read only the bytes of the view.
//
// Order of use: constructor, loadFont, setViewport, then render / drawText per frame, and
// setViewport again on every resize. render() before loadFont() and drawText() before a
// successful setViewport() draw nothing.
//
// Errors:
// - loadFont() and addFallbackFont() write `Cannot open font "<path>"` when FreeType cannot
//   open the file, `Cannot open font "<path>": no Unicode character map` when the face has
//   none (it is closed again: code points would name the wrong glyphs), and `Cannot open font
//   "<path>": FreeType failed to initialize (error <n>)` when FreeType itself cannot start. In
//   each case loadFont() leaves the object without a face, so the first glyph request fails as
//   below, and addFallbackFont() adds nothing and returns false.
// - loadGlyph() writes "Invalid pixel size <n>" and throws std::runtime_error "Invalid pixel
//   size" for a size of 0 or above maxPixelSize (nothing is cached, no page is made);
//   writes "Cannot set char size" and throws "Cannot set char size" without a usable face
//   or when the face has no such size (a bitmap font has only its strikes); writes "Cannot
//   load char '<code point>' glyph" and throws "Cannot load character glyph" when FreeType
//   cannot load the character, with ": unsupported pixel mode <m>" added when its bitmap has
//   no coverage to take (a zeroed record stays cached); writes "Glyph of char '<code point>'
//   at size <n> does not fit in a 1024 x 1024 atlas" and throws "Glyph does not fit in an
//   atlas" when the bitmap is larger than a page (nothing is cached, no page is made).
//   drawText() and measureText() propagate these, and drawText() leaves the text mesh as it
//   was. A fallback font is set to the size of the glyph it gives, with the same errors.
// - lineSpacing() writes and throws as loadGlyph() does for an invalid pixel size and for a
//   main font whose size cannot be set.
// - setViewport() writes "Framebuffer not completed" when the offscreen target cannot be
//   made: a width or height of 0, or, checked before any GL call, a negative size
//   ("Framebuffer not completed: <w> x <h> is a negative size") or one beyond the driver's
//   GL_MAX_TEXTURE_SIZE ("Framebuffer not completed: <w> x <h> exceeds the <n> texel
//   limit"). The overlay and drawText() then draw nothing until a later setViewport()
//   succeeds, and the default framebuffer is bound.
//
// Ownership: the object owns its FreeType library and faces, the fallbacks included. The
// framebuffer, its colour texture and the atlas pages belong to the context that was current
// when they were made. The destructor (and setViewport(), for the previous
// target) deletes them only while that context is current; otherwise it leaves them alone
// with one line "<what> left alone: the OpenGL context it was made in is not current",
// because the same names in another context are that context's objects.
//
// Threading: only the thread whose GL context is current may use a Text. Destroy it while
// that context is current.
class Text : public Object {
public:
    static constexpr char16_t carriageReturn = 13;
    static constexpr char16_t tab = 9;
    static constexpr char16_t lineFeed = 10;
    // Largest pixel size (pixels per em) loadGlyph() accepts: the em square of a larger
    // size could not fit on one atlas page.
    static constexpr unsigned maxPixelSize = GlyphAtlas::size;

    // Builds the glyph and overlay shaders; needs the GL context current.
    Text();
    virtual ~Text();

    // Opens face 0 of the file (the first face of a collection) with the Unicode character
    // map and creates the overlay quad. A second call replaces the face and empties the glyph
    // caches and atlases, so Glyph references from before it are no longer valid. Fallback
    // fonts stay.
    void loadFont(std::filesystem::path path);
    // Opens face 0 of the file as a fallback, after those added before: a character whose
    // glyph index is 0 in the main font is taken from the first fallback that has it.
    // Empties the glyph caches and atlases as loadFont() does, since characters drawn as the
    // missing glyph may now have one. Fallbacks serve only beside a main font. Returns
    // whether the font was added.
    bool addFallbackFont(std::filesystem::path path);
    // The cached glyph of `code` at `pixelSize`, rasterised on the first request. The
    // reference stays valid until the object is destroyed or loadFont() or addFallbackFont()
    // is called.
    const Glyph& loadGlyph(char32_t code, unsigned pixelSize);
    // Recreates the offscreen target at width x height texels, transparent, and sets the
    // matrices of both passes; x and y are only recorded.
    void setViewport(int x, int y, int width, int height);
    // Lays `text` out from `pen` and draws it into the offscreen texture; returns the pen
    // after the last character. Line feed starts a new line below the tallest glyph of the
    // current one; carriage return and tab are ignored; a surrogate pair is one character.
    glm::vec2 drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color);
    // The same for UTF-8 text.
    glm::vec2 drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color);
    // Lays `text` out as drawText() would from a pen at the origin, without drawing: the
    // rectangle it would fill and the pen it would return (see TextBounds). Makes no GL call
    // but to rasterise glyphs not cached yet; needs no setViewport().
    TextBounds measureText(std::u16string_view text, unsigned pixelSize);
    TextBounds measureText(std::string_view utf8, unsigned pixelSize);
    // The main font's distance from one baseline to the next at `pixelSize`, in whole pixels
    // (FreeType's size metrics height, rounded down): where a further line or block starts.
    // drawText()'s own line feed moves by the tallest glyph of the line instead.
    unsigned lineSpacing(unsigned pixelSize);
    // Draws the offscreen texture over the current viewport, limited to where text was drawn
    // since the last clear; blending is disabled afterwards.
    void render() override;

    GLuint getFramebuffer() const { return framebuffer; }
    GLuint getColorTexture() const { return colorTexture; }
    // Whether the last setViewport() made a complete offscreen target.
    bool hasTarget() const { return targetComplete; }
    bool isCleared() const { return cleared; }
    glm::ivec4 getViewport() const { return {viewportX, viewportY, viewportWidth, viewportHeight}; }
    // The atlas pages of every pixel size, oldest first; the last one receives new glyphs.
    const std::map<unsigned, std::vector<GlyphAtlas>>& getAtlases() const { return atlases; }
    const std::map<unsigned, std::map<char32_t, Glyph>>& getGlyphs() const { return glyphs; }
    const Mesh& getTextMesh() const { return textMesh; }

protected:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::map<unsigned, std::vector<GlyphAtlas>> atlases;
    std::map<unsigned, std::map<char32_t, Glyph>> glyphs;
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    bool cleared = false;
    bool targetComplete = false;
    GLFWwindow* targetContext = nullptr;  // where framebuffer and colorTexture were made
    glm::mat4 textProjection{1.0f};
    glm::mat4 overlayProjection{1.0f};
    glm::mat4 view{1.0f};
    Mesh textMesh;
    std::shared_ptr<TextShader> textShader;
    std::shared_ptr<shader::Texture1Shader> overlayShader;

private:
    // A fallback font and the pixel size set on it last; 0 = none or unknown.
    struct FallbackFace {
        FT_Face face;
        unsigned pixelSize;
    };
    // The face that gives a glyph, the glyph's index in it and that face's remembered size.
    struct FaceChoice {
        FT_Face face;
        FT_UInt glyphIndex;
        unsigned* pixelSize;
    };
    // A glyph with pixels placed by the layout, with the top-left of its bitmap in layout
    // units.
    struct PlacedGlyph {
        const Glyph* glyph;
        glm::vec2 topLeft;

        bool operator==(const PlacedGlyph& other) const {
            return glyph == other.glyph && topLeft == other.topLeft;
        }
    };
    // The quads of one atlas page: one index range of textMesh, one draw.
    struct PageRange {
        GLuint texture;
        std::uint32_t firstIndex;
        std::uint32_t indexCount;
    };

    // Font faces and glyph cache (TextFont.cpp).
    bool startFreeType(const std::filesystem::path& path);
    // Face 0 of `path` with its Unicode map selected, or null.
    FT_Face openFace(const std::filesystem::path& path);
    void createOverlayQuad();
    void releaseFace();
    void releaseFallbacks();
    void forgetGlyphs();
    FaceChoice faceFor(char32_t code);
    Glyph* cachedGlyph(char32_t code, unsigned pixelSize);
    // Rasterises a glyph that is not cached yet and stores it in `glyphs` and a page.
    const Glyph& rasteriseNew(char32_t code, unsigned pixelSize);
    // Loads the glyph `choice` names and fills `glyph` from the face's glyph slot and
    // `coverage`; throws when the bitmap has no coverage to take.
    void rasterise(char32_t code, const FaceChoice& choice, Glyph& glyph);
    // The page of `pixelSize` that `glyph` goes to, opening one when there is none yet or the
    // current one is full. The glyph must fit an empty page.
    GlyphAtlas& pageFor(unsigned pixelSize, const Glyph& glyph);
    GlyphIndex& indexFor(unsigned pixelSize);

    // Layout and the text mesh (TextLayout.cpp); no GL call but for glyphs not cached yet.
    // Places the glyphs with pixels of the code points `decoder` gives in `placed`; returns
    // the pen after the last character.
    template <typename Decoder>
    glm::vec2 layOut(Decoder decoder, glm::vec2 pen, unsigned pixelSize);
    // The rectangle of `placed`, with `pen` the pen after the last character.
    TextBounds placedBounds(glm::vec2 pen) const;
    // Fills `quads` with the placed glyphs that reach into the offscreen texture, grouped by
    // atlas page in the order pages first appear, and `pages` with their index ranges;
    // returns the texels they cover.
    TexelRect arrangeQuads();
    bool reachesTarget(const PlacedGlyph& quad) const;
    bool holdsUploadedQuads(glm::vec4 color) const;
    void uploadQuads(glm::vec4 color);
    void addQuad(const Glyph& glyph, glm::vec2 topLeft, glm::vec4 color, GLuint firstVertex);

    // Offscreen target and compositing (Text.cpp).
    // Draws `placed` into the offscreen texture; returns `end`.
    glm::vec2 drawPlaced(glm::vec2 end, glm::vec4 color);
    void releaseTarget();
    void clearNewTarget();
    // Clears, if this is the first call since render(), and draws `quads`.
    void drawIntoTarget(const TexelRect& covered);
    // Leaves the GL state as drawIntoTarget() does, for a texture that holds its picture already.
    void keepTargetPicture();
    void clearDrawnArea(ScissorScope& scissor);
    void drawQuads();
    // The window-space box (x, y, width, height) of the current viewport that can show
    // texels of `area`.
    glm::ivec4 overlayBox(const TexelRect& area) const;

    CoverageBitmap coverage;  // the last glyph's bitmap as 8-bit rows; its buffer is reused
    unsigned facePixelSize = 0;  // the pixel size set on `face` last; 0 = none or unknown
    std::vector<FallbackFace> fallbacks;      // in the order they were added
    std::map<unsigned, unsigned> lineSpacings;  // of the main face, by pixel size
    // Beside `glyphs`, per pixel size; the one of the size asked for last is kept at hand.
    std::map<unsigned, GlyphIndex> glyphIndexes;
    GlyphIndex* lastIndex = nullptr;
    unsigned lastIndexSize = 0;

    ScratchVector<PlacedGlyph> placed;         // this call's glyphs with pixels, in text order
    ScratchVector<PlacedGlyph> quads;          // this call's quads, grouped by page
    ScratchVector<PlacedGlyph> uploadedQuads;  // what textMesh's buffers hold
    glm::vec4 uploadedColor{0.0f};
    bool uploadValid = false;                  // false when uploadedQuads may name dropped glyphs
    // The offscreen texture holds nothing but uploadedQuads, drawn once after a clear.
    bool targetHoldsUploadedQuads = false;
    std::vector<PageRange> pages;              // of `quads`; a handful
    TexelRect drawnArea;                       // texels drawn since the last clear
};

}  // namespace nuv::talmo::opengl::object
