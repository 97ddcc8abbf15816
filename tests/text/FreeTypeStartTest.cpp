#include "tests/text/TextTest.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

bool failFreeTypeStart = false;

// Makes FreeType's initialisation fail while it lives, as when FreeType cannot allocate
// its library.
class FailingFreeTypeStart {
public:
    FailingFreeTypeStart() { failFreeTypeStart = true; }
    ~FailingFreeTypeStart() { failFreeTypeStart = false; }
    FailingFreeTypeStart(const FailingFreeTypeStart&) = delete;
    FailingFreeTypeStart& operator=(const FailingFreeTypeStart&) = delete;
};

}  // namespace

// Link seam: this program's own FT_Init_FreeType takes the place of FreeType's for every
// caller in it, the library under test included; it fails on demand and otherwise hands
// over to FreeType's.
FT_Error FT_Init_FreeType(FT_Library* library) {
    if (failFreeTypeStart) return FT_Err_Out_Of_Memory;
    using Init = FT_Error (*)(FT_Library*);
    static const auto freeTypeInit = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "FT_Init_FreeType"));
    if (freeTypeInit == nullptr) return FT_Err_Unimplemented_Feature;
    return freeTypeInit(library);
}

namespace {

using quillbeck::test::d2codingPath;
using quillbeck::test::StderrCapture;
using quillbeck::test::TextTest;

using FreeTypeStartTest = TextTest;

TEST_F(FreeTypeStartTest, FailureLeavesNoFaceUntilALaterLoadFont) {
    StderrCapture capture;
    {
        const FailingFreeTypeStart failing;
        text->loadFont(d2codingPath);
    }
    try {
        text->loadGlyph(U'A', 24);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot set char size");
    }
    EXPECT_EQ(capture.text(), std::string("Cannot open font \"") + d2codingPath +
                                  "\": FreeType failed to initialize (error 64)\nCannot set char size\n");
    EXPECT_TRUE(text->glyphs.empty());
    EXPECT_EQ(text->getMeshes().size(), 1u) << "the overlay quad is made all the same";

    text->loadFont(d2codingPath);
    EXPECT_GT(text->loadGlyph(U'A', 24).width, 0u);
}

TEST_F(FreeTypeStartTest, FallbackIsNotAddedWithoutFreeType) {
    StderrCapture capture;
    {
        const FailingFreeTypeStart failing;
        EXPECT_FALSE(text->addFallbackFont(quillbeck::test::dejaVuSansPath));
    }
    EXPECT_EQ(capture.text(), std::string("Cannot open font \"") + quillbeck::test::dejaVuSansPath +
                                  "\": FreeType failed to initialize (error 64)\n");
    text->loadFont(d2codingPath);
    // U+2630 is in DejaVu Sans only: without the fallback it is D2Coding's (blank) missing
    // glyph, as U+E000 is.
    const auto& box = text->loadGlyph(U'\u2630', 24);
    EXPECT_EQ(quillbeck::test::readAtlas(box.texture, box.x, box.y, box.width, box.height),
              quillbeck::test::ReferenceFace(d2codingPath).render(0xE000, 24).coverage);
}

}  // namespace
