#include "opengl/text/Shaper.h"

#include FT_ADVANCES_H
#include FT_SIZES_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdlib>

namespace nuv::talmo::opengl::text {

namespace {

// The strike whose height is nearest to `pixelSize`, the larger one on a tie: scaling
// down keeps more detail than scaling up.
int nearestStrike(FT_Face face, unsigned pixelSize) {
    const FT_Pos wanted = static_cast<FT_Pos>(pixelSize) * 64;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        const FT_Pos distance = std::labs(face->available_sizes[i].y_ppem - wanted);
        const FT_Pos bestDistance = std::labs(face->available_sizes[best].y_ppem - wanted);
        if (distance < bestDistance ||
            (distance == bestDistance && face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem)) {
            best = i;
        }
    }
    return best;
}

// Sets the active size of `face` to `pixelSize`, or for a face with strikes only to the
// nearest strike; the scale from what FreeType gives to what was asked for, 0 on failure.
double setSize(FT_Face face, unsigned pixelSize) {
    if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0 ? 1.0 : 0.0;
    if (face->num_fixed_sizes <= 0) return 0.0;
    const int strike = nearestStrike(face, pixelSize);
    if (FT_Select_Size(face, strike) != 0) return 0.0;
    return static_cast<double>(pixelSize) * 64.0 / static_cast<double>(face->available_sizes[strike].y_ppem);
}

std::int32_t scaled(hb_position_t value, double scale) {
    return static_cast<std::int32_t>(std::lround(value * scale));
}

// Makes `size` the face's active size for the life of the scope.
class ActiveSize {
public:
    ActiveSize(FT_Face face, FT_Size size) : face(face), previous(face->size) { FT_Activate_Size(size); }
    ~ActiveSize() {
        if (previous != nullptr) FT_Activate_Size(previous);
    }
    ActiveSize(const ActiveSize&) = delete;
    ActiveSize& operator=(const ActiveSize&) = delete;

private:
    FT_Face face;
    FT_Size previous;
};

}  // namespace

Shaper::Shaper() : buffer(hb_buffer_create()) {}

Shaper::~Shaper() {
    forgetAll();
    hb_buffer_destroy(buffer);
}

void Shaper::release(SizedFont& font) {
    // The HarfBuzz font holds a reference to the face, so the size goes first.
    if (font.size != nullptr) FT_Done_Size(font.size);
    if (font.font != nullptr) hb_font_destroy(font.font);
}

void Shaper::forget(FT_Face face) {
    for (auto it = fonts.begin(); it != fonts.end();) {
        if (it->first.first != face) {
            ++it;
            continue;
        }
        release(it->second);
        it = fonts.erase(it);
    }
}

void Shaper::forgetAll() {
    for (auto& [key, font] : fonts) release(font);
    fonts.clear();
}

Shaper::SizedFont* Shaper::fontFor(FT_Face face, unsigned pixelSize) {
    const auto key = std::make_pair(face, pixelSize);
    if (const auto found = fonts.find(key); found != fonts.end()) return &found->second;
    SizedFont font;
    if (FT_New_Size(face, &font.size) != 0) return nullptr;
    {
        const ActiveSize active(face, font.size);
        font.scale = setSize(face, pixelSize);
        // The HarfBuzz font takes its scale from the active size.
        if (font.scale > 0.0) font.font = hb_ft_font_create_referenced(face);
    }
    if (font.font == nullptr) {
        FT_Done_Size(font.size);
        return nullptr;
    }
    // Unhinted advances add up to the true width; hinting would round each to whole pixels.
    hb_ft_font_set_load_flags(font.font, FT_IS_SCALABLE(face) ? FT_LOAD_NO_HINTING : FT_LOAD_DEFAULT);
    return &fonts.emplace(key, font).first->second;
}

bool Shaper::shape(std::u32string_view paragraph, std::size_t start, std::size_t end, FT_Face face,
                   std::uint32_t faceNumber, unsigned pixelSize, std::uint32_t script, bool rightToLeft,
                   std::vector<ShapedGlyph>& out) {
    SizedFont* font = fontFor(face, pixelSize);
    if (font == nullptr) return false;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(paragraph.data()),
                        static_cast<int>(paragraph.size()), static_cast<unsigned>(start),
                        static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, static_cast<hb_script_t>(script));
    hb_buffer_set_language(buffer, hb_language_get_default());
    {
        const ActiveSize active(face, font->size);
        hb_shape(font->font, buffer, nullptr, 0);
    }
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({faceNumber, infos[i].codepoint, infos[i].cluster, scaled(positions[i].x_advance, font->scale),
                       scaled(positions[i].x_offset, font->scale), scaled(positions[i].y_offset, font->scale)});
    }
    return true;
}

bool Shaper::map(std::u32string_view paragraph, std::size_t start, std::size_t end, FT_Face face,
                 std::uint32_t faceNumber, unsigned pixelSize, std::vector<ShapedGlyph>& out) {
    SizedFont* font = fontFor(face, pixelSize);
    if (font == nullptr) return false;
    const ActiveSize active(face, font->size);
    for (std::size_t i = start; i < end; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, paragraph[i]);
        auto [known, added] = font->mappedAdvances.try_emplace(index, 0);
        if (added) {
            FT_Fixed advance = 0;
            // Hinted and in 16.16, as the glyph's own record has it in whole pixels.
            if (FT_Get_Advance(face, index, FT_LOAD_DEFAULT, &advance) != 0) advance = 0;
            known->second = static_cast<std::int32_t>(std::lround((advance >> 16) * font->scale)) * 64;
        }
        out.push_back({faceNumber, index, static_cast<std::uint32_t>(i), known->second, 0, 0});
    }
    return true;
}

}  // namespace nuv::talmo::opengl::text
