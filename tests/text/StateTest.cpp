// GL state a caller set survives the overlay's calls, whatever path a call takes.

#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::D2CodingTest;
using quillbeck::test::TextTest;


struct ScissorCase {
    const char* name;
    bool enabled;
    glm::ivec4 box;
};

void PrintTo(const ScissorCase& testCase, std::ostream* out) { *out << testCase.name; }

class ScissorStateTest : public D2CodingTest, public ::testing::WithParamInterface<ScissorCase> {};

TEST_P(ScissorStateTest, EveryCallLeavesScissorAsFound) {
    const std::u16string paragraph = u"A paragraph wide and tall enough\nthat its rectangle is cleared\nwith the "
                                     u"whole texture,\nmore than a twentieth of it.\nOne more line.\nAnd one more.";
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"setViewport", [&] { text->setViewport(0, 0, width, height); }},
        {"drawText, nothing to clear", [&] { text->drawText(u"A", {24.0f, 24.0f}, 24, white); }},
        {"render", [&] { text->render(); }},
        {"drawText, small area cleared", [&] { text->drawText(u"B", {60.0f, 24.0f}, 24, white); }},
        {"drawText, adding to the texture", [&] { text->drawText(paragraph, {24.0f, 60.0f}, 24, white); }},
        {"render of a large area", [&] { text->render(); }},
        {"drawText, whole texture cleared", [&] { text->drawText(u"C", {24.0f, 24.0f}, 24, white); }},
        {"render again", [&] { text->render(); }},
        {"drawText, texture kept", [&] { text->drawText(u"C", {24.0f, 24.0f}, 24, white); }},
        {"render without text", [&] {
             text->drawText(u"", {24.0f, 24.0f}, 24, white);
             text->render();
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        if (GetParam().enabled) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glScissor(GetParam().box.x, GetParam().box.y, GetParam().box.z, GetParam().box.w);
        call.call();
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, GetParam().enabled);
        glm::ivec4 box{-1};
        glGetIntegerv(GL_SCISSOR_BOX, &box.x);
        EXPECT_EQ(box, GetParam().box);
    }
    expectNoGlError();
}

INSTANTIATE_TEST_SUITE_P(, ScissorStateTest,
                         ::testing::Values(ScissorCase{"Off", false, {0, 0, 1280, 720}},
                                           ScissorCase{"OffWithABox", false, {10, 20, 30, 40}},
                                           ScissorCase{"On", true, {100, 200, 300, 250}}),
                         [](const ::testing::TestParamInfo<ScissorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextTest, SetViewportKeepsTheClearColour) {
    text->loadFont(d2codingPath);
    const glm::vec4 callers{0.25f, 0.5f, 0.75f, 1.0f};
    glClearColor(callers.r, callers.g, callers.b, callers.a);
    text->setViewport(0, 0, width, height);
    glm::vec4 after{0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, &after.r);
    EXPECT_EQ(after, callers);
    // The new texture is transparent: the texture a clearing drawText() would leave.
    for (const glm::u8vec4 texel : quillbeck::test::readTexture(text->colorTexture, width, height)) {
        ASSERT_EQ(texel, glm::u8vec4(0));
    }
    expectNoGlError();
}

}  // namespace
