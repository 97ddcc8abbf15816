#include "opengl/text/Utf8Decoder.h"

namespace nuv::talmo::opengl::text {

namespace {

// What a lead byte promises: the length of its sequence, the range its second byte must lie
// in, and its own payload bits. The narrowed second-byte ranges are what rule out overlong
// forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
struct Lead {
    std::size_t length;  // bytes in the sequence; 0 for bytes that start none
    unsigned char secondLow;
    unsigned char secondHigh;
    char32_t bits;
};

constexpr unsigned char continuationLow = 0x80;
constexpr unsigned char continuationHigh = 0xBF;

Lead readLead(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0, byte};
    if (byte < 0xC2) return {0, 0, 0, 0};  // a continuation byte, or C0/C1 (always overlong)
    if (byte < 0xE0) return {2, continuationLow, continuationHigh, byte & 0x1Fu};
    if (byte == 0xE0) return {3, 0xA0, continuationHigh, 0};
    if (byte == 0xED) return {3, continuationLow, 0x9F, 0x0D};
    if (byte < 0xF0) return {3, continuationLow, continuationHigh, byte & 0x0Fu};
    if (byte == 0xF0) return {4, 0x90, continuationHigh, 0};
    if (byte < 0xF4) return {4, continuationLow, continuationHigh, byte & 0x07u};
    if (byte == 0xF4) return {4, continuationLow, 0x8F, 0x04};
    return {0, 0, 0, 0};  // F5..FF
}

}  // namespace

bool Utf8Decoder::next(char32_t& codePoint) {
    if (position >= text.size()) return false;
    const Lead lead = readLead(static_cast<unsigned char>(text[position]));
    if (lead.length == 0) {
        ++position;
        codePoint = replacementCharacter;
        return true;
    }
    char32_t value = lead.bits;
    for (std::size_t i = 1; i < lead.length; ++i) {
        const unsigned char low = i == 1 ? lead.secondLow : continuationLow;
        const unsigned char high = i == 1 ? lead.secondHigh : continuationHigh;
        const bool present = position + i < text.size();
        const auto byte = present ? static_cast<unsigned char>(text[position + i]) : 0u;
        if (!present || byte < low || byte > high) {
            // The bytes so far are the maximal subpart; the offending byte starts afresh.
            position += i;
            codePoint = replacementCharacter;
            return true;
        }
        value = (value << 6) | (byte & 0x3Fu);
    }
    position += lead.length;
    codePoint = value;
    return true;
}

}  // namespace nuv::talmo::opengl::text
