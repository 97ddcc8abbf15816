/*
 * Checks that the UTF-8 decoder yields every well-formed scalar value unchanged and turns each
 * maximal subpart of ill-formed input into one replacement character. A table of named byte
 * sequences drives a parameterised test. An independent encoder builds every scalar value for a
 * round trip. A last test pins what next() does once the input is used up. Every decode goes
 * through decode(), which copies the bytes into a block of exactly their size, so a read past the
 * end is caught under AddressSanitizer.
 */
#include "opengl/text/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::text::Utf8Decoder;

constexpr char32_t fffd = Utf8Decoder::replacementCharacter;

// Decodes from a heap block of exactly the input's size, with no terminator after it, so
// that AddressSanitizer reports a read of even one byte past the end.
std::u32string decode(const std::vector<unsigned char>& bytes) {
    const std::unique_ptr<char[]> block(new char[bytes.size()]);
    // The copy is skipped for empty input because memcpy must not be given the data() of an empty
    // vector, which may be null; new char[0] is still a valid block to view.
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    Utf8Decoder decoder(std::string_view(block.get(), bytes.size()));
    std::u32string codePoints;
    // next() writes each code point here and returns false once the input is used up, which ends
    // the loop.
    char32_t codePoint = 0;
    while (decoder.next(codePoint)) codePoints.push_back(codePoint);
    return codePoints;
}

struct DecodeCase {
    const char* name;
    std::vector<unsigned char> bytes;
    std::u32string codePoints;
};

// GoogleTest calls this to print a failing parameter, so a failure names the case instead of
// dumping its byte vector.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Each expected list has one U+FFFD per maximal subpart. In ThreeByteThirdBad, E2 82 is a valid
// start of a three-byte form, so those two bytes give a single replacement, and 41 is then decoded
// afresh as 'A'.
const DecodeCase decodeCases[] = {
    {"Empty", {}, U""},
    {"Ascii", {0x48, 0x69}, U"Hi"},
    {"NulIsACharacter", {0x41, 0x00, 0x42}, {0x41, 0x00, 0x42}},
    {"Mixed", {0x61, 0xED, 0x95, 0x9C, 0xF0, 0x9F, 0x98, 0x80}, {0x61, 0xD55C, 0x1F600}},

    // Boundaries of each length, and of the surrogate gap.
    {"Last1Byte", {0x7F}, {0x7F}},
    {"First2Byte", {0xC2, 0x80}, {0x80}},
    {"Last2Byte", {0xDF, 0xBF}, {0x7FF}},
    {"First3Byte", {0xE0, 0xA0, 0x80}, {0x800}},
    {"BeforeSurrogates", {0xED, 0x9F, 0xBF}, {0xD7FF}},
    {"FirstSurrogate", {0xED, 0xA0, 0x80}, {fffd, fffd, fffd}},
    {"LastSurrogate", {0xED, 0xBF, 0xBF}, {fffd, fffd, fffd}},
    {"AfterSurrogates", {0xEE, 0x80, 0x80}, {0xE000}},
    {"Last3Byte", {0xEF, 0xBF, 0xBF}, {0xFFFF}},
    {"First4Byte", {0xF0, 0x90, 0x80, 0x80}, {0x10000}},
    {"LastCodePoint", {0xF4, 0x8F, 0xBF, 0xBF}, {0x10FFFF}},
    {"PastLastCodePoint", {0xF4, 0x90, 0x80, 0x80}, {fffd, fffd, fffd, fffd}},

    // Overlong forms: the lead (C0, C1) or the second byte gives them away, so every byte is
    // its own maximal subpart.
    {"OverlongSlashC0", {0xC0, 0xAF}, {fffd, fffd}},
    {"OverlongC1", {0xC1, 0xBF}, {fffd, fffd}},
    {"Overlong3Byte", {0xE0, 0x80, 0xAF}, {fffd, fffd, fffd}},
    {"Overlong3ByteLargest", {0xE0, 0x9F, 0xBF}, {fffd, fffd, fffd}},
    {"Overlong4Byte", {0xF0, 0x80, 0x80, 0xAF}, {fffd, fffd, fffd, fffd}},
    {"Overlong4ByteLargest", {0xF0, 0x8F, 0xBF, 0xBF}, {fffd, fffd, fffd, fffd}},

    // Bytes that never start a sequence.
    {"LeadF5", {0xF5, 0x80, 0x80, 0x80}, {fffd, fffd, fffd, fffd}},
    {"FiveByteForm", {0xF8, 0x88, 0x80, 0x80, 0x80}, {fffd, fffd, fffd, fffd, fffd}},
    {"LeadFEAndFF", {0xFE, 0xFF, 0x41}, {fffd, fffd, 0x41}},
    {"StrayContinuation", {0x80}, {fffd}},
    {"StrayContinuations", {0x41, 0x80, 0xBF, 0x42}, {0x41, fffd, fffd, 0x42}},

    // A bad continuation ends the subpart before it; the byte itself starts afresh.
    {"TwoByteThenAscii", {0xC3, 0x41}, {fffd, 0x41}},
    {"ThreeByteSecondBad", {0xE2, 0x41, 0x42}, {fffd, 0x41, 0x42}},
    {"ThreeByteThirdBad", {0xE2, 0x82, 0x41}, {fffd, 0x41}},
    {"FourByteFourthBad", {0xF0, 0x9F, 0x98, 0x41}, {fffd, 0x41}},
    {"LeadThenWholeSequence", {0xE2, 0xE2, 0x82, 0xAC}, {fffd, 0x20AC}},

    // Input that ends inside a sequence.
    {"EndsAfter2ByteLead", {0xC3}, {fffd}},
    {"EndsInside3Byte", {0x41, 0xE2, 0x82}, {0x41, fffd}},
    {"EndsInside4Byte", {0xF0, 0x9F, 0x98}, {fffd}},
    {"EndsAfter4ByteLead", {0xF4}, {fffd}},

    // The worked examples of the Unicode Standard, chapter 3.
    {"Table3_8", {0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64},
     {0x61, fffd, fffd, fffd, 0x62, fffd, 0x63, fffd, fffd, 0x64}},
    {"NonShortestForms", {0xC0, 0xAF, 0xE0, 0x80, 0xBF, 0xF0, 0x81, 0x82, 0x41},
     {fffd, fffd, fffd, fffd, fffd, fffd, fffd, fffd, 0x41}},
    {"Surrogates", {0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF, 0xED, 0xAF, 0x41},
     {fffd, fffd, fffd, fffd, fffd, fffd, fffd, fffd, 0x41}},
    {"OtherIllFormed", {0xF4, 0x91, 0x92, 0x93, 0xFF, 0x41, 0x80, 0xBF, 0x42},
     {fffd, fffd, fffd, fffd, fffd, 0x41, fffd, fffd, 0x42}},
    {"Truncated", {0xE1, 0x80, 0xE2, 0xF0, 0x91, 0x92, 0xF1, 0xBF, 0x41}, {fffd, fffd, fffd, fffd, 0x41}},
};

