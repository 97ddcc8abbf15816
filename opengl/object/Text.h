#pragma once

#include "opengl/Mesh.h"
#include "opengl/Object.h"
#include "opengl/object/Glyph.h"
#include "opengl/object/GlyphAtlas.h"
#include "opengl/object/TextShader.h"
#include "opengl/shader/Texture1Shader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/glew.h>
#include <glm/glm.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace nuv::talmo::opengl::object {

// A text overlay. drawText() lays a UTF-16 string out as one quad per glyph and draws the
// quads into an offscreen RGBA texture; render() draws that texture over the whole current
// viewport. Text drawn between two render() calls accumulates; the first drawText() after a
// render() starts from a transparent texture. The offscreen texture holds premultiplied
// colour and both passes blend with premultiplied "over".
//
// Glyphs are rasterised with FreeType once per pixel size and code point into 1024 x 1024
// single-channel atlas pages; a size gets a further page when its current one is full.
//
// Layout units are texels of the offscreen texture: origin at the top-left, x to the right,
// y downwards. The pen is the top-left of the current line; the baseline lies `pixelSize`
// below it. With setViewport() given the window size, one unit is one screen pixel.
//
// Order of use: constructor, loadFont, setViewport, then render / drawText per frame, and
// setViewport again on every resize. render() before loadFont() and drawText() before a
// successful setViewport() draw nothing.
//
// Errors:
// - loadFont() writes `Cannot open font "<path>"` when FreeType cannot open the file; the
//   first glyph request then fails as below.
// - loadGlyph() writes "Cannot set char size" and throws std::runtime_error "Cannot set char
//   size" without a usable face; writes "Cannot load char '<code point>' glyph" and throws
//   "Cannot load character glyph" when FreeType cannot load the character (a zeroed record
//   stays cached); writes "Glyph of char '<code point>' at size <n> does not fit in a 1024 x
//   1024 atlas" and throws "Glyph does not fit in an atlas" when the bitmap is larger than
//   a page (nothing is cached). drawText() propagates these and leaves the text mesh as it was.
// - setViewport() writes "Framebuffer not completed" when the offscreen target cannot be
//   made (a width or height of 0); the overlay and drawText() then draw nothing until a
//   later setViewport() succeeds, and the default framebuffer is bound.
//
// Threading: only the thread whose GL context is current may use a Text. Destroy it while
// that context still exists: the destructor deletes its GL objects.
class Text : public Object {
public:
    static constexpr char16_t carriageReturn = 13;
    static constexpr char16_t tab = 9;
    static constexpr char16_t lineFeed = 10;

    // Builds the glyph and overlay shaders; needs the GL context current.
    Text();
    virtual ~Text();

    // Opens face 0 of the file (the first face of a collection) with the Unicode character
    // map and creates the overlay quad. A second call replaces the face and empties the glyph
    // caches and atlases, so Glyph references from before it are no longer valid.
    void loadFont(std::filesystem::path path);
    // The cached glyph of `code` at `pixelSize`, rasterised on the first request. The
    // reference stays valid until the object is destroyed or loadFont() is called again.
    const Glyph& loadGlyph(char32_t code, unsigned pixelSize);
    // Recreates the offscreen target at width x height texels and sets the matrices of both
    // passes; x and y are only recorded.
    void setViewport(int x, int y, int width, int height);
    // Lays `text` out from `pen` and draws it into the offscreen texture; returns the pen
    // after the last character. Line feed starts a new line below the tallest glyph of the
    // current one; carriage return and tab are ignored; a surrogate pair is one character.
    glm::vec2 drawText(std::u16string_view text, glm::vec2 pen, unsigned pixelSize, glm::vec4 color);
    // Draws the offscreen texture over the current viewport; blending is disabled afterwards.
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
    glm::mat4 textProjection{1.0f};
    glm::mat4 overlayProjection{1.0f};
    glm::mat4 view{1.0f};
    Mesh textMesh;
    std::shared_ptr<TextShader> textShader;
    std::shared_ptr<shader::Texture1Shader> overlayShader;

private:
    // A glyph placed by the layout, with the top-left of its bitmap in layout units.
    struct PlacedGlyph {
        const Glyph* glyph;
        glm::vec2 topLeft;
    };

    void createOverlayQuad();
    void releaseFace();
    // The page of `pixelSize` that `glyph` goes to, opening a new page when the current one
    // is full; null when the bitmap is larger than a whole page.
    GlyphAtlas* pageFor(unsigned pixelSize, const Glyph& glyph);
    void drawGlyphs(const std::vector<PlacedGlyph>& placed, glm::vec4 color);
    void addQuad(const Glyph& glyph, glm::vec2 topLeft, glm::vec4 color, GLuint firstVertex);
};

}  // namespace nuv::talmo::opengl::object
