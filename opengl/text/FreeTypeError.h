#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace nuv::talmo::opengl::text {

// FreeType's own text for an error code ("unknown file format", "invalid table"), in lower
// case; "unknown FreeType error" for a code it does not list. Debian's FreeType is built without
// FT_Error_String's table, so the table is made here from FreeType's error list.
const char* freeTypeErrorText(FT_Error error);

// 26.6 fixed point to whole pixels; the arithmetic shift rounds towards minus infinity.
inline std::int32_t wholePixels(FT_Pos value) {
    return static_cast<std::int32_t>(value >> 6);
}

}  // namespace nuv::talmo::opengl::text
