#pragma once

#include "opengl/gl/GlOwner.h"
#include "opengl/gl/ScissorScope.h"
#include "opengl/Mesh.h"
#include "opengl/Object.h"
#include "opengl/object/Glyph.h"
#include "opengl/object/GlyphAtlas.h"
#include "opengl/object/TextBounds.h"
#include "opengl/object/TextBox.h"
#include "opengl/object/TextShader.h"
#include "opengl/shader/Texture1Shader.h"
#include "opengl/text/FontSet.h"
#include "opengl/text/GlyphCache.h"
#include "opengl/text/TexelRect.h"
#include "opengl/text/TextLayout.h"
#include "opengl/textgl/ColourGlyphPages.h"
#include "opengl/textgl/DirectTextPass.h"
#include "opengl/textgl/TargetContents.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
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
// Only the part of the texture that holds text costs anything: render() composites only the
// part of the viewport that can show what was drawn since the last clear, and the next clear
// covers only that (textgl::TargetContents decides both); a first drawText() after render()
// that would draw the very quads the texture holds leaves it as it is. The picture is that of
// clearing and compositing the whole texture.
//
// The fonts, the glyph cache and the layout are the GL-free text engine in opengl/text/; this
// class is its GL side, with its features held in opengl/textgl/. Glyphs are rasterised once
// per pixel size and code point into 1024 x 1024 pages in memory, each mirrored by an atlas
// texture, and uploaded one rectangle per changed page. A character the font lacks is taken
// from the first fallback font that has it; one that no font has shows the main font's
// missing glyph (glyph 0, as a rule a box). Any FreeType bitmap works: outline fonts, bitmap
// fonts (BDF, PCF, OTB) or embedded strikes of 1 to 8 bits; colour (BGRA) glyphs such as emoji
// keep their colours.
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
// - loadFont() and addFallbackFont() write `Cannot open font "<path>": <reason>` when the
//   file cannot serve: "no such file", "not a regular file (a directory)" (or a FIFO, a
//   device, a socket: refused before opening, so a FIFO never blocks), "empty file", "not a
//   font (<FreeType's reason>)", "no Unicode character map" (the face is closed again: code
//   points would name the wrong glyphs), or "FreeType failed to initialize (error <n>)". In
//   each case loadFont() leaves the object without a face, so the first glyph request fails as
//   below, and addFallbackFont() adds nothing and returns false.
// - loadGlyph() writes "Invalid pixel size <n>" and throws std::runtime_error with that line
//   for a size of 0 or above maxPixelSize (nothing is cached, no page is made);
//   writes "Cannot set char size" and throws "Cannot set char size" without a usable face
//   or when the face has no such size (a bitmap font has only its strikes); writes "Cannot
//   load char '<code point>' glyph" and throws "Cannot load character glyph" when FreeType
//   cannot load the character, with ": unsupported pixel mode <m>" added when its bitmap has
//   no coverage to take (a zeroed record stays cached); writes "Glyph of char '<code point>'
//   at size <n> does not fit in a 1024 x 1024 atlas" and throws that line when the bitmap is
//   larger than a page (nothing is cached, no page is made).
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
    // Largest pixel size (pixels per em) loadGlyph() accepts: the em square of a larger
    // size could not fit on one atlas page.
    static constexpr unsigned maxPixelSize = text::FontSet::maxPixelSize;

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
    // matrices of both passes; x and y are only recorded. The object's first complete target
    // is also drawn into once through the glyph pass, with nothing to show, so that the
    // driver builds that pass's pipeline here instead of in the first drawText().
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
    // UTF-8 text broken into lines that fit `box` and aligned in it (see TextBox), its
    // top-left at `pen`: lines break at Unicode line-break opportunities and line feeds, and
    // each starts lineSpacing(pixelSize) below the one before, whatever glyphs it holds. With
    // a box `height` the block of lines sits at its top, middle or bottom (`verticalAlign`);
    // measureText() reports the same placement. Returns the pen after the last line's last
    // glyph.
    glm::vec2 drawText(std::string_view utf8, glm::vec2 pen, unsigned pixelSize, glm::vec4 color, const TextBox& box);
    TextBounds measureText(std::string_view utf8, unsigned pixelSize, const TextBox& box);
    // Shaping, off by default. On, every string is itemised into runs by script and direction,
    // its lines put in visual order by the Unicode bidirectional algorithm, and each run
    // shaped with HarfBuzz with the font's default features (kerning, ligatures, mark
    // positioning, Arabic joining); a run takes the first font (main, then fallbacks) that has
    // all its characters. Glyph positions are kept in 26.6 fixed point and each rounded once.
    // Off, each character is one glyph with its whole-pixel advance, left to right.
    void setShaping(bool on);
    bool isShaping() const { return shaping; }
    // The main font's distance from one baseline to the next at `pixelSize`, in whole pixels
    // (FreeType's size metrics height, rounded down): where a further line or block starts.
    // drawText()'s own line feed outside a box moves by the tallest glyph of the line instead.
    unsigned lineSpacing(unsigned pixelSize);
    // Draws the offscreen texture over the current viewport, limited to where text was drawn
    // since the last clear; blending is disabled afterwards. In direct mode, draws the kept
    // quads instead.
    void render() override;
    // Offscreen mode (the default) is described above. In direct mode no offscreen texture
    // exists: drawText() lays out and keeps the quads, and render() draws the quads kept since
    // the render() before straight into the bound framebuffer over the current viewport, with
    // the picture and GL state the composite would give (premultiplied "over", no depth test,
    // the caller's scissor). The first drawText() after a render() forgets the kept quads, as
    // it clears the texture in offscreen mode, so a program that calls render() then
    // drawText() each frame sees the same picture one frame late in both modes. Text that
    // changes every frame costs one pass over its pixels instead of two.
    //
    // Switching deletes the offscreen texture, or makes it anew at the last setViewport()
    // size; what was drawn before the switch is not shown. In direct mode setViewport() makes
    // no target and writes "Text viewport not usable: <w> x <h>" for an empty or negative
    // size; drawText() draws nothing then.
    void setOffscreen(bool offscreen);
    bool isOffscreen() const { return offscreen; }

