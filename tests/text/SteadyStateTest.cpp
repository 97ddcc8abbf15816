// Frames that repeat what earlier frames did: drawText() and render() then allocate
// nothing, create no GL object, and upload and draw only quads that changed.

#include "opengl/text/ScratchVector.h"
#include "tests/scene/GlCallCount.h"
#include "tests/support/AllocationCounter.h"
#include "tests/text/TextTest.h"
#include "tests/support/Constants.h"
#include "tests/support/DrawCall.h"

#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Mesh;
using nuv::talmo::opengl::text::ScratchVector;
using quillbeck::test::GlCallCount;
using quillbeck::allocationCount;
using quillbeck::test::D2CodingTest;


// The frames a case repeats in turn; each is the calls made between two render() calls.
struct SteadyCase {
    // Printed by PrintTo and used as the test-name suffix, so it must be a valid test-name
    // identifier.
    const char* name;
    std::vector<std::vector<DrawCall>> frames;
};

// Makes gtest print the case's name instead of a byte dump of the struct.
void PrintTo(const SteadyCase& testCase, std::ostream* out) { *out << testCase.name; }

class SteadyStateTest : public D2CodingTest, public ::testing::WithParamInterface<SteadyCase> {
protected:
    // Issues every call of one frame and then a single render(), which ends the frame that later
    // frames are compared against.
    void drawFrame(const std::vector<DrawCall>& calls) {
        for (const DrawCall& call : calls) text->drawText(call.text, call.pen, call.pixelSize, call.color);
        text->render();
    }

    void expectSteadyRoundsAllocateAndCreateNothing() {
        // The first rounds rasterise the glyphs and grow the buffers to their largest need;
        // llvmpipe compiles a further shader variant on the fifth draw with the same state.
        drawRounds(10);
        // The counters are created after the warm-up rounds, so only calls made during the three
        // measured rounds are checked.
        const GlCallCount<__glewGenBuffers> genBuffers;
        const GlCallCount<__glewGenVertexArrays> genVertexArrays;
        const GlCallCount<__glewGenFramebuffers> genFramebuffers;
        const GlCallCount<__glewBufferData> bufferData;
        // Every case draws at least once at size 24, so at() finds an entry. An unchanged count
        // shows that no glyph is added to the cache while the rounds repeat.
        const std::size_t glyphCount = text->glyphs.at(24).size();
        const std::uint64_t before = allocationCount();
        // Three rounds repeat each frame of the case three times. For ChangingDigits, that is six
        // renders alternating between the two strings.
        drawRounds(3);
        EXPECT_EQ(allocationCount() - before, 0u);
        EXPECT_EQ(genBuffers.count(), 0);
        EXPECT_EQ(genVertexArrays.count(), 0);
        EXPECT_EQ(genFramebuffers.count(), 0);
        EXPECT_EQ(bufferData.count(), 0) << "buffers are refilled in place";
        EXPECT_EQ(text->glyphs.at(24).size(), glyphCount);
        expectNoGlError();
    }

    // One round plays the case's frames once, in order, so cases with two frames alternate between
    // them.
    void drawRounds(int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (const std::vector<DrawCall>& frame : GetParam().frames) drawFrame(frame);
        }
    }
};

// Runs with the mode D2CodingTest leaves the object in.
TEST_P(SteadyStateTest, AllocatesAndCreatesNothing) {
    expectSteadyRoundsAllocateAndCreateNothing();
}

// Direct mode keeps the quads in drawText() and uploads and draws them in render().
TEST_P(SteadyStateTest, DirectModeAllocatesAndCreatesNothing) {
    text->setOffscreen(false);
    expectSteadyRoundsAllocateAndCreateNothing();
}

// Mixes Latin and Hangul over three lines, so glyphs from both scripts and the line feeds all pass
// through layout each frame.
const std::u16string steadyParagraph =
    u"Steady frames draw the same paragraph again and again,\n"
    u"한글과 영어가 섞인 문단을 매 프레임 다시 그립니다.\n"
    u"and nothing of it may allocate.";

