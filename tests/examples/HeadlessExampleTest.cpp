// model-viewer --output and thumbnails with no display: the pictures they write, the files
// they refuse and the arguments they turn down.

#include "tests/viewer_e2e/ViewerProcess.h"
#include "tests/support/Files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillbeck::e2e::Image;
using quillbeck::e2e::shellQuoted;

// Models installed with assimp's samples; the tests assume they are present at these paths.
const fs::path cube = "/usr/share/assimp/models/OBJ/box.obj";
const fs::path spider = "/usr/share/assimp/models/OBJ/spider.obj";
// Reading it crashes assimp's PLY importer.
const fs::path hostile = fs::path(QUILLBECK_SOURCE_DIR) / "tests/fuzz/reproducers/ply-segv.ply";

constexpr glm::ivec3 clearColour{38, 38, 46};  // the viewer's clear colour, (0.15, 0.15, 0.18)
// A pixel whose channels all lie within 3 levels of clearColour counts as background, which
// absorbs small rounding in the renderer's output.
constexpr int backgroundLevels = 3;            // channel difference still counted as background

// exitCode stays -1 when the shell did not exit normally, for example when it was killed by a
// signal.
struct ProgramRun {
    int exitCode = -1;
    std::string out;     // standard output
    std::string errors;  // standard error
};

// Runs `program` with `arguments` (each quoted here) and no DISPLAY, for at most a minute.
ProgramRun run(const TemporaryDirectory& directory, const char* program, const std::vector<std::string>& arguments) {
    // With DISPLAY unset, the program must draw without a window system. timeout ends it after 60
    // s, and the shell then reports timeout's own exit status instead of hanging the test.
    std::string command = "env -u DISPLAY timeout 60 " + shellQuoted(program);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    const fs::path out = directory.path / "stdout.txt";
    const fs::path errors = directory.path / "stderr.txt";
    // Both streams go to files in the test's directory, overwritten on every call, so each
    // ProgramRun holds only its own run's output.
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(errors.string());
    const int status = std::system(command.c_str());
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode into the shell's
    // exit code.
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(errors)};
}

std::optional<Image> decodePng(const fs::path& png) {
    Image image;
    int channels = 0;
    // Asking for 3 channels makes stb_image convert any PNG to packed RGB, which is the layout
    // Image::rgb holds.
    stbi_uc* rgb = stbi_load(png.c_str(), &image.width, &image.height, &channels, 3);
    if (rgb == nullptr) return std::nullopt;
    // The size_t cast makes the multiplication happen in size_t instead of int.
    image.rgb.assign(rgb, rgb + std::size_t(image.width) * image.height * 3);
    stbi_image_free(rgb);
    return image;
}

bool isBackground(const Image& image, int x, int y) {
    const glm::ivec3 d = glm::abs(image.at(x, y) - clearColour);
    return glm::max(d.r, glm::max(d.g, d.b)) <= backgroundLevels;
}

// Pixels of the `side` x `side` square from (left, top) that are not the clear colour.
int drawnIn(const Image& image, int left, int top, int side) {
    // There is no bounds check, so callers keep the square inside the picture.
    int drawn = 0;
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x) drawn += isBackground(image, x, y) ? 0 : 1;
    return drawn;
}

// The framed model covers the middle of the picture and leaves its corners empty.
void expectFramedModel(const Image& image) {
    // An odd side centres the middle square exactly: at 320x200 it spans x 156..164 and y 96..104,
    // and all 81 pixels must be drawn. Each 8x8 corner, for example (312, 0), must show only
    // background.
    constexpr int middle = 9, corner = 8;  // pixels a side
    EXPECT_EQ(drawnIn(image, image.width / 2 - middle / 2, image.height / 2 - middle / 2, middle), middle * middle)
        << "the middle shows the background";
    for (const glm::ivec2 at : {glm::ivec2(0, 0), glm::ivec2(image.width - corner, 0),
                                glm::ivec2(0, image.height - corner),
                                glm::ivec2(image.width - corner, image.height - corner)}) {
        EXPECT_EQ(drawnIn(image, at.x, at.y, corner), 0) << "drawn in the corner at " << at.x << "," << at.y;
    }
}

