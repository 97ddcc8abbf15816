/*
 * Keeps one FreeType library, a main face and ordered fallback faces, and picks the face that
 * holds each character. openMain and addFallback start the library when the first font opens,
 * check the file with std::filesystem before FreeType reads it, and rebuild faceList after each
 * change. Each face's last size and scale live beside it and are reached through Choice pointers,
 * so setSize can skip repeated requests. lineSpacing caches the main face's spacing per size until
 * closeMain clears it.
 */
#include "opengl/text/FontSet.h"

#include "opengl/Messages.h"
#include "opengl/text/Fixed26_6.h"
#include "opengl/text/FreeTypeError.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nuv::talmo::opengl::text {

namespace {

// Wording for fileProblem's "not a regular file" message; any kind not listed reads as unknown.
std::string kindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory: return "a directory";
        case std::filesystem::file_type::fifo: return "a FIFO";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block: return "a device";
        case std::filesystem::file_type::socket: return "a socket";
        default: return "of an unknown kind";
    }
}

// Why `path` cannot be a font file, found without opening it; empty when FreeType may try.
std::string fileProblem(const std::filesystem::path& path) {
    // The error_code overload does not throw. A missing file also sets the error, so not_found is
    // tested before the error to give the plainer message.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (error) return error.message();
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file (" + kindOf(status.type()) + ")";
    // Only a size read without error counts as empty; a failed read leaves the file to FreeType.
    if (std::filesystem::file_size(path, error) == 0 && !error) return "empty file";
    return {};
}

}  // namespace

// Faces are closed before the library that created them.
FontSet::~FontSet() {
    closeMain();
    for (const Fallback& fallback : fallbacks) FT_Done_Face(fallback.face);
    if (library != nullptr) FT_Done_FreeType(library);
}

// Clears the size memo and line spacing cache with the face, so a new main face starts with no
// size set.
void FontSet::closeMain() {
    if (main != nullptr) FT_Done_Face(main);
    main = nullptr;
    mainPixelSize = 0;
    mainScale = 1.0f;
    lineSpacings.clear();
}

bool FontSet::openMain(const std::filesystem::path& path) {
    closeMain();
    if (startFreeType(path)) main = openFace(path);
    // Runs even on failure, so the first entry of faceList becomes null rather than the closed
    // face.
    listFaces();
    return main != nullptr;
}

bool FontSet::addFallback(const std::filesystem::path& path) {
    if (!startFreeType(path)) return false;
    const FT_Face fallback = openFace(path);
    if (fallback == nullptr) return false;
    // A new fallback has no size set yet (0) and no scaling (1).
    fallbacks.push_back({fallback, 0, 1.0f});
    listFaces();
    return true;
}

void FontSet::listFaces() {
    // Slot 0 is kept for the main face even when null, so number n in chooseIndex maps to
    // fallbacks[n - 1].
    faceList.assign(1, main);
    for (const Fallback& fallback : fallbacks) faceList.push_back(fallback.face);
}

bool FontSet::startFreeType(const std::filesystem::path& path) {
    if (library != nullptr) return true;
    const FT_Error error = FT_Init_FreeType(&library);
    if (error == 0) return true;
    // Reset so that a later call tries to initialise again.
    library = nullptr;
    MessageLine() << "Cannot open font \"" << path.string() << "\": FreeType failed to initialize (error " << error
                  << ")";
    return false;
}

FT_Face FontSet::openFace(const std::filesystem::path& path) {
    if (const std::string problem = fileProblem(path); !problem.empty()) {
        MessageLine() << "Cannot open font \"" << path.string() << "\": " << problem;
        return nullptr;
    }
    FT_Face opened = nullptr;
    // Only face 0 of the file is opened.
    if (const FT_Error error = FT_New_Face(library, path.string().c_str(), 0, &opened); error != 0) {
        MessageLine() << "Cannot open font \"" << path.string() << "\": not a font (" << freeTypeErrorText(error)
                      << ")";
        return nullptr;
    }
    if (FT_Select_Charmap(opened, FT_ENCODING_UNICODE) != 0) {
        // The face's own map would turn code points into unrelated glyphs.
        FT_Done_Face(opened);
        MessageLine() << "Cannot open font \"" << path.string() << "\": no Unicode character map";
        return nullptr;
    }
    return opened;
}

FontSet::Choice FontSet::choose(char32_t code) {
    const FT_UInt index = FT_Get_Char_Index(main, code);
    // With no main face the main choice is returned whatever the index, so fallbacks are never
    // searched.
    if (index != 0 || main == nullptr) return {main, index, &mainPixelSize, &mainScale};
    for (Fallback& fallback : fallbacks) {
        // The first fallback in the order added with a nonzero index wins: if the main face and
        // fallback 1 lack a character and fallback 2 has it, fallback 2 gives it.
        const FT_UInt fallbackIndex = FT_Get_Char_Index(fallback.face, code);
        if (fallbackIndex != 0) return {fallback.face, fallbackIndex, &fallback.pixelSize, &fallback.scale};
    }
    // Glyph 0 is the main font's missing glyph.
    return {main, 0, &mainPixelSize, &mainScale};
}