// The empty prefix and the name generator give tests names like
// AllocatesAndCreatesNothing/SameParagraph. LongAndShortStrings alternates between many quads and
// few, so storage sized for the paragraph must serve the short frame too. SeveralCallsAndSizes
// adds a second pixel size of 40.
INSTANTIATE_TEST_SUITE_P(
    , SteadyStateTest,
    ::testing::Values(SteadyCase{"SameParagraph", {{{steadyParagraph, {20.0f, 20.0f}, 24, white}}}},
                      SteadyCase{"ChangingDigits",
                                 {{{u"Framerate: 59.94(16.68 ms)", {24.0f, 24.0f}, 24, white}},
                                  {{u"Framerate: 60.02(16.66 ms)", {24.0f, 24.0f}, 24, white}}}},
                      SteadyCase{"ChangingColour",
                                 {{{steadyParagraph, {20.0f, 20.0f}, 24, white}}, {{steadyParagraph, {20.0f, 20.0f}, 24, amber}}}},
                      SteadyCase{"LongAndShortStrings",
                                 {{{steadyParagraph, {20.0f, 20.0f}, 24, white}}, {{u"short", {20.0f, 20.0f}, 24, white}}}},
                      SteadyCase{"SeveralCallsAndSizes",
                                 {{{u"Title", {20.0f, 20.0f}, 40, white},
                                   {steadyParagraph, {20.0f, 80.0f}, 24, white},
                                   {u"label", {600.0f, 600.0f}, 24, amber}}}}),
    [](const ::testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

// Primitives that `draw` sends down the pipeline.
template <typename Draw>
GLuint primitivesGenerated(Draw draw) {
    GLuint query = 0;
    // A fresh query is made and deleted on each call, so no query object outlives the measurement.
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    // Reading GL_QUERY_RESULT waits until the draw's count is available, so the value covers
    // everything `draw` issued.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return primitives;
}

class UploadTest : public D2CodingTest {};

TEST_F(UploadTest, OnlyChangedQuadsAreUploadedAndDrawn) {
    const auto drawLabel = [this](const std::u16string& label, glm::vec4 color) {
        // Counting around drawText() alone shows that this mode draws while text is queued, not
        // only in render().
        return primitivesGenerated([&] { text->drawText(label, {24.0f, 24.0f}, 24, color); });
    };
    const struct {
        const char* name;
        std::u16string label;
        glm::vec4 color;
        bool uploads;      // buffer data is written
        GLuint triangles;  // two per glyph with pixels
    } frames[] = {
        {"first", u"A B", white, true, 4},
        {"same again", u"A B", white, false, 0},
        {"another colour", u"A B", amber, true, 4},
        {"other text", u"AB C", amber, true, 6},
        {"other text again", u"AB C", amber, false, 0},
    };
    // The frames run in order on one object, and each one is compared with the frame rendered
    // before it. The "same again" rows draw nothing because their text and colour match the
    // previous frame's.
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        // Created inside the loop so each frame counts only its own uploads.
        const GlCallCount<__glewBufferData> bufferData;
        const GlCallCount<__glewBufferSubData> bufferSubData;
        EXPECT_EQ(drawLabel(frame.label, frame.color), frame.triangles);
        // An upload is either a reallocation or an in-place write; the expectation only checks
        // whether there was any.
        EXPECT_EQ(bufferData.count() + bufferSubData.count() > 0, frame.uploads);
        // Ends the frame, so the next iteration's drawText() is compared with this one.
        text->render();
    }
    // Within one frame the same text is drawn again: it is not in the texture twice otherwise.
    EXPECT_EQ(drawLabel(u"A B", white), 4u);
    // The second identical call in the same frame still draws its 4 triangles.
    EXPECT_EQ(drawLabel(u"A B", white), 4u);
    expectNoGlError();
}

TEST_F(UploadTest, RenderDrawsNothingWithoutText) {
    const struct {
        const char* name;
        const char16_t* label;  // null: no drawText() before render()
        glm::vec2 pen;
        GLuint triangles;
    } cases[] = {
        {"new target", nullptr, {}, 0},
        {"text", u"A", {24.0f, 24.0f}, 2},
        {"empty string", u"", {24.0f, 24.0f}, 0},
        {"spaces only", u"   ", {24.0f, 24.0f}, 0},
        {"text outside the target", u"far away", {-5000.0f, 24.0f}, 0},
    };
    // The cases share one object in order. "new target" renders before any text has been drawn,
    // and each later case renders only its own drawText().
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.label != nullptr) text->drawText(testCase.label, testCase.pen, 24, white);
        // Blending is switched on before each render() and must be off afterwards, even when
        // nothing was drawn.
        glEnable(GL_BLEND);
        EXPECT_EQ(primitivesGenerated([this] { text->render(); }), testCase.triangles);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    expectNoGlError();
}

