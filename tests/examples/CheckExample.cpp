// quillbeck_check_example --title=<window title> [--background=#rrggbb] --check=<check>...
//                         [--screenshot=<file.png>] -- <program> [<argument>...]
//
// Runs an example program on the current X display as a user would: waits for its window,
// takes screenshots until one passes every check (PixelCheck.h), closes the window through
// the window manager and expects exit code 0 and nothing on standard error. Prints one line
// per check and per finding; exits 0 when all hold, 1 when one fails, 2 on bad usage.

#include "tests/examples/PixelCheck.h"
#include "tests/viewer_e2e/ViewerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillbeck::e2e;
using namespace quillbeck::examples;

// A sanitizer build on the software renderer starts slowly; these bound every wait.
constexpr auto startupLimit = seconds(90);
// Each limit applies to one stage on its own: the window appearing, a screenshot passing every
// check, and the program ending once the window is closed.
constexpr auto drawingLimit = seconds(60);
constexpr auto exitLimit = seconds(30);

// Filled by parseOptions from the command line and read-only after that; `checks` keeps the order
// of the --check options, which report relies on to pair results with check texts.
struct Options {
    std::string title;
    glm::ivec3 background{0, 0, 77};  // the window's default clear colour, (0, 0, 0.3)
    std::vector<PixelCheck> checks;
    std::filesystem::path screenshot;
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// Matches `name` only as a prefix, so "--title=Grid" gives "Grid" and a bare "--title=" gives an
// empty value; an argument that merely contains the name elsewhere gives nothing.
std::optional<std::string_view> valueOf(std::string_view argument, std::string_view name) {
    if (argument.substr(0, name.size()) != name) return std::nullopt;
    return argument.substr(name.size());
}

// Options are read up to the first "--"; everything after it is the program and its arguments,
// which are passed through untouched even if they look like options.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view argument = argv[i];
        if (const auto title = valueOf(argument, "--title=")) {
            options.title = *title;
        } else if (const auto background = valueOf(argument, "--background=")) {
            const auto colour = parseColour(*background);
            if (!colour) {
                std::cerr << "Not a colour: " << *background << std::endl;
                return std::nullopt;
            }
            options.background = *colour;
        } else if (const auto text = valueOf(argument, "--check=")) {
            const auto check = parsePixelCheck(*text);
            if (!check) {
                std::cerr << "Not a check: " << *text << std::endl;
                return std::nullopt;
            }
            options.checks.push_back(*check);
        } else if (const auto file = valueOf(argument, "--screenshot=")) {
            options.screenshot = std::string(*file);
        } else {
            std::cerr << "Unknown option: " << argument << std::endl;
            return std::nullopt;
        }
    }
    // If no "--" is present, the loop ends with i == argc and this rejects the line. For example,
    // with argv = {tool, --title=Grid, --, app, x}, the loop stops at i = 2, the program is
    // argv[3] and the arguments are {x}.
    if (i + 1 >= argc || options.title.empty()) return std::nullopt;
    options.program = argv[i + 1];
    options.arguments.assign(argv + i + 2, argv + argc);
    return options;
}

std::vector<CheckResult> evaluateAll(const Options& options, const Image& image) {
    std::vector<CheckResult> results;
    for (const PixelCheck& check : options.checks)
        results.push_back(evaluate(check, image, options.background));
    return results;
}

bool allPassed(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results)
        if (!result.passed) return false;
    return true;
}

// Screenshots until one passes every check or the time is up; the last one's results.
std::vector<CheckResult> checkPicture(const Options& options, ViewerProcess& process) {
    // Stays empty if no screenshot could ever be taken, which report treats as a failure.
    std::vector<CheckResult> results;
    eventually(
        [&] {
            // A program that has already ended cannot be screenshot, so waiting stops at once and
            // the last results stand; closeAndExpectCleanExit then reports how it ended.
            if (process.waitForExit(Clock::duration::zero())) return true;
            const auto shot = process.screenshot();
            // A failed screenshot is not a failed check; the attempt is simply retried.
            if (!shot) return false;
            results = evaluateAll(options, *shot);
            return allPassed(results);
        },
        drawingLimit);
    return results;
}

