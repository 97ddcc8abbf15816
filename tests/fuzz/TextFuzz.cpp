// Random Unicode strings (UnicodeStrings) through every text path: the GL-free engine
// (plain layout of UTF-8 and UTF-16, the shaped layout with shaping on and off, with and
// without a box, the shaped layout fed raw code points) and, for every --gl-every'th string,
// a Text object's drawText() and measureText() offscreen and direct. D2Coding is the main
// font with Noto Color Emoji and DejaVu Sans as fallbacks.
//
// The parent runs the strings in child processes (--per-child strings each, --jobs at
// once); a child says which string it starts before it starts it, so a child that dies on a
// signal, exits with a fault, prints a sanitizer report or is silent for --timeout seconds
// names the string that did it. That string is written to <work>/failures/<index>.txt with
// the child's standard error, and the parent goes on with the next one. A clear error (an
// exception the library documents) counts as "refused", not as a failure.
//
//     quillbeck_text_fuzz [--seed S] [--strings N] [--first F] [--jobs J] [--per-child C]
//                         [--gl-every G] [--timeout seconds] [--work dir]
//     quillbeck_text_fuzz --replay <index> [--seed S] [--gl-every 1]
//
// Prints one summary line; exits 0 when no string failed, 1 otherwise.

#include "opengl/Messages.h"
#include "opengl/Window.h"
#include "opengl/object/Text.h"
#include "opengl/text/ShapedLayout.h"
#include "opengl/text/TextLayout.h"
#include "tests/fuzz/UnicodeStrings.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace text = nuv::talmo::opengl::text;
using Clock = std::chrono::steady_clock;
using quillbeck::fuzz::UnicodeStrings;

namespace {

constexpr const char* mainFont = "/usr/share/fonts/truetype/naver-d2coding/D2Coding-Ver1.3.2-20180524-all.ttc";
constexpr const char* emojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr const char* fallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int targetWidth = 640;
constexpr int targetHeight = 360;

struct Options {
    std::uint64_t seed = 1;
    std::uint64_t first = 0;
    std::uint64_t strings = 1000;
    int jobs = 4;
    std::uint64_t perChild = 500;
    std::uint64_t glEvery = 0;  // 0: no GL
    long timeoutSeconds = 60;
    fs::path work = "build/text-fuzz";
    bool child = false;
    bool replay = false;
};

// Mostly everyday sizes, now and then the extremes.
unsigned sizeFor(std::uint64_t index) {
    static constexpr unsigned sizes[] = {16, 24, 16, 12, 24, 7, 48, 1, 16, 31, 100, 24};
    if (index % 4999 == 5) return text::FontSet::maxPixelSize;
    if (index % 1999 == 3) return 300;
    return sizes[index % (sizeof sizes / sizeof *sizes)];
}

text::TextBox boxFor(std::uint64_t index) {
    static constexpr float widths[] = {0.0f, 1.0f, 40.0f, 200.0f, 0.5f};
    static constexpr text::TextAlign aligns[] = {text::TextAlign::Left, text::TextAlign::Center,
                                                 text::TextAlign::Right};
    return {widths[index % 5], aligns[(index / 5) % 3]};
}

// The engine paths; throws what the library throws.
class EnginePaths {
public:
    EnginePaths() {
        if (!fonts.openMain(mainFont) || !fonts.addFallback(emojiFont) || !fonts.addFallback(fallbackFont)) {
            throw std::runtime_error("the fuzz fonts are missing");
        }
    }

