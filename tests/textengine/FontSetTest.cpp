// Opening fonts: every refusal says why in one line, and nothing is opened that is not a
// regular file (a FIFO would block the open for ever). Faces for characters and sizes.

#include "opengl/text/FontSet.h"
#include "tests/textengine/EngineTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nuv::talmo::opengl::text::FontSet;
using quillbeck::test::engineD2codingPath;
using quillbeck::test::engineDejaVuSansPath;
using quillbeck::test::MessageCapture;

// A directory of odd files that the cases point at, removed at the end.
class OddFiles {
public:
    // The process id in the name keeps test runs going at the same time from sharing or removing
    // each other's files.
    OddFiles() : root(fs::temp_directory_path() / ("quillbeck-fonts-" + std::to_string(::getpid()))) {
        fs::create_directories(root / "directory");
        std::ofstream(root / "empty.ttf").flush();
        std::ofstream(root / "text.ttf") << "This is not a font, only words.\n";
        // The truncated font is the first 200 bytes of a real font. Using gcount() means a shorter
        // source file still yields only the bytes actually read.
        std::ifstream font(engineDejaVuSansPath, std::ios::binary);
        std::vector<char> head(200);
        font.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(root / "truncated.ttf", std::ios::binary).write(head.data(), font.gcount());
        // A FIFO that cannot be made would leave the "Fifo" case testing a missing file, so
        // construction fails instead.
        if (::mkfifo((root / "fifo.ttf").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    }
    // Every case gets its own OddFiles through the fixture, so the directory is created and
    // removed per case.
    ~OddFiles() { fs::remove_all(root); }
    OddFiles(const OddFiles&) = delete;
    OddFiles& operator=(const OddFiles&) = delete;

    // Gives the path of a named file under the temporary root, whether or not that file exists.
    fs::path operator/(const char* name) const { return root / name; }

private:
    fs::path root;
};

// Pairs a file to open with the start of the line its refusal must report.
struct RefusalCase {
    const char* name;
    std::function<fs::path(const OddFiles&)> path;
    const char* reason;  // what follows `Cannot open font "<path>": `
};

void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }

// The device case points at /dev/zero and needs no file of its own. "Truncated" ends at "("
// because the words after it come from FreeType; the test then requires only the closing ")".
const RefusalCase refusalCases[] = {
    {"Missing", [](const OddFiles& files) { return files / "missing.ttf"; }, "no such file"},
    {"Directory", [](const OddFiles& files) { return files / "directory"; }, "not a regular file (a directory)"},
    {"Fifo", [](const OddFiles& files) { return files / "fifo.ttf"; }, "not a regular file (a FIFO)"},
    {"Device", [](const OddFiles&) { return fs::path("/dev/zero"); }, "not a regular file (a device)"},
    {"Empty", [](const OddFiles& files) { return files / "empty.ttf"; }, "empty file"},
    {"Text", [](const OddFiles& files) { return files / "text.ttf"; }, "not a font (unknown file format)"},
    {"Truncated", [](const OddFiles& files) { return files / "truncated.ttf"; }, "not a font ("},
};

class FontRefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    OddFiles files;
};