// Counts newline characters, so text whose last line has no trailing newline counts one line
// fewer.
int lineCount(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

// The last line of `text`, without its newline.
std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Trailing newlines have already been removed above, so "a\nb\n\n" becomes "a\nb" and gives
    // "b"; text with no newline is returned whole.
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

TEST(ModelViewerOutput, WritesTheFramedModelAtTheGivenAndDefaultSize) {
    TemporaryDirectory directory;
    const fs::path small = directory.path / "small.png";
    const ProgramRun sized = run(directory, MODEL_VIEWER, {"--output", small.string(), "--size", "320x200", cube.string()});
    ASSERT_EQ(sized.exitCode, 0) << sized.errors;
    EXPECT_EQ(sized.errors, "");
    const std::optional<Image> picture = decodePng(small);
    ASSERT_TRUE(picture) << "no PNG at " << small;
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 200);
    expectFramedModel(*picture);

    const fs::path large = directory.path / "large.png";
    // Without --size, the output is expected to be 1280x720, which the checks below assume when
    // they centre on (640, 360).
    const ProgramRun unsized = run(directory, MODEL_VIEWER, {"--output", large.string(), spider.string()});
    ASSERT_EQ(unsized.exitCode, 0) << unsized.errors;
    const std::optional<Image> spiderPicture = decodePng(large);
    ASSERT_TRUE(spiderPicture) << "no PNG at " << large;
    EXPECT_EQ(spiderPicture->width, 1280);
    EXPECT_EQ(spiderPicture->height, 720);
    // The spider's legs leave gaps, so only a share of its middle is drawn.
    const int side = 120;
    // The 120x120 square holds 14400 pixels, so more than 3600 of them must be drawn.
    EXPECT_GT(drawnIn(*spiderPicture, 640 - side / 2, 360 - side / 2, side), side * side / 4);
}

TEST(ModelViewerOutput, FailsWithTheReasonOnItsLastLineAndNoPicture) {
    TemporaryDirectory directory;
    const fs::path png = directory.path / "out.png";
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
        bool alone;  // the only line; the crashing importer's process may write before it
    };
    const Case cases[] = {
        {{"--output", png.string(), (directory.path / "missing.obj").string()}, "Cannot load model", true},
        {{"--output", png.string(), hostile.string()}, "Cannot load model", false},
        {{"--output", png.string(), "--size", "100000x100000", cube.string()}, "Cannot create headless window", true},
        {{"--output", (directory.path / "no-such-directory/out.png").string(), cube.string()},
         "Cannot save screenshot", true},
    };
    for (const Case& c : cases) {
        // Each case's last argument names it in any failure message.
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun result = run(directory, MODEL_VIEWER, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        if (c.alone) {
            EXPECT_EQ(lineCount(result.errors), 1) << result.errors;
        }
        // rfind(reason, 0) == 0 holds only when the last line starts with the reason.
        EXPECT_EQ(lastLine(result.errors).rfind(c.reason, 0), 0u) << result.errors;
        // Every case shares one output path, so a picture written by any case also fails every
        // later case.
        EXPECT_FALSE(fs::exists(png));
    }
}

TEST(ModelViewerOutput, TurnsDownWrongArguments) {
    TemporaryDirectory directory;
    const std::string png = (directory.path / "out.png").string();
    // Each case must be refused with exit code 2 and a usage message before anything is drawn, so
    // no PNG may appear.
    const std::vector<std::vector<std::string>> cases = {
        {"--output", png},                                   // no file
        {"--output", png, "--size", "0x10", cube.string()},  // no pixels
        {"--output", png, "--size", "10", cube.string()},
        {"--output", png, "--size", "10x-5", cube.string()},
        {"--output", png, "--size", "10x10x", cube.string()},
        {"--size", "10x10", cube.string()},                  // a size for the window
        {"--output", "", cube.string()},
        {"--outptu", png, cube.string()},
        {"--output", png, cube.string(), cube.string()},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun result = run(directory, MODEL_VIEWER, arguments);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_EQ(result.errors.rfind("Usage: model-viewer", 0), 0u) << result.errors;
        EXPECT_FALSE(fs::exists(png));
    }
}