    void run(const UnicodeStrings::Sample& sample, std::uint64_t index) {
        const unsigned size = sizeFor(index);
        const text::TextBox box = boxFor(index);
        const glm::vec2 pen{3.0f, 5.0f};
        const auto finish = [&](glm::vec2 end) {
            layout.bounds(end);
            layout.arrangeQuads(targetWidth, targetHeight);
        };
        // Every other string keeps only what a target shows, as a Text does.
        if (index % 2 == 0) {
            layout.keepWithin(targetWidth, targetHeight);
        } else {
            layout.keepAll();
        }
        finish(layout.layOut(sample.utf8, pen, size));
        finish(layout.layOut(sample.utf16, pen, size));
        for (const bool shaping : {true, false}) {
            finish(layout.layOutShaped(sample.utf8, pen, size, shaping, &box));
            finish(layout.layOutShaped(sample.utf16, pen, size, shaping, nullptr));
            shaped.layOut(sample.codes, fonts.faces(), size, shaping, box);
        }
    }

private:
    text::FontSet fonts;
    text::GlyphCache cache{fonts};
    text::TextLayout layout{cache};
    text::ShapedLayout shaped;
};

// The Text object's paths in a window of its own.
class GlPaths {
public:
    GlPaths() {
        if (window.create(targetWidth, targetHeight, "Quillbeck text fuzz", false, 0, false) != 0) {
            throw std::runtime_error("no window for the GL paths");
        }
        textObject = std::make_unique<nuv::talmo::opengl::object::Text>();
        textObject->loadFont(mainFont);
        textObject->addFallbackFont(emojiFont);
        textObject->addFallbackFont(fallbackFont);
        textObject->setViewport(0, 0, targetWidth, targetHeight);
    }
    ~GlPaths() { textObject.reset(); }
    GlPaths(const GlPaths&) = delete;
    GlPaths& operator=(const GlPaths&) = delete;

    void run(const UnicodeStrings::Sample& sample, std::uint64_t index) {
        // The largest sizes cost seconds per glyph here; the engine paths take them.
        const unsigned size = std::min(sizeFor(index), 100u);
        const glm::vec4 colour{1.0f, 0.5f, 0.25f, 1.0f};
        for (const bool offscreen : {true, false}) {
            textObject->setOffscreen(offscreen);
            textObject->setViewport(0, 0, targetWidth, targetHeight);
            for (const bool shaping : {false, true}) {
                textObject->setShaping(shaping);
                runOne([&] { textObject->drawText(sample.utf8, {2.0f, 3.0f}, size, colour); });
                runOne([&] { textObject->drawText(sample.utf16, {2.0f, 3.0f}, size, colour); });
                runOne([&] { textObject->drawText(sample.utf8, {2.0f, 3.0f}, size, colour, boxFor(index)); });
                runOne([&] { textObject->measureText(sample.utf8, size); });
                runOne([&] { textObject->measureText(sample.utf16, size); });
                runOne([&] { textObject->measureText(sample.utf8, size, boxFor(index)); });
                textObject->render();
            }
        }
    }

    int refused = 0;

private:
    template <typename Call>
    void runOne(Call call) {
        try {
            call();
        } catch (const std::exception&) {
            ++refused;
        }
    }

    nuv::talmo::opengl::Window window;
    std::unique_ptr<nuv::talmo::opengl::object::Text> textObject;
};

// Runs strings [from, to), telling `report` (a file descriptor) each index before its
// string, then "done <refused>".
int runChild(const Options& options, std::uint64_t from, std::uint64_t to, int report) {
    // Messages would flood standard error, which the parent keeps for sanitizer reports.
    nuv::talmo::opengl::setMessageHandler([](std::string_view) {});
    const UnicodeStrings strings(options.seed);
    EnginePaths engine;
    std::unique_ptr<GlPaths> gl;
    if (options.glEvery > 0) gl = std::make_unique<GlPaths>();
    long refused = 0;
    std::uint64_t slowest = from;
    double slowestSeconds = 0.0;
    for (std::uint64_t index = from; index < to; ++index) {
        const std::string line = std::to_string(index) + "\n";
        if (report >= 0 && write(report, line.data(), line.size()) < 0) return 2;
        const auto start = Clock::now();
        const UnicodeStrings::Sample sample = strings.make(index);
        try {
            engine.run(sample, index);
        } catch (const std::exception&) {
            ++refused;
        }
        if (gl && index % options.glEvery == 0) gl->run(sample, index);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds > slowestSeconds) {
            slowestSeconds = seconds;
            slowest = index;
        }
    }
    if (gl) refused += gl->refused;
    const std::string done =
        "done " + std::to_string(refused) + " " + std::to_string(slowest) + " " + std::to_string(slowestSeconds) + "\n";
    if (report >= 0 && write(report, done.data(), done.size()) < 0) return 2;
    return 0;
}

