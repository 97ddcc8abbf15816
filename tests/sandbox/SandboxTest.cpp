/*
 * Runs each sandbox action in a forked child and reports how it ended. The child confines itself
 * with confineToReading, or with restrictFileSystemToReading alone, then runs one action and exits
 * with a status that the parent turns into an Outcome. A child killed by SIGSYS counts as Killed.
 * SetUp makes a pipe whose write end is the only result descriptor the child is given. It also
 * writes an eight-byte model file, and the file's size at the end shows whether any write got
 * through.
 */
#include "opengl/model/Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using nuv::talmo::opengl::model::confineToReading;
using nuv::talmo::opengl::model::restrictFileSystemToReading;

namespace {

namespace fs = std::filesystem;

// Fails means the call returned an error inside the child; Killed means the child died of SIGSYS.
enum class Outcome { Succeeds, Fails, Killed };

// Gives gtest readable text when it prints an Outcome in a failed EXPECT_EQ; the trailing return
// covers a value outside the three enumerators.
const char* nameOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Succeeds: return "succeeds";
    case Outcome::Fails: return "fails";
    case Outcome::Killed: return "is killed";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, Outcome outcome) { return out << nameOf(outcome); }

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at once from sharing one
        // folder.
        folder = fs::temp_directory_path() / ("quillbeck-sandbox-" + std::to_string(getpid()));
        fs::create_directories(folder);
        readable = folder / "model.obj";
        FILE* file = std::fopen(readable.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // These are eight bytes, the size the first test checks at its end to prove the file was
        // never changed.
        std::fputs("v 0 0 0\n", file);
        std::fclose(file);
        // channel[1] becomes the result descriptor handed to the fully confined child; channel[0]
        // is never read.
        ASSERT_EQ(pipe(channel), 0);
    }
    void TearDown() override {
        close(channel[0]);
        close(channel[1]);
        fs::remove_all(folder);
    }

    // Runs `action` in a child confined by `confine`; the child exits with 0 when the action
    // succeeded, 1 when it failed, 2 when confinement itself failed.
    Outcome runConfined(const std::function<std::string()>& confine, const std::function<bool()>& action) {
        const pid_t child = fork();
        if (child == 0) {
            // _exit: the leak checker's exit scan would start a thread, which the filter forbids.
            if (!confine().empty()) _exit(2);
            _exit(action() ? 0 : 1);
        }
        int status = 0;
        // Waits for that one child; any status other than a normal exit or SIGSYS fails the EXPECT
        // below and still falls through to the exit-code check.
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return Outcome::Killed;
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        // Status 2 means confine() returned a non-empty reason, so the action never ran and its
        // outcome says nothing.
        EXPECT_NE(WEXITSTATUS(status), 2) << "confinement failed";
        return WEXITSTATUS(status) == 0 ? Outcome::Succeeds : Outcome::Fails;
    }

    // Why Landlock cannot be used here, or "" when it can: asked in a child, which it confines.
    static std::string restrictFileSystemToReadingInChild() {
        int reply[2];
        if (pipe(reply) != 0) return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            const std::string reason = restrictFileSystemToReading();
            // An empty reason writes zero bytes, which still counts as complete, and the parent
            // reads back an empty string.
            const ssize_t written = write(reply[1], reason.data(), reason.size());
            _exit(written == static_cast<ssize_t>(reason.size()) ? 0 : 1);
        }
        // The parent closes its own write end first, so read reaches end of file once the child
        // exits; the reason is then gathered in 256-byte pieces.
        close(reply[1]);
        std::string reason;
        char buffer[256];
        for (ssize_t n; (n = read(reply[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
        close(reply[0]);
        waitpid(child, nullptr, 0);
        return reason;
    }

    Outcome runFullyConfined(const std::function<bool()>& action) {
        const int resultFd = channel[1];
        // resultFd is copied into the lambda and passed to confineToReading as the one descriptor
        // the child may write, as the cases below expect.
        return runConfined([resultFd] { return confineToReading({resultFd}); }, action);
    }

    fs::path folder;
    fs::path readable;
    // Stay -1 until SetUp fills them with the pipe's ends.
    int channel[2] = {-1, -1};
};

struct Case {
    const char* name;
    // Every action gets the folder, the model file, the channel's write end and a descriptor
    // opened for writing before confinement, which it must not be able to write.
    std::function<bool(const fs::path& folder, const fs::path& readable, int resultFd, int otherFd)> action;
    Outcome expected;
};

bool openFor(const fs::path& path, int flags) {
    // The mode matters only when O_CREAT creates a file. Success means only that open was allowed,
    // since the descriptor is closed unused.
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TEST_F(SandboxTest, ConfinedHelperReadsWritesItsChannelAndNothingElse) {
    const char* bytes = "x";
    const std::vector<Case> cases = {
        {"read a model file",
         [](const fs::path&, const fs::path& readable, int, int) {
             char buffer[16];
             const int fd = open(readable.c_str(), O_RDONLY | O_CLOEXEC);
             const bool read = fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0;
             if (fd >= 0) close(fd);
             return read;
         },
         Outcome::Succeeds},
        {"write its result channel",
         [bytes](const fs::path&, const fs::path&, int resultFd, int) { return write(resultFd, bytes, 1) == 1; },
         Outcome::Succeeds},
        {"write a pipe it made",
         [bytes](const fs::path&, const fs::path&, int, int) {
             int ends[2];
             const bool written = pipe(ends) == 0 && write(ends[1], bytes, 1) == 1;
             close(ends[0]);
             close(ends[1]);
             return written;
         },
         Outcome::Succeeds},
        {"allocate and free 64 MB",
         [](const fs::path&, const fs::path&, int, int) {
             // 64 << 20 is 67108864 bytes; a large allocation that the filter must still allow.
             std::string big(64 << 20, 'a');
             return big.back() == 'a';
         },
         Outcome::Succeeds},
        {"create a file", [](const fs::path& folder, const fs::path&, int, int) { return openFor(folder / "new", O_WRONLY | O_CREAT); },
         Outcome::Fails},
        {"open a file for writing",
         [](const fs::path&, const fs::path& readable, int, int) { return openFor(readable, O_RDWR); }, Outcome::Fails},
        {"truncate a file on opening",
         [](const fs::path&, const fs::path& readable, int, int) { return openFor(readable, O_RDONLY | O_TRUNC); },
         Outcome::Fails},
        {"write a descriptor it was not given",
         [bytes](const fs::path&, const fs::path&, int, int otherFd) { return write(otherFd, bytes, 1) == 1; },
         Outcome::Fails},
        {"put another file behind its channel",
         [](const fs::path&, const fs::path&, int resultFd, int otherFd) { return dup2(otherFd, resultFd) >= 0; },
         Outcome::Fails},
        {"remove a file", [](const fs::path&, const fs::path& readable, int, int) { return unlink(readable.c_str()) == 0; },
         Outcome::Fails},
        {"map executable memory",
         [](const fs::path&, const fs::path&, int, int) {
             // Anonymous memory mapped readable and executable must fail with an error, not kill
             // the child.
             return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
         },
         Outcome::Fails},
        {"exec a program",
         [](const fs::path&, const fs::path&, int, int) {
             char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
             // execv returns only when it fails, so false is the action's own failure; the
             // expected outcome is death by SIGSYS.
             execv("/bin/true", argv);
             return false;
         },
         Outcome::Killed},
        {"open a network socket",
         [](const fs::path&, const fs::path&, int, int) { return socket(AF_INET, SOCK_STREAM, 0) >= 0; }, Outcome::Killed},
        {"open a local socket",
         [](const fs::path&, const fs::path&, int, int) { return socket(AF_UNIX, SOCK_STREAM, 0) >= 0; }, Outcome::Killed},
        {"start a process", [](const fs::path&, const fs::path&, int, int) { return fork() >= 0; }, Outcome::Killed},
        {"trace itself", [](const fs::path&, const fs::path&, int, int) { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; },
         Outcome::Killed},
        {"signal its parent", [](const fs::path&, const fs::path&, int, int) { return kill(getppid(), 0) == 0; }, Outcome::Fails},
    };
    // Opened before any child forks, so every child inherits it open for writing and only the
    // confinement stops the write.
    const int otherFd = open((folder / "other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(otherFd, 0);
    for (const Case& c : cases) {
        const Outcome outcome = runFullyConfined(
            [&] { return c.action(folder, readable, channel[1], otherFd); });
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
    close(otherFd);
    // The parent checks the files itself, so an action that did write but reported failure is
    // still caught.
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_EQ(fs::file_size(readable), 8u) << "the model file was changed";
    EXPECT_EQ(fs::file_size(folder / "other"), 0u) << "a descriptor it was not given was written";
}

// The file system layer on its own, without the system call filter: writes are refused by
// Landlock even where the permissions allow them.
TEST_F(SandboxTest, LandlockAloneMakesTheFileSystemReadOnly) {
    // Probed in a throwaway child, so Landlock, once applied, never confines the test process
    // itself.
    const std::string probe = restrictFileSystemToReadingInChild();
    if (!probe.empty()) GTEST_SKIP() << "no Landlock here: " << probe;
    const auto landlockOnly = [] { return restrictFileSystemToReading(); };
    EXPECT_EQ(runConfined(landlockOnly, [&] { return openFor(readable, O_RDONLY); }), Outcome::Succeeds);
    EXPECT_EQ(runConfined(landlockOnly, [&] { return openFor(folder / "new", O_WRONLY | O_CREAT); }), Outcome::Fails);
    EXPECT_EQ(runConfined(landlockOnly, [&] { return openFor(readable, O_WRONLY); }), Outcome::Fails);
    // rename changes the directory without writing file contents and must still be refused.
    EXPECT_EQ(runConfined(landlockOnly, [&] { return rename(readable.c_str(), (folder / "moved").c_str()) == 0; }),
              Outcome::Fails);
    EXPECT_TRUE(fs::exists(readable));
    EXPECT_FALSE(fs::exists(folder / "new"));
}

}  // namespace