class Utf8DecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecoderTest, YieldsCodePointsAndOneReplacementPerMaximalSubpart) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.codePoints);
}

// The empty prefix leaves each test name as the case name alone; GoogleTest requires these to be
// unique and made only of letters, digits and underscores, so a new case must be named that way.
INSTANTIATE_TEST_SUITE_P(, Utf8DecoderTest, ::testing::ValuesIn(decodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The encoder of the Unicode Standard's Table 3-6, written out independently of the decoder.
void appendUtf8(std::vector<unsigned char>& bytes, char32_t c) {
    // Worked example: U+20AC is below 0x10000, so it takes three bytes: 0xE0 | 0x2 = E2, 0x80 |
    // 0x02 = 82 and 0x80 | 0x2C = AC, the sequence that LeadThenWholeSequence ends with.
    auto byte = [&](char32_t value) { bytes.push_back(static_cast<unsigned char>(value)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

TEST(Utf8Decoder, EveryScalarValueRoundTrips) {
    std::vector<unsigned char> bytes;
    std::u32string scalarValues;
    // All 1,114,112 values minus the 2,048 surrogates leave 1,112,064 scalar values. They are
    // packed into one buffer of 4,382,592 bytes and decoded in a single pass, so every sequence
    // length also follows every other.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        appendUtf8(bytes, c);
        scalarValues.push_back(c);
    }
    const std::u32string decoded = decode(bytes);
    ASSERT_EQ(decoded.size(), scalarValues.size());
    // ASSERT stops at the first mismatch, so a fault shows one line with its hex value instead of
    // up to a million failures.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        ASSERT_EQ(decoded[i], scalarValues[i]) << "U+" << std::hex << static_cast<std::uint32_t>(scalarValues[i]);
    }
}

TEST(Utf8Decoder, EndLeavesCodePointAlone) {
    Utf8Decoder decoder("A");
    char32_t codePoint = 0;
    ASSERT_TRUE(decoder.next(codePoint));
    EXPECT_EQ(codePoint, U'A');
    // This is a sentinel: the next two calls must return false and leave it exactly as written
    // here.
    codePoint = U'z';
    EXPECT_FALSE(decoder.next(codePoint));
    EXPECT_FALSE(decoder.next(codePoint));
    EXPECT_EQ(codePoint, U'z');
}

}  // namespace
