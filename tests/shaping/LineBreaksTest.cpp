// Line-break opportunities of hard strings: flags, odd runs of regional indicators, emoji
// sequences, noncharacters, separators and values that are not code points.

#include "opengl/text/LineBreaks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nuv::talmo::opengl::text::LineBreaks;

// One letter per code point: '.' none, '/' allowed, '!' mandatory after it. The end of the
// text is an allowed break, as ICU gives it.
std::string kindsOf(const LineBreaks& breaks, std::size_t length) {
    std::string kinds;
    for (std::size_t i = 0; i < length; ++i) {
        const LineBreaks::Kind kind = breaks.after(i);
        kinds += kind == LineBreaks::none ? '.' : kind == LineBreaks::allowed ? '/' : '!';
    }
    return kinds;
}

TEST(LineBreaks, BreaksFollowTheUnicodeRules) {
    struct Case {
        const char* name;
        std::u32string text;
        std::string kinds;
    };
    const Case cases[] = {
        {"words", U"ab cd", ".././"},
        {"two flags: a break between them, none inside", U"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", "././"},
        {"odd run: the third indicator stands alone", U"\U0001F1EF\U0001F1F5\U0001F1FA a", "././/"},
        {"flag in a file name", U"duck \U0001F1EF\U0001F1F5.dae", "..../...../"},
        {"emoji ZWJ sequence stays whole", U"\U0001F468\u200D\U0001F469\u200D\U0001F467 x", ".....//"},
        {"skin tone modifier stays with its base", U"\U0001F44D\U0001F3FD\U0001F44D", ".//"},
        {"U+FFFF is a character like others", U"a\uFFFF b", "..//"},
        {"line separator forces a break", U"ab\u2028cd", "..!./"},
        {"mark at the start", U"\u0301a b", "..//"},
        {"surrogates and values past U+10FFFF", std::u32string{U'a', 0xD800, U' ', 0xDC00, 0x110000}, ".././"},
    };
    LineBreaks breaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        breaks.find(c.text);
        EXPECT_EQ(kindsOf(breaks, c.text.size()), c.kinds);
    }
}

TEST(LineBreaks, LongRunWithoutOpportunityHasNone) {
    const std::u32string text(10'000, U'a');
    LineBreaks breaks;
    breaks.find(text);
    EXPECT_EQ(kindsOf(breaks, text.size() - 1), std::string(text.size() - 1, '.'));
    breaks.find(U"");
    breaks.find(text + U" b");
    EXPECT_EQ(breaks.after(10'000), LineBreaks::allowed);
}

}  // namespace