FontSet::Choice FontSet::chooseIndex(std::uint32_t number, FT_UInt glyphIndex) {
    // Number 0 is the main face with the given index; a number past the fallbacks gives the main
    // face's glyph 0. With two fallbacks, 2 gives fallbacks[1] and 3 gives the missing glyph.
    if (number == 0 || number > fallbacks.size()) return {main, number == 0 ? glyphIndex : 0, &mainPixelSize, &mainScale};
    Fallback& fallback = fallbacks[number - 1];
    return {fallback.face, glyphIndex, &fallback.pixelSize, &fallback.scale};
}

// Setting a size makes FreeType redo its scaling and hinting set-up, so it is done only when
// the size differs from the one set on the face last.
void FontSet::setSize(const Choice& choice, unsigned pixelSize) {
    if (trySetSize(choice, pixelSize)) return;
    MessageLine line;
    line << "Cannot set char size";
    if (choice.face != nullptr) {
        line << ": the font cannot be set to " << pixelSize << " px";
        // Strike heights are listed only for a bitmap-only face, the case where no strike could
        // stand in.
        if (!FT_IS_SCALABLE(choice.face)) {
            line << " nor any strike of it to scale; its sizes:";
            for (int i = 0; i < choice.face->num_fixed_sizes; ++i) line << " " << choice.face->available_sizes[i].height;
        }
    }
    line.report();
    throw std::runtime_error("Cannot set char size");
}

bool FontSet::trySetSize(const Choice& choice, unsigned pixelSize) {
    // The size set last: nothing to do, and the scale stays as it was.
    if (pixelSize == *choice.pixelSize) return true;
    // A failed request may leave the face's scaling half changed.
    *choice.pixelSize = 0;
    *choice.scale = 1.0f;
    // The memo stays 0 here, so the next call tries again.
    if (choice.face == nullptr) return false;
    if (FT_Set_Pixel_Sizes(choice.face, 0, pixelSize) != 0) {
        // A strike stands in only for a bitmap-only face that has strikes; a scalable face that
        // refuses the size fails.
        if (FT_IS_SCALABLE(choice.face) || choice.face->num_fixed_sizes <= 0) return false;
        const int strike = nearestStrike(choice.face, pixelSize);
        // Once the strike is selected, scale maps its y_ppem (26.6) to the size asked: 32 px from
        // a strike with y_ppem 8192 (128 px) gives 32 x 64 / 8192 = 0.25.
        if (FT_Select_Size(choice.face, strike) != 0) return false;
        *choice.scale = static_cast<float>(pixelSize) * 64.0f /
                        static_cast<float>(choice.face->available_sizes[strike].y_ppem);
    }
    *choice.pixelSize = pixelSize;
    return true;
}

int FontSet::nearestStrike(FT_Face face, unsigned pixelSize) {
    // Compared in 26.6 units, as y_ppem stores them.
    const FT_Pos wanted = static_cast<FT_Pos>(pixelSize) * 64;
    const auto distance = [&](int i) {
        const FT_Pos ppem = face->available_sizes[i].y_ppem;
        return ppem > wanted ? ppem - wanted : wanted - ppem;
    };
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        const bool larger = face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem;
        // A tie prefers the larger strike, so the bitmap is scaled down: strikes of 16 and 24 px,
        // asked for 20 px, give 24.
        if (distance(i) < distance(best) || (distance(i) == distance(best) && larger)) best = i;
    }
    return best;
}

unsigned FontSet::lineSpacing(unsigned pixelSize) {
    // Asked for every frame by programs that stack text: a known size costs no FreeType call.
    if (const auto known = lineSpacings.find(pixelSize); known != lineSpacings.end()) return known->second;
    // Checked only on a cache miss, so an invalid size never enters the map.
    checkPixelSize(pixelSize);
    // Throws without a main face (the memo is 0 and the size nonzero), so main is not null below.
    setSize({main, 0, &mainPixelSize, &mainScale}, pixelSize);
    // A strike brought to another size spaces its lines in proportion.
    const auto spacing = static_cast<unsigned>(static_cast<float>(floorPixels(main->size->metrics.height)) * mainScale);
    // A 150 px height on a strike scaled by 0.25 stores 37: 37.5 truncated by the cast.
    lineSpacings.emplace(pixelSize, spacing);
    return spacing;
}

void FontSet::checkPixelSize(unsigned pixelSize) {
    // Zero and anything above maxPixelSize are rejected; the reported line is also the exception's
    // text.
    if (pixelSize != 0 && pixelSize <= maxPixelSize) return;
    MessageLine line;
    line << "Invalid pixel size " << pixelSize;
    throw std::runtime_error(line.report());
}

}  // namespace nuv::talmo::opengl::text