protected:
    // The fields a subclass reads under their long-standing names: the FreeType handles and
    // the glyph records are the text engine's, reached by reference.
    text::FontSet fonts;
    const FT_Library& library = fonts.freeTypeLibrary();
    const FT_Face& face = fonts.mainFace();
    text::GlyphCache glyphCache{fonts};
    // One atlas texture per page of glyphCache, in the same order.
    std::map<unsigned, std::vector<GlyphAtlas>> atlases;
    const std::map<unsigned, std::map<char32_t, Glyph>>& glyphs = glyphCache.glyphs();
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    bool cleared = false;
    // Whether the last setViewport() made a complete offscreen target (never in direct mode).
    bool targetComplete = false;
    // The first complete target drew through the glyph pass's pipeline (textgl/GlyphPipeline).
    bool glyphPipelineBuilt = false;
    gl::GlOwner targetOwner;  // where framebuffer and colorTexture were made
    glm::mat4 textProjection{1.0f};
    glm::mat4 overlayProjection{1.0f};
    glm::mat4 view{1.0f};
    Mesh textMesh;
    std::shared_ptr<TextShader> textShader;
    std::shared_ptr<shader::Texture1Shader> overlayShader;

private:
    void createOverlayQuad();
    void forgetGlyphs();
    // Creates the atlas texture of a coverage page the cache opens; returns its name.
    std::uint32_t createAtlas(unsigned pixelSize, std::size_t index);
    // Brings every atlas up to its page: one upload per changed page.
    void uploadChangedPages();
    // Lays `text` out, then uploads the pages its new glyphs went to (also when it throws).
    template <typename String>
    glm::vec2 layOut(String text, glm::vec2 pen, unsigned pixelSize);
    // The same through the shaped layout, in `box` (null: no box).
    template <typename String>
    glm::vec2 layOutShaped(String text, glm::vec2 pen, unsigned pixelSize, const TextBox* box);
    // Lets the layout keep only the glyphs the viewport shows.
    void keepDrawable();
    // Sets the matrices of both passes for a width x height target.
    void setMatrices(int width, int height);

    // Draws the layout's placed glyphs into the offscreen texture, or keeps them in direct
    // mode; returns `end`.
    glm::vec2 drawPlaced(glm::vec2 end, glm::vec4 color);
    // Clears, if this is the first call since render(), and draws the layout's quads.
    void drawIntoTarget(const text::TexelRect& covered);
    // Leaves the GL state as drawIntoTarget() does, for a texture that holds its picture already.
    void keepTargetPicture();
    void clearDrawnArea(gl::ScissorScope& scissor);
    void drawQuads();

    text::TextLayout layout{glyphCache};
    textgl::TargetContents contents;  // what the offscreen texture and textMesh hold
    textgl::ColourGlyphPages colourPages;
    textgl::DirectTextPass direct;
    bool offscreen = true;
    bool viewportSet = false;  // setViewport() was called: switching modes remakes its target
    bool shaping = false;
};

}  // namespace nuv::talmo::opengl::object
