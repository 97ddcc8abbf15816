#include "opengl/text/FreeTypeError.h"

namespace nuv::talmo::opengl::text {

namespace {

struct ErrorText {
    FT_Error code;
    const char* text;
};

// FreeType's documented way to turn its error list into a table.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const ErrorText errorTexts[] =
#include FT_ERRORS_H

}  // namespace

const char* freeTypeErrorText(FT_Error error) {
    for (const ErrorText* entry = errorTexts; entry->text != nullptr; ++entry) {
        if (entry->code == FT_ERROR_BASE(error)) return entry->text;
    }
    return "unknown FreeType error";
}

}  // namespace nuv::talmo::opengl::text
