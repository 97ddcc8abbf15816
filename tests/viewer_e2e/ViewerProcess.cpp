/*
 * Starts the viewer as a child process with fork and execve, and then watches it from outside
 * through shell tools. runCommand runs each tool under timeout, and eventually() polls for the
 * results. waitForWindow polls xdotool for the process's window and stores its id. screenshot()
 * passes that id to import and parses the PPM it prints. waitForExit reaps the child and caches
 * its status, and the destructor reads that cache to decide whether a kill is still needed. The
 * child's standard error goes to a file in a TemporaryDirectory that the object owns.
 */
#include "tests/viewer_e2e/ViewerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <thread>

namespace quillbeck::e2e {

glm::ivec3 Image::at(int x, int y) const {
    // Pixels are stored row by row with three bytes each. For example, width 4 at x 1, y 2 gives
    // (2*4+1)*3 = 27, so the channels are bytes 27 to 29. Callers keep x and y inside the image.
    const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
}

namespace {

// Reads the next header number of a PPM, skipping blanks and comments.
std::optional<int> readHeaderNumber(const std::string& data, std::size_t& position) {
    // A comment runs to its newline, and the next pass skips that newline as a blank.
    while (position < data.size()) {
        if (data[position] == '#') {
            while (position < data.size() && data[position] != '\n') ++position;
        } else if (std::isspace(static_cast<unsigned char>(data[position]))) {
            ++position;
        } else {
            break;
        }
    }
    int value = 0;
    const std::size_t start = position;
    // Digits accumulate left to right, so "640" builds 6, then 64, then 640. If no digit is found,
    // nullopt is returned.
    while (position < data.size() && std::isdigit(static_cast<unsigned char>(data[position])))
        value = value * 10 + (data[position++] - '0');
    if (position == start) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Image> parsePpm(const std::string& data) {
    // Data shorter than two bytes compares unequal here and is refused.
    if (data.compare(0, 2, "P6") != 0) return std::nullopt;
    std::size_t position = 2;
    const auto width = readHeaderNumber(data, position);
    const auto height = readHeaderNumber(data, position);
    const auto maximum = readHeaderNumber(data, position);
    // A missing maximum also fails this test, since nullopt compares unequal to 255. Only 8-bit
    // channels are accepted.
    if (!width || !height || maximum != 255 || *width <= 0 || *height <= 0) return std::nullopt;
    ++position;  // the single blank that ends the header
    const std::size_t size = static_cast<std::size_t>(*width) * *height * 3;
    // Truncated pixel data is refused, while extra bytes after the pixels are ignored. For
    // example, 640 by 480 needs 921600 bytes after the header.
    if (data.size() < position + size) return std::nullopt;
    Image image;
    image.width = *width;
    image.height = *height;
    image.rgb.assign(data.begin() + position, data.begin() + position + size);
    return image;
}

CommandResult runCommand(const std::string& command, seconds limit) {
    const std::string bounded =
        "timeout " + std::to_string(limit.count()) + " " + command + " 2>/dev/null";
    CommandResult result;
    FILE* pipe = popen(bounded.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    const int status = pclose(pipe);
    // The result is -1 when popen failed or the shell did not exit normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool eventually(const std::function<bool()>& condition, Clock::duration limit,
                Clock::duration interval) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        // The condition is tested before the deadline, so it runs at least once even with a zero
        // limit.
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

std::optional<glm::ivec2> pointerLocation() {
    const CommandResult result = runCommand("xdotool getmouselocation --shell");
    if (result.exitCode != 0) return std::nullopt;
    std::istringstream lines(result.output);
    std::string line;
    std::optional<int> x, y;
    while (std::getline(lines, line)) {
        // Only lines starting with "X=" or "Y=" are read. If either line is missing, the result is
        // nullopt.
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    }
    if (!x || !y) return std::nullopt;
    return glm::ivec2(*x, *y);
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each quote closes the word, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbeck-e2e-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why pattern holds the created name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(directory, ignored);
}

namespace {

// `text` as a regular expression that matches exactly it.
std::string regexQuoted(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        // Regex metacharacters get a backslash, so "a.b" becomes "a\.b".
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// The inherited environment with `overrides` ("NAME=value") added or replacing entries.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so "PATH=" matches an override "PATH=..." but not "PATHX=...".
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& o : overrides) replaced = replaced || o.rfind(name, 0) == 0;
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

}  // namespace

ViewerProcess::ViewerProcess(const std::filesystem::path& program,
                             const std::filesystem::path& workingDirectory,
                             const std::vector<std::string>& environment,
                             const std::vector<std::string>& arguments) {
    // Every string and pointer array is built before fork, because the child may only make
    // async-signal-safe calls. envp and argv point into entries and arguments, which outlive
    // execve.
    const std::string errorPath = (logDirectory.path() / "stderr").string();
    const std::vector<std::string> entries = environmentWith(environment);
    std::vector<char*> envp;
    for (const std::string& entry : entries) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    child = fork();
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        const int errorFile = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFile = open("/dev/null", O_RDWR);
        // Exit code 127 signals a failed setup or a failed execve. Standard input and output go to
        // /dev/null.
        if (errorFile < 0 || nullFile < 0 || chdir(workingDirectory.c_str()) != 0) _exit(127);
        dup2(nullFile, STDIN_FILENO);
        dup2(nullFile, STDOUT_FILENO);
        dup2(errorFile, STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // If fork fails, the throw destroys logDirectory with its log file.
    if (child < 0) throw std::runtime_error("fork failed");
}

ViewerProcess::~ViewerProcess() {
    // If the status is already cached, the child has been reaped, so its pid must not be
    // signalled. Otherwise it is killed and then waited for, so no zombie is left.
    if (status || child <= 0) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

std::string ViewerProcess::waitForWindow(Clock::duration limit, const std::string& title) {
    // The anchored, quoted title makes xdotool match the whole window name.
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(child) +
                               " --name " + shellQuoted("^" + regexQuoted(title) + "$");
    eventually(
        [&] {
            // The exit check comes first, so a process that ends stops the wait early. The member
            // windowId takes the first id xdotool prints.
            if (waitForExit(Clock::duration::zero())) return true;
            const CommandResult result = runCommand(search);
            std::istringstream ids(result.output);
            std::getline(ids, windowId);
            return !windowId.empty();
        },
        limit);
    return windowId;
}

std::optional<Image> ViewerProcess::screenshot() const {
    if (windowId.empty()) return std::nullopt;
    // The result is nullopt if no window was found or if import printed no valid PPM.
    return parsePpm(runCommand("import -window " + windowId + " -depth 8 ppm:-").output);
}

std::optional<ExitStatus> ViewerProcess::waitForExit(Clock::duration limit) {
    // A reaped child cannot be waited on again, so the cached status is returned instead.
    if (status) return status;
    eventually(
        [&] {
            int raw = 0;
            // WNOHANG returns 0 while the child runs, so each poll, 50 ms apart, never blocks.
            if (waitpid(child, &raw, WNOHANG) != child) return false;
            ExitStatus ended;
            ended.exited = WIFEXITED(raw);
            // The code is -1 for a child that a signal ended, and the signal is 0 for one that
            // exited.
            ended.code = ended.exited ? WEXITSTATUS(raw) : -1;
            ended.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
            status = ended;
            return true;
        },
        limit, milliseconds(50));
    return status;
}

std::string ViewerProcess::standardError() const {
    // This file is the one the child's standard error was redirected to, so it can be read while
    // the process still runs.
    std::ifstream file(logDirectory.path() / "stderr");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace quillbeck::e2e