bool report(const Options& options, const std::vector<CheckResult>& results) {
    if (results.empty()) {
        std::cout << "No screenshot of the window could be taken" << std::endl;
        return false;
    }
    // evaluateAll pushes exactly one result per check, in order, so results[i] belongs to
    // options.checks[i].
    for (std::size_t i = 0; i < results.size(); ++i)
        std::cout << (results[i].passed ? "ok   " : "FAIL ") << options.checks[i].text << ": "
                  << results[i].detail << std::endl;
    return allPassed(results);
}

void saveScreenshot(const ViewerProcess& process, const std::filesystem::path& file) {
    // import captures the window by its id, so the saved picture is what the window shows while it
    // is still open. Only the file name is shell-quoted.
    const std::string command = "import -window " + process.window() + " " + shellQuoted(file.string());
    if (runCommand(command).exitCode == 0)
        std::cout << "Screenshot: " << file.string() << std::endl;
    else
        std::cout << "Could not save " << file.string() << std::endl;
}

bool closeAndExpectCleanExit(ViewerProcess& process) {
    // A program that ended by itself has not shown that closing its window ends it.
    bool clean = runCommand("wmctrl -i -c " + process.window()).exitCode == 0;
    if (!clean) std::cout << "FAIL wmctrl could not close window " << process.window() << std::endl;
    // An empty status means the program was still running when exitLimit ran out.
    const auto status = process.waitForExit(exitLimit);
    if (!status) {
        std::cout << "FAIL still running " << exitLimit.count() << " s after the window was closed"
                  << std::endl;
        clean = false;
    } else if (!status->exited) {
        std::cout << "FAIL ended by signal " << status->signal << std::endl;
        clean = false;
    } else if (status->code != 0) {
        std::cout << "FAIL exit code " << status->code << std::endl;
        clean = false;
    } else {
        std::cout << "ok   exit code 0 after the window was closed" << std::endl;
    }
    return clean;
}

int run(const Options& options) {
    // ViewerProcess and the xdotool and wmctrl-style commands all need an X display, so without
    // one there is nothing to test.
    if (std::getenv("DISPLAY") == nullptr) {
        std::cout << "No X display: run under scripts/with-display.sh" << std::endl;
        return EXIT_FAILURE;
    }
    // The program starts in this tool's working directory, so relative paths among its arguments
    // resolve from there.
    ViewerProcess process(options.program, std::filesystem::current_path(), {}, options.arguments);
    if (process.waitForWindow(startupLimit, options.title).empty()) {
        // A zero wait only polls, to tell a program that crashed at startup from one that is still
        // running without a matching window.
        const auto status = process.waitForExit(Clock::duration::zero());
        std::cout << "FAIL no window titled \"" << options.title << "\" appeared";
        if (status) std::cout << "; the program ended with exit code " << status->code;
        std::cout << "; standard error:\n" << process.standardError() << std::endl;
        return EXIT_FAILURE;
    }

    const std::vector<CheckResult> results = checkPicture(options, process);
    bool passed = report(options, results);
    // Must happen before the window is closed, because import needs the live window.
    if (!options.screenshot.empty()) saveScreenshot(process, options.screenshot);
    // The close is called before the && so it always runs, even when a check has already failed;
    // with `passed &&` first, a failing picture would leave the program running.
    passed = closeAndExpectCleanExit(process) && passed;
    // Read only after the program has ended, so everything it wrote to standard error, including
    // shutdown messages, is seen.
    const std::string errors = process.standardError();
    if (!errors.empty()) {
        std::cout << "FAIL standard error is not empty:\n" << errors << std::endl;
        passed = false;
    }
    return passed ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "Usage: " << argv[0]
                  << " --title=<window title> [--background=#rrggbb] --check=<check>..."
                     " [--screenshot=<file.png>] -- <program> [<argument>...]"
                  << std::endl;
        // Exit code 2 keeps bad usage apart from a failed check, which exits with 1.
        return 2;
    }
    return run(*options);
}