// A HUD's frame: UTF-8 blocks measured and stacked by the line spacing, a fallback font's
// symbol among them.
TEST_F(UploadTest, MeasuredUtf8BlocksWithFallbackAllocateNothing) {
    // Asserted, so the frames are not measured without the fallback font that supplies the title's
    // symbol.
    ASSERT_TRUE(text->addFallbackFont(quillbeck::test::dejaVuSansPath));
    const auto drawFrame = [this] {
        const char* const title = "\u2630 Status";
        const char* const body = "Frames drawn without allocating\n한글 줄과 영어 줄";
        const glm::vec2 titleEnd = text->drawText(title, {20.0f, 20.0f}, 32, amber);
        // The body starts one line spacing below the title's bottom, counted from the top of a
        // 24-pixel line. If the title's max.y were 40 and lineSpacing(24) were 28, then bodyTop =
        // 20 + 40 + 28 - 24 = 64.
        const float bodyTop = 20.0f + text->measureText(title, 32).max.y + text->lineSpacing(24) - 24.0f;
        const nuv::talmo::opengl::object::TextBounds bodyBounds = text->measureText(body, 24);
        text->drawText(body, {20.0f, bodyTop}, 24, white);
        // Drawn through the UTF-16 overload, while the blocks above use UTF-8, so both overloads
        // take part in the measured frames.
        text->drawText(u"\u2630", {titleEnd.x + 8.0f, bodyTop + bodyBounds.max.y}, 24, white);
        text->render();
    };
    // Ten warm-up frames come before the counters and the allocation snapshot; only the next three
    // frames are measured.
    for (int frame = 0; frame < 10; ++frame) drawFrame();
    const GlCallCount<__glewGenBuffers> genBuffers;
    const GlCallCount<__glewGenVertexArrays> genVertexArrays;
    const std::uint64_t before = allocationCount();
    for (int frame = 0; frame < 3; ++frame) drawFrame();
    EXPECT_EQ(allocationCount() - before, 0u);
    EXPECT_EQ(genBuffers.count(), 0);
    EXPECT_EQ(genVertexArrays.count(), 0);
    expectNoGlError();
}

TEST(ScratchVectorTest, HugeFillIsGivenBackAfterARunOfSmallOnes) {
    ScratchVector<int> scratch;
    const std::size_t huge = 4 * Mesh::trimFloorBytes;  // elements, far past the floor
    scratch.items().resize(huge);
    scratch.clear();
    // There are trimAfterUploads - 1 small fills, alternating 100 on odd fills and 10 on even
    // ones, so 100 is the largest need after the huge fill.
    for (std::uint32_t fill = 1; fill < Mesh::trimAfterUploads; ++fill) {
        scratch.items().resize(fill % 2 == 0 ? 10 : 100);
        scratch.clear();
    }
    EXPECT_GE(scratch.items().capacity(), huge) << "kept through a run shorter than the trim run";
    // One more small fill completes the run. Capacity then drops to 100, the largest need of the
    // run, not to the 10 asked for now.
    scratch.items().resize(10);
    scratch.clear();
    EXPECT_EQ(scratch.items().capacity(), 100u) << "shrunk to the largest need of the run";

    // A need close to the storage in the run starts the run again.
    scratch.items().resize(huge);
    // Grows the storage to the huge size again before the second run.
    scratch.clear();
    for (std::uint32_t fill = 1; fill < Mesh::trimAfterUploads + 10; ++fill) {
        // Fill 20 asks for half the storage. After it, fills 21 to trimAfterUploads + 9 make only
        // trimAfterUploads - 11 small fills, short of a full run.
        scratch.items().resize(fill == 20 ? huge / 2 : 10);
        scratch.clear();
    }
    EXPECT_GE(scratch.items().capacity(), huge);
}

}  // namespace