// Files of the directory, by name.
std::vector<std::string> listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    // directory_iterator's order is unspecified, so the names are sorted to compare against a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Thumbnails, DrawsTheGoodFilesAndRefusesTheRestWithReasons) {
    TemporaryDirectory directory;
    const fs::path out = directory.path / "thumbs";  // made by thumbnails
    // Another file named box.obj: the first one draws box.obj.png, this one is refused.
    const fs::path other = directory.path / "other";
    fs::create_directory(other);
    fs::copy_file(spider, other / "box.obj");

    // There are five inputs: two good models, the crashing PLY, a second box.obj whose thumbnail
    // name would collide, and a directory given as a file.
    const ProgramRun result = run(directory, THUMBNAILS,
                           {"-j", "2", "--size", "96x64", out.string(), cube.string(), hostile.string(), spider.string(),
                            (other / "box.obj").string(), directory.path.string() + "/"});
    // Refusing any file makes the exit code 1, even though the good files were still drawn.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.errors;
    EXPECT_EQ(listing(out), (std::vector<std::string>{"box.obj.png", "spider.obj.png"}));
    for (const char* name : {"box.obj.png", "spider.obj.png"}) {
        const std::optional<Image> picture = decodePng(out / name);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->width, 96);
        EXPECT_EQ(picture->height, 64);
    }
    expectFramedModel(*decodePng(out / "box.obj.png"));

    // Not a terminal: no progress line, only the summary.
    const std::string expectedStart = "Rendered 2 of 5 files into " + out.string() + "\nRefused 3:\n";
    EXPECT_EQ(result.out.rfind(expectedStart, 0), 0u) << result.out;
    // These are the summary line, "Refused 3:" and one indented line per refused file.
    EXPECT_EQ(lineCount(result.out), 5) << result.out;
    EXPECT_NE(result.out.find("  " + hostile.string() + ": Cannot load model"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  " + (other / "box.obj").string() + ": same file name as " + cube.string()),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  " + directory.path.string() + "/: not a file's path"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.errors, "");
}

TEST(Thumbnails, ExitsWithZeroWhenEveryFileIsDrawn) {
    TemporaryDirectory directory;
    // The output directory already exists here, the temporary directory itself, so the thumbnail
    // lands beside the program's output files.
    const ProgramRun result = run(directory, THUMBNAILS, {"--size", "32x32", directory.path.string(), cube.string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.errors;
    EXPECT_EQ(result.out, "Rendered 1 of 1 files into " + directory.path.string() + "\n");
    EXPECT_TRUE(decodePng(directory.path / "box.obj.png"));
}

TEST(Thumbnails, TurnsDownWrongArgumentsAndAnOutputDirectoryThatIsAFile) {
    TemporaryDirectory directory;
    const std::string out = (directory.path / "out").string();
    const std::vector<std::vector<std::string>> cases = {
        {out},  // no file
        {"-j", "0", out, cube.string()},
        {"-j", "two", out, cube.string()},
        {"-j", "4x", out, cube.string()},
        {"--size", "64", out, cube.string()},
        {"--size", "0x64", out, cube.string()},
        {"--jobs", "2", out, cube.string()},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun result = run(directory, THUMBNAILS, arguments);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_EQ(result.errors.rfind("Usage: thumbnails", 0), 0u) << result.errors;
        // A refused command line must not create the output directory either.
        EXPECT_FALSE(fs::exists(out));
    }

    // A plain file now sits where the output directory should be made, so making the directory
    // fails. That is a run-time failure with exit code 1, not bad usage with 2.
    std::ofstream(out) << "a file, not a directory";
    const ProgramRun result = run(directory, THUMBNAILS, {out, cube.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Cannot make directory " + out), std::string::npos) << result.errors;
}

}  // namespace
