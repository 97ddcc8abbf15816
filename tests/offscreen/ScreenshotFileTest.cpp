// Screenshots replace the file at their path whole or not at all: a full disk keeps the
// earlier file, a FIFO, directory or device is refused without being opened, and no
// temporary file stays.

#include "opengl/ImageDecoder.h"
#include "tests/support/GlTest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <iostream>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

// Named as well: the unity build puts this file beside others with the same helper names.
namespace screenshot_file_test {
namespace {

namespace fs = std::filesystem;
using quillbeck::test::GlTest;
using quillbeck::test::StderrCapture;

constexpr int width = 1280;  // the fixture's framebuffer, pixels
constexpr int height = 720;

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::set<std::string> entriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

// Whether `path` holds a PNG of the fixture's frame in the colour the tests clear to.
::testing::AssertionResult holdsTheFrame(const fs::path& path) {
    const std::string bytes = contentsOf(path);
    nuv::talmo::opengl::ImageDecoder png;
    const std::string reason =
        png.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), width);
    if (!reason.empty() || bytes.compare(1, 3, "PNG") != 0) {
        return ::testing::AssertionFailure() << path << " is no PNG: " << reason;
    }
    const bool colour = png.pixels[0] == 51 && png.pixels[1] == 102 && png.pixels[2] == 153;
    if (png.width != width || png.height != height || !colour) {
        return ::testing::AssertionFailure() << path << " is another picture";
    }
    return ::testing::AssertionSuccess();
}

class ScreenshotFileTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "quillbeck-shot-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
        fs::remove_all(directory);
        GlTest::TearDown();
    }

    // A tmpfs of `size` on the test's directory; the reason when it cannot be had.
    std::string mountSmallFileSystem(const char* size) {
        if (geteuid() != 0) return "mounting a small tmpfs needs root";
        if (mount("tmpfs", directory.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
        mounted = true;
        return "";
    }

    // saveScreenshot(path), with what it wrote to standard error in `error`.
    bool save(const fs::path& path, std::string& error) {
        StderrCapture capture;
        const bool saved = window.saveScreenshot(path.string());
        error = capture.text();
        return saved;
    }

    fs::path directory;
    bool mounted = false;
};

TEST_F(ScreenshotFileTest, ReplacesTheEarlierFileWholeKeepingItsModeAndLeavesNothingElse) {
    const fs::path target = directory / "shot.png";
    writeFile(target, "the earlier picture");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string error;
    EXPECT_TRUE(save(target, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(holdsTheFrame(target));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.png"});
}

TEST_F(ScreenshotFileTest, ThroughASymbolicLinkReplacesTheFileItPointsAtAndKeepsTheLink) {
    fs::create_directory(directory / "pictures");
    const fs::path file = directory / "pictures" / "shot.png";
    writeFile(file, "the earlier picture");
    fs::create_symlink("pictures/shot.png", directory / "latest.png");
    std::string error;
    EXPECT_TRUE(save(directory / "latest.png", error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(fs::is_symlink(directory / "latest.png"));
    EXPECT_TRUE(holdsTheFrame(file));
    EXPECT_EQ(entriesOf(directory / "pictures"), std::set<std::string>{"shot.png"});
}

TEST_F(ScreenshotFileTest, FailingOnAFullFileSystemKeepsTheEarlierFileAndLeavesNoTemporary) {
    if (const std::string reason = mountSmallFileSystem("64k"); !reason.empty()) GTEST_SKIP() << reason;
    const fs::path target = directory / "shot.png";
    writeFile(target, "the earlier picture");
    // Fill every block that is left.
    {
        const int fd = open((directory / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    std::string error;
    EXPECT_FALSE(save(target, error));
    EXPECT_EQ(error, "Cannot save screenshot \"" + target.string() + "\": No space left on device\n");
    EXPECT_EQ(contentsOf(target), "the earlier picture");
    EXPECT_EQ(entriesOf(directory), (std::set<std::string>{"filler", "shot.png"}));

    // With room again the same call succeeds: it was the disk, not the path.
    fs::remove(directory / "filler");
    EXPECT_TRUE(save(target, error));
    EXPECT_TRUE(holdsTheFrame(target));
    EXPECT_EQ(entriesOf(directory), std::set<std::string>{"shot.png"});
}

struct NonRegularTarget {
    const char* name;
    std::function<int(const fs::path&)> make;  // 0, or the errno of the failure
    const char* reason;
};

TEST_F(ScreenshotFileTest, NonRegularTargetsAreRefusedUnopenedAndKeptAsTheyWere) {
    const std::vector<NonRegularTarget> targets{
        {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0 ? 0 : errno; },
         "not a regular file (a FIFO)"},
        {"directory", [](const fs::path& p) { return mkdir(p.c_str(), 0755) == 0 ? 0 : errno; }, "Is a directory"},
        // The numbers of /dev/full: a device that writes would fill for ever.
        {"character device",
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 7)) == 0 ? 0 : errno; },
         "not a regular file (a character device)"},
    };
    for (const NonRegularTarget& t : targets) {
        SCOPED_TRACE(t.name);
        const fs::path target = directory / (std::string(t.name) + ".png");
        if (const int failed = t.make(target)) {
            std::cout << "[ SKIPPED  ] no " << t.name << " to try: " << std::strerror(failed) << "\n";
            continue;
        }
        const fs::file_type type = fs::symlink_status(target).type();
        // A reader of our own on a FIFO: a writer that opened it would not block, so a fault
        // fails here instead of hanging, and it shows afterwards as a hang-up or data.
        const int reader = type == fs::file_type::fifo ? open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (type == fs::file_type::fifo) {
            ASSERT_GE(reader, 0) << std::strerror(errno);
        }
        std::string error;
        EXPECT_FALSE(save(target, error));
        EXPECT_EQ(error, "Cannot save screenshot \"" + target.string() + "\": " + t.reason + "\n");
        EXPECT_EQ(fs::symlink_status(target).type(), type);
        if (reader >= 0) {
            pollfd events{reader, POLLIN, 0};
            EXPECT_EQ(poll(&events, 1, 0), 0) << "the FIFO was opened for writing (revents 0x" << std::hex
                                              << events.revents << ")";
            close(reader);
        }
        fs::remove(target);
        EXPECT_TRUE(fs::is_empty(directory)) << "a temporary file was left beside the " << t.name;
    }
}

}  // namespace
}  // namespace screenshot_file_test