// Runs the same check through openMain and addFallback, with a fresh FontSet and capture each
// time. Neither entry point may leave a main face behind.
TEST_P(FontRefusalTest, MainAndFallbackSayWhy) {
    const fs::path path = GetParam().path(files);
    const std::string expected = "Cannot open font \"" + path.string() + "\": " + GetParam().reason;
    for (const bool fallback : {false, true}) {
        FontSet fonts;
        MessageCapture messages;
        const bool opened = fallback ? fonts.addFallback(path) : fonts.openMain(path);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(fonts.hasMain());
        // Exactly one line is expected: each refusal reports once.
        ASSERT_EQ(messages.lines().size(), 1u) << (fallback ? "fallback" : "main");
        // A FreeType reason is FreeType's text: only its start is fixed.
        EXPECT_EQ(messages.lines()[0].substr(0, expected.size()), expected);
        // For a reason that ends in "(", the message must still close the parenthesis that
        // FreeType's text fills.
        if (expected.back() == '(') {
            EXPECT_EQ(messages.lines()[0].back(), ')');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FontSet, FontRefusalTest, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return info.param.name; });

// The capture starts only after the first open succeeds, so it sees three lines: the refusal, then
// one "Cannot set char size" each from lineSpacing and setSize. Both calls throw, which shows no
// face from the earlier open is used.
TEST(FontSetTest, RefusedMainLeavesNoFaceAndSizesFail) {
    FontSet fonts;
    ASSERT_TRUE(fonts.openMain(engineD2codingPath));
    EXPECT_GT(fonts.lineSpacing(24), 0u);
    MessageCapture messages;
    EXPECT_FALSE(fonts.openMain("/nonexistent/font.ttf"));
    EXPECT_FALSE(fonts.hasMain()) << "the old face is closed before the new one is tried";
    EXPECT_THROW(fonts.lineSpacing(24), std::runtime_error) << "the old face's spacing is forgotten";
    EXPECT_THROW(FontSet::setSize(fonts.choose(U'A'), 24), std::runtime_error);
    ASSERT_EQ(messages.lines().size(), 3u);
    EXPECT_EQ(messages.lines()[1], "Cannot set char size");
    EXPECT_EQ(messages.lines()[2], "Cannot set char size");
}

// choose() takes the main face whenever it has the character, and a fallback only otherwise. A
// character in no face comes back as the main face with glyph index 0.
TEST(FontSetTest, FallbackServesOnlyWhatTheMainFaceLacks) {
    constexpr char32_t trigramForHeaven = 0x2630;  // DejaVu Sans has it, D2Coding does not
    constexpr char32_t privateUse = 0xE000;        // neither has it
    FontSet fonts;
    ASSERT_TRUE(fonts.openMain(engineD2codingPath));
    ASSERT_TRUE(fonts.addFallback(engineDejaVuSansPath));
    const FT_Face main = fonts.mainFace();
    EXPECT_EQ(fonts.choose(U'A').face, main);
    const FontSet::Choice trigram = fonts.choose(trigramForHeaven);
    EXPECT_NE(trigram.face, main);
    EXPECT_NE(trigram.glyphIndex, 0u);
    const FontSet::Choice missing = fonts.choose(privateUse);
    EXPECT_EQ(missing.face, main);
    EXPECT_EQ(missing.glyphIndex, 0u) << "a character no face has is the main face's missing glyph";

    // Each face remembers its own size.
    FontSet::setSize(fonts.choose(U'A'), 24);
    // Sizes are set per face: the main face keeps 24 pixels per em while the fallback is at 40.
    FontSet::setSize(trigram, 40);
    EXPECT_EQ(main->size->metrics.y_ppem, 24);
    EXPECT_EQ(trigram.face->size->metrics.y_ppem, 40);
}

// Without a main face, choose() returns a null face even though the fallback has 'A'. setSize then
// throws, and its report goes into the capture.
TEST(FontSetTest, FallbackWithoutMainFaceServesNothing) {
    FontSet fonts;
    ASSERT_TRUE(fonts.addFallback(engineDejaVuSansPath));
    const FontSet::Choice choice = fonts.choose(U'A');
    EXPECT_EQ(choice.face, nullptr);
    MessageCapture messages;
    EXPECT_THROW(FontSet::setSize(choice, 24), std::runtime_error);
}

// The size metrics' height is 26.6 fixed point, hence the shift. The bounds between 100 and 200
// for a 100-pixel size only check that the value is a plausible spacing.
TEST(FontSetTest, LineSpacingIsTheSizeMetricsHeightOfTheMainFace) {
    FontSet fonts;
    ASSERT_TRUE(fonts.openMain(engineDejaVuSansPath));
    const unsigned spacing = fonts.lineSpacing(100);
    EXPECT_EQ(spacing, static_cast<unsigned>(fonts.mainFace()->size->metrics.height >> 6));
    EXPECT_GT(spacing, 100u);
    EXPECT_LT(spacing, 200u);
}

// Zero, one past maxPixelSize, and the largest unsigned value are each refused with the same text
// both thrown and reported. The ends 1 and maxPixelSize are accepted.
TEST(FontSetTest, PixelSizesOutsideOneToAPageAreRefused) {
    for (const unsigned size : {0u, FontSet::maxPixelSize + 1, 0xFFFFFFFFu}) {
        MessageCapture messages;
        const std::string line = "Invalid pixel size " + std::to_string(size);
        try {
            FontSet::checkPixelSize(size);
            ADD_FAILURE() << size << ": no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), line);
        }
        EXPECT_EQ(messages.lines(), std::vector<std::string>{line});
    }
    EXPECT_NO_THROW(FontSet::checkPixelSize(1));
    EXPECT_NO_THROW(FontSet::checkPixelSize(FontSet::maxPixelSize));
}

}  // namespace