struct Child {
    pid_t pid = -1;
    int pipe = -1;
    std::uint64_t next;  // the first string not yet started
    std::uint64_t to;
    std::uint64_t current;
    bool started = false;  // current is valid
    std::string pending;   // an unfinished line
    long refused = -1;     // from "done"
    std::uint64_t slowest = 0;
    double slowestSeconds = 0.0;
    fs::path err;
    Clock::time_point heard;
};

struct Tally {
    std::uint64_t strings = 0;
    long refused = 0;
    long failures = 0;
    long peakKib = 0;
    std::uint64_t slowest = 0;
    double slowestSeconds = 0.0;
};

class Parent {
public:
    explicit Parent(Options options) : options(std::move(options)) {}

    int run(const char* self) {
        fs::create_directories(options.work / "failures");
        const auto start = Clock::now();
        const std::uint64_t end = options.first + options.strings;
        for (std::uint64_t from = options.first; from < end; from += options.perChild) {
            queue.push_back({from, std::min(end, from + options.perChild)});
        }
        std::vector<Child> running;
        while (!queue.empty() || !running.empty()) {
            while (!queue.empty() && static_cast<int>(running.size()) < options.jobs) {
                running.push_back(spawn(self, queue.front().first, queue.front().second));
                queue.pop_front();
            }
            waitForNews(running);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("text fuzz: seed %llu, strings %llu to %llu (%llu run), %ld failed, %ld calls refused with an "
                    "error, %.1f s, slowest string %llu (%.2f s), child peak RSS %ld MiB, GL paths every %llu strings\n",
                    static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.first),
                    static_cast<unsigned long long>(end - 1), static_cast<unsigned long long>(tally.strings),
                    tally.failures, tally.refused, seconds, static_cast<unsigned long long>(tally.slowest),
                    tally.slowestSeconds, tally.peakKib / 1024,
                    static_cast<unsigned long long>(options.glEvery));
        return tally.failures == 0 ? 0 : 1;
    }

private:
    Child spawn(const char* self, std::uint64_t from, std::uint64_t to) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("no pipe");
        Child child;
        child.next = from;
        child.to = to;
        child.current = from;
        child.err = options.work / ("child-" + std::to_string(from) + ".err");
        child.heard = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int err = open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            const std::string seed = std::to_string(options.seed), first = std::to_string(from),
                              last = std::to_string(to), report = std::to_string(fds[1]),
                              glEvery = std::to_string(options.glEvery);
            execl(self, self, "--child", "--seed", seed.c_str(), "--from", first.c_str(), "--to", last.c_str(),
                  "--report", report.c_str(), "--gl-every", glEvery.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        child.pid = pid;
        child.pipe = fds[0];
        return child;
    }

    // Reads what the children said; finishes those whose pipe closed or that fell silent.
    void waitForNews(std::vector<Child>& running) {
        std::vector<pollfd> fds;
        for (const Child& child : running) fds.push_back({child.pipe, POLLIN, 0});
        poll(fds.data(), fds.size(), 1000);
        std::vector<Child> still;
        for (std::size_t i = 0; i < running.size(); ++i) {
            Child& child = running[i];
            const bool closed = fds[i].revents != 0 && !read(child);
            const bool silent = Clock::now() - child.heard > std::chrono::seconds(options.timeoutSeconds);
            if (!closed && !silent) {
                still.push_back(child);
                continue;
            }
            if (silent) kill(child.pid, SIGKILL);
            finish(child, silent && !closed);
        }
        running.swap(still);
    }

