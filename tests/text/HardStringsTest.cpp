// Strings that once ended the program, each through every path of a Text in a process of
// its own, so that an abort fails the test instead of ending the test program; and the flag
// drawn in colour.

#include "tests/text/TextTest.h"

#include <cstdlib>
#include <string>

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::dejaVuSansPath;
using quillbeck::test::readPixels;
using quillbeck::test::TextTest;
using quillbeck::test::toUtf16;

const char* const notoColorEmojiPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

class HardStringsTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        text->loadFont(d2codingPath);
        ASSERT_TRUE(text->addFallbackFont(notoColorEmojiPath));
        ASSERT_TRUE(text->addFallbackFont(dejaVuSansPath));
        text->setViewport(0, 0, width, height);
    }

    // drawText() and measureText(), UTF-8 and UTF-16, shaping on and off, with and without
    // a box, offscreen and direct; then ends the process with 0 (its exit code is the
    // verdict: an abort or a sanitizer report gives another).
    [[noreturn]] void drawEverywhere(const std::u32string& codes) {
        const std::u16string utf16 = toUtf16(codes);
        std::string utf8;
        for (const char32_t code : codes) appendUtf8(code, utf8);
        const glm::vec4 white{1.0f};
        for (const bool offscreen : {true, false}) {
            text->setOffscreen(offscreen);
            text->setViewport(0, 0, width, height);
            for (const bool shaping : {false, true}) {
                text->setShaping(shaping);
                text->drawText(utf8, {10.0f, 10.0f}, 24, white);
                text->drawText(utf16, {10.0f, 60.0f}, 24, white);
                text->drawText(utf8, {10.0f, 110.0f}, 24, white, {30.0f});
                text->measureText(utf8, 24);
                text->measureText(utf16, 24);
                text->measureText(utf8, 24, {30.0f});
                renderFrame(glm::vec4(0.0f));
            }
        }
        std::_Exit(0);
    }

    static void appendUtf8(char32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
            return;
        }
        const int extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        out += static_cast<char>((0xF00 >> extra) | (code >> (6 * extra)));
        for (int k = extra - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
};

TEST_F(HardStringsTest, NoStringEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<const char*, std::u32string> cases[] = {
        {"flag", U"\U0001F1EF\U0001F1F5"},
        {"two flags", U"\U0001F1FA\U0001F1F8\U0001F1EF\U0001F1F5"},
        {"odd run of regional indicators", U"\U0001F1EF\U0001F1F5\U0001F1FA"},
        {"flag in a file name", U"duck \U0001F1EF\U0001F1F5.dae"},
        {"U+FFFF", U"a\uFFFF b"},
        {"empty", U""},
        {"space", U" "},
        {"line feed", U"\n"},
        {"tag sequence", U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"},
        {"lone surrogates", std::u32string{0xDC00, U'a', 0xD800}},
    };
    for (const auto& [name, codes] : cases) {
        EXPECT_EXIT(drawEverywhere(codes), testing::ExitedWithCode(0), "") << name;
    }
}

// The flag comes from the colour font, whole: its red disc shows whatever the text colour.
TEST_F(HardStringsTest, FlagDrawsInColour) {
    for (const bool inBox : {false, true}) {
        SCOPED_TRACE(inBox ? "in a box" : "shaped");
        text->setShaping(true);
        const std::string japan = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
        if (inBox) {
            text->drawText(japan, {10.0f, 10.0f}, 64, glm::vec4(1.0f), {200.0f});
        } else {
            text->drawText(japan, {10.0f, 10.0f}, 64, glm::vec4(1.0f));
        }
        renderFrame(glm::vec4(0.0f));
        int red = 0;
        for (const glm::u8vec4 pixel : readPixels(0, height - 100, 120, 100)) {
            if (pixel.r > 150 && pixel.g < 80 && pixel.b < 80) ++red;
        }
        EXPECT_GT(red, 100);
        expectNoGlError();
    }
}

}  // namespace
