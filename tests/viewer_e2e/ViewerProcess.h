#pragma once

#include <glm/glm.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Drives the built viewer as a user does: started as its own process on the current X
// display, looked at through screenshots, handled with xdotool and wmctrl. Every wait is
// bounded, so a test fails instead of hanging.
namespace quillbeck::e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An RGB picture as `import` takes it; y counts from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    glm::ivec3 at(int x, int y) const;
};

// Parses a binary PPM (P6, 8 bits per channel).
std::optional<Image> parsePpm(const std::string& data);

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command under `timeout`, so a stuck X tool cannot stall the test.
CommandResult runCommand(const std::string& command, seconds limit = seconds(20));

// `text` as one word for the shell, as runCommand() takes it.
std::string shellQuoted(const std::string& text);

// Polls `condition` every `interval` until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& condition, Clock::duration limit,
                Clock::duration interval = milliseconds(200));

// Pointer position in screen coordinates.
std::optional<glm::ivec2> pointerLocation();

// A fresh directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return directory; }

private:
    std::filesystem::path directory;
};

struct ExitStatus {
    bool exited = false;    // ended through exit or return from main
    int code = -1;          // its exit code, when `exited`
    int signal = 0;         // the signal that ended it otherwise
};

// The viewer process. The destructor kills it if it is still running.
class ViewerProcess {
public:
    // Starts `program` with `arguments` in `workingDirectory` with standard error going to a
    // file. `environment` entries ("NAME=value") are added to, or replace, the inherited ones.
    ViewerProcess(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                  const std::vector<std::string>& environment = {},
                  const std::vector<std::string>& arguments = {});
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    pid_t pid() const { return child; }

    // The X id of the process's visible window titled exactly `title` ("Quillbeck" is the
    // viewer's), once it is mapped; empty if it did not appear within `limit` or the process
    // ended first.
    std::string waitForWindow(Clock::duration limit, const std::string& title = "Quillbeck");
    // A screenshot of the window's client area.
    std::optional<Image> screenshot() const;
    // Waits up to `limit` for the process to end.
    std::optional<ExitStatus> waitForExit(Clock::duration limit);
    // Everything the process wrote to standard error so far.
    std::string standardError() const;

    const std::string& window() const { return windowId; }

private:
    TemporaryDirectory logDirectory;
    pid_t child = -1;
    std::optional<ExitStatus> status;
    std::string windowId;
};

}  // namespace quillbeck::e2e