    // False at the end of the pipe.
    static bool read(Child& child) {
        char buffer[4096];
        const ssize_t got = ::read(child.pipe, buffer, sizeof buffer);
        if (got <= 0) return false;
        child.heard = Clock::now();
        child.pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t at; (at = child.pending.find('\n')) != std::string::npos;) {
            const std::string line = child.pending.substr(0, at);
            child.pending.erase(0, at + 1);
            if (line.rfind("done ", 0) == 0) {
                std::istringstream done(line.substr(5));
                done >> child.refused >> child.slowest >> child.slowestSeconds;
            } else {
                child.current = std::stoull(line);
                child.started = true;
            }
        }
        return true;
    }

    void finish(Child& child, bool hung) {
        close(child.pipe);
        int status = 0;
        rusage usage{};
        wait4(child.pid, &status, 0, &usage);
        tally.peakKib = std::max(tally.peakKib, usage.ru_maxrss);
        std::ostringstream stderrText;
        stderrText << std::ifstream(child.err).rdbuf();
        const std::string err = stderrText.str();
        fs::remove(child.err);
        const bool sanitizer =
            err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
        const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!hung && exited && child.refused >= 0 && !sanitizer) {
            tally.strings += child.to - child.next;
            tally.refused += child.refused;
            if (child.slowestSeconds > tally.slowestSeconds) {
                tally.slowestSeconds = child.slowestSeconds;
                tally.slowest = child.slowest;
            }
            return;
        }
        // The string the child was on; after "done" (a report at exit, a leak) none is named.
        const bool ranAll = child.refused >= 0;
        const std::uint64_t failed = child.started ? child.current : child.next;
        std::string how = hung                   ? "silent for " + std::to_string(options.timeoutSeconds) + " s"
                          : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                : "exit " + std::to_string(WEXITSTATUS(status));
        if (sanitizer) how += ", sanitizer report";
        if (ranAll) how += ", after its last string";
        ++tally.failures;
        const UnicodeStrings::Sample sample = UnicodeStrings(options.seed).make(failed);
        const fs::path kept = options.work / "failures" / (std::to_string(failed) + ".txt");
        std::ofstream(kept) << "seed " << options.seed << " string " << failed << ": " << how << "\n"
                            << quillbeck::fuzz::describe(sample.codes) << "\n\n"
                            << err;
        std::fprintf(stderr, "string %llu (seed %llu): %s; kept in %s\n", static_cast<unsigned long long>(failed),
                     static_cast<unsigned long long>(options.seed), how.c_str(), kept.c_str());
        if (ranAll) {
            tally.strings += child.to - child.next;
            return;
        }
        // The strings after it still need a run.
        tally.strings += failed + 1 - child.next;
        if (failed + 1 < child.to) queue.push_back({failed + 1, child.to});
    }

    Options options;
    Tally tally;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> queue;  // ranges of strings to run
};

bool parse(int argc, char** argv, Options& options, std::uint64_t& from, std::uint64_t& to, int& report) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--child") options.child = true;
        else if (arg == "--seed") options.seed = std::stoull(value());
        else if (arg == "--strings") options.strings = std::stoull(value());
        else if (arg == "--first") options.first = std::stoull(value());
        else if (arg == "--jobs") options.jobs = std::max(1, std::stoi(value()));
        else if (arg == "--per-child") options.perChild = std::max<std::uint64_t>(1, std::stoull(value()));
        else if (arg == "--gl-every") options.glEvery = std::stoull(value());
        else if (arg == "--timeout") options.timeoutSeconds = std::stol(value());
        else if (arg == "--work") options.work = value();
        else if (arg == "--from") from = std::stoull(value());
        else if (arg == "--to") to = std::stoull(value());
        else if (arg == "--report") report = std::stoi(value());
        else if (arg == "--replay") {
            options.replay = true;
            from = std::stoull(value());
            to = from + 1;
        } else {
            std::cerr << "Unknown argument " << arg << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::uint64_t from = 0, to = 0;
    int report = -1;
    try {
        if (!parse(argc, argv, options, from, to, report)) return 2;
        if (options.child) return runChild(options, from, to, report);
        if (options.replay) {
            std::cout << quillbeck::fuzz::describe(UnicodeStrings(options.seed).make(from).codes) << "\n";
            return runChild(options, from, to, -1);
        }
        return Parent(options).run(argv[0]);
    } catch (const std::exception& error) {
        std::cerr << "quillbeck_text_fuzz: " << error.what() << "\n";
        return 2;
    }
}
