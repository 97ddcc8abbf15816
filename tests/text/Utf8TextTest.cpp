// drawText() of UTF-8 lays out the code points the bytes encode, one U+FFFD per maximal
// subpart of ill-formed input, exactly as the UTF-16 overload lays out the same code points.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Text;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::InspectedText;
using quillbeck::test::readTexture;
using quillbeck::test::TextTest;
using quillbeck::test::toUtf16;

constexpr unsigned glyphSize = 24;
constexpr int targetWidth = 640;   // texels
constexpr int targetHeight = 160;  // texels
const glm::vec2 textPen{16.0f, 8.0f};
constexpr char32_t fffd = 0xFFFD;

struct Utf8Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::u32string codePoints;  // as laid out, line feeds, carriage returns and tabs included
};

void PrintTo(const Utf8Case& testCase, std::ostream* out) { *out << testCase.name; }

// The characters a layout of `codePoints` looks glyphs up for.
std::set<char32_t> lookedUp(const std::u32string& codePoints) {
    std::set<char32_t> codes(codePoints.begin(), codePoints.end());
    for (const char32_t control : {U'\n', U'\r', U'\t'}) codes.erase(control);
    return codes;
}

std::set<char32_t> cachedCodes(const InspectedText& text) {
    std::set<char32_t> codes;
    const auto sizeGlyphs = text.glyphs.find(glyphSize);
    if (sizeGlyphs == text.glyphs.end()) return codes;
    for (const auto& entry : sizeGlyphs->second) codes.insert(entry.first);
    return codes;
}

class Utf8TextTest : public TextTest, public ::testing::WithParamInterface<Utf8Case> {
protected:
    void SetUp() override {
        TextTest::SetUp();
        if (HasFatalFailure()) return;
        utf16Text = std::make_unique<InspectedText>();
        // DejaVu Sans has a glyph for U+FFFD, so each replacement shows and advances the textPen.
        for (Text* each : {text.get(), utf16Text.get()}) {
            each->loadFont(dejaVuSansPath);
            each->setViewport(0, 0, targetWidth, targetHeight);
        }
    }

    void TearDown() override {
        utf16Text.reset();
        TextTest::TearDown();
    }

    // The comparison's own object, so that nothing the first one keeps can help it.
    std::unique_ptr<InspectedText> utf16Text;
};

TEST_P(Utf8TextTest, LaysOutTheCodePointsAsUtf16Would) {
    const Utf8Case& testCase = GetParam();
    // The bytes in a heap block of their exact size: AddressSanitizer reports a read of even
    // one byte past the end.
    const std::unique_ptr<char[]> block(new char[testCase.bytes.size()]);
    std::copy(testCase.bytes.begin(), testCase.bytes.end(), block.get());
    const std::string_view utf8(block.get(), testCase.bytes.size());

    const glm::vec2 utf8End = text->drawText(utf8, textPen, glyphSize, white);
    const glm::vec2 utf16End = utf16Text->drawText(toUtf16(testCase.codePoints), textPen, glyphSize, white);
    EXPECT_EQ(cachedCodes(*text), lookedUp(testCase.codePoints));
    EXPECT_EQ(utf8End, utf16End);
    EXPECT_TRUE(readTexture(text->colorTexture, targetWidth, targetHeight) ==
                readTexture(utf16Text->colorTexture, targetWidth, targetHeight))
        << "the glyphs lie elsewhere than those of the UTF-16 string";
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(
    , Utf8TextTest,
    ::testing::Values(
        Utf8Case{"Empty", {}, U""},
        Utf8Case{"Ascii", {'H', 'i'}, U"Hi"},
        Utf8Case{"TwoThreeAndFourBytes", {0xC3, 0xA9, 0xED, 0x95, 0x9C, 0xF0, 0x9F, 0x98, 0x80}, U"\u00E9\uD55C\U0001F600"},
        Utf8Case{"LineFeedCarriageReturnTab", {'A', '\r', '\n', '\t', 'B', '\n', '\n', 'C'}, U"A\r\n\tB\n\nC"},
        Utf8Case{"NulIsACharacter", {'A', 0x00, 'B'}, {U'A', 0, U'B'}},
        Utf8Case{"EndsInsideSequence", {'A', 0xE2, 0x82}, {U'A', fffd}},
        Utf8Case{"BadContinuation", {0xC3, 'A'}, {fffd, U'A'}},
        Utf8Case{"OverlongForms", {0xC0, 0xAF, 0xE0, 0x80, 0xAF}, {fffd, fffd, fffd, fffd, fffd}},
        Utf8Case{"EncodedSurrogate", {0xED, 0xA0, 0x80, 'x'}, {fffd, fffd, fffd, U'x'}},
        Utf8Case{"PastLastCodePoint", {0xF4, 0x90, 0x80, 0x80}, {fffd, fffd, fffd, fffd}},
        Utf8Case{"StrayContinuations", {0x80, 0xBF}, {fffd, fffd}},
        Utf8Case{"NeverLeadBytes", {0xF5, 0xFF, 'A'}, {fffd, fffd, U'A'}},
        Utf8Case{"LineFeedCutsSequence", {0xE2, 0x82, '\n', 'B'}, {fffd, U'\n', U'B'}},
        Utf8Case{"SequenceCutByNextLead", {0xF0, 0x9F, 0xE2, 0x82, 0xAC}, {fffd, U'\u20AC'}}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// A plain literal is UTF-8 and a u"" literal UTF-16; both compile without a cast and lay out
// the same characters, and so do the string classes.
TEST_F(TextTest, StringLiteralsPickTheirEncoding) {
    text->loadFont(dejaVuSansPath);
    text->setViewport(0, 0, targetWidth, targetHeight);
    const glm::vec2 utf8End = text->drawText("é한\n€", textPen, glyphSize, white);
    EXPECT_EQ(cachedCodes(*text), (std::set<char32_t>{U'é', U'한', U'€'}));
    EXPECT_EQ(text->drawText(u"é한\n€", textPen, glyphSize, white), utf8End);
    EXPECT_EQ(text->drawText(std::string("é한\n€"), textPen, glyphSize, white), utf8End);
    EXPECT_EQ(text->drawText(std::u16string(u"é한\n€"), textPen, glyphSize, white), utf8End);
    EXPECT_EQ(text->measureText("é한\n€", glyphSize).pen + textPen, utf8End);
    EXPECT_EQ(text->measureText(u"é한\n€", glyphSize).pen + textPen, utf8End);
    EXPECT_EQ(cachedCodes(*text).size(), 3u);
}

}  // namespace
