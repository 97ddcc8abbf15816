#include "opengl/text/LineBreaks.h"

#include "opengl/Messages.h"

#include <unicode/ubrk.h>

namespace nuv::talmo::opengl::text {

namespace {

constexpr char16_t replacement = 0xFFFD;

bool isScalarValue(char32_t code) {
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// UTF-16 of `paragraph`, one replacement character for each code point that has none.
void toUtf16(std::u32string_view paragraph, std::vector<char16_t>& units) {
    units.clear();
    units.reserve(paragraph.size());
    for (const char32_t code : paragraph) {
        if (!isScalarValue(code)) {
            units.push_back(replacement);
        } else if (code < 0x10000) {
            units.push_back(static_cast<char16_t>(code));
        } else {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
}

std::size_t unitsOf(char32_t code) {
    return isScalarValue(code) && code >= 0x10000 ? 2 : 1;
}

}  // namespace

LineBreaks::LineBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    iterator = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    if (U_FAILURE(status)) {
        MessageLine() << "Line breaking not available: ICU cannot open its line rules (" << u_errorName(status)
                      << ")";
        iterator = nullptr;
    }
}

LineBreaks::~LineBreaks() {
    if (iterator != nullptr) ubrk_close(iterator);
}

void LineBreaks::find(std::u32string_view paragraph) {
    kinds.assign(paragraph.size(), none);
    if (iterator == nullptr || paragraph.empty()) return;
    toUtf16(paragraph, units);
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                 &status);
    if (U_FAILURE(status)) return;
    // Boundaries come in order: walk the code points alongside, in UTF-16 units.
    std::size_t code = 0;
    std::size_t unitEnd = unitsOf(paragraph[0]);  // where code point `code` ends
    for (std::int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        const auto at = static_cast<std::size_t>(boundary);
        while (unitEnd < at && code + 1 < paragraph.size()) unitEnd += unitsOf(paragraph[++code]);
        if (unitEnd != at) continue;  // inside a code point: cannot happen with whole pairs
        const std::int32_t rule = ubrk_getRuleStatus(iterator);
        kinds[code] = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT ? mandatory : allowed;
    }
    // The iterator keeps a pointer to the text; it is set anew before each use.
}

void LineBreaks::trim(std::size_t length) {
    if (units.capacity() > 4 * length + 4096) std::vector<char16_t>().swap(units);
    if (kinds.capacity() > 4 * length + 4096) std::vector<char>().swap(kinds);
}

}  // namespace nuv::talmo::opengl::text
