#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H


namespace nuv::talmo::opengl::text {

// FreeType's own text for an error code ("unknown file format", "invalid table"), in lower
// case; "unknown FreeType error" for a code it does not list. Debian's FreeType is built without
// FT_Error_String's table, so the table is made here from FreeType's error list.
const char* freeTypeErrorText(FT_Error error);

}  // namespace nuv::talmo::opengl::text
