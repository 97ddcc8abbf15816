// A program that loads models as an application does, for the tests of the import helper
// (tests/model/ImportHelperTest.cpp). Runs in a hidden window's context.
//
//     quillbeck_import_client handlers <model> <slow model>
//         Installs a SIGINT handler and an exit function, leaves a line in stdout's buffer,
//         loads <model>, writes "loading" to stderr and loads <slow model> with a 4 s limit.
//         The handler, the exit function and the buffered line each write their process id
//         to stdout.
//     quillbeck_import_client wait <slow model>
//         Writes "loading" to stderr and loads <slow model> with a 60 s limit.
//     quillbeck_import_client busy <loads> <limit in ms> <model>...
//         Loads the models in turn, <loads> in all, while 8 threads allocate, write to
//         std::cout and make locales; writes "loads=<n> failed=<n> slowest_ms=<n>" and each
//         failure's line to stderr.

#include "opengl/object/Model.h"
#include "tests/support/HiddenContext.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Model;

void writeLine(int fd, const char* what) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s pid=%d\n", what, static_cast<int>(getpid()));
    if (write(fd, line, static_cast<std::size_t>(length)) < 0) _exit(6);
}

void onInterrupt(int) {
    writeLine(STDOUT_FILENO, "handler");
}

void atExit() {
    std::printf("atexit pid=%d\n", static_cast<int>(getpid()));
}

std::string loadWithin(Model& model, const char* path, std::chrono::milliseconds limit) {
    Model::LoadLimits limits = model.getLoadLimits();
    limits.time = limit;
    model.setLoadLimits(limits);
    try {
        model.load(path);
        return "loaded " + std::to_string(model.triangleCount()) + " triangles";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

int handlers(const char* model, const char* slow) {
    std::signal(SIGINT, onInterrupt);
    std::atexit(atExit);
    // stdout is a pipe here: the line stays in the buffer until exit.
    std::printf("buffered pid=%d\n", static_cast<int>(getpid()));
    Model loaded;
    std::printf("%s\n", loadWithin(loaded, model, std::chrono::seconds(30)).c_str());
    writeLine(STDERR_FILENO, "loading");
    std::printf("%s\n", loadWithin(loaded, slow, std::chrono::seconds(4)).c_str());
    return 0;
}

int wait(const char* slow) {
    Model model;
    writeLine(STDERR_FILENO, "loading");
    std::fprintf(stderr, "%s\n", loadWithin(model, slow, std::chrono::seconds(60)).c_str());
    return 0;
}

// What a busy application's other threads do: take the allocator's, the stream's and the
// locale's locks, over and over.
void keepBusy(const std::atomic<bool>& done, int id) {
    std::vector<std::vector<char>> held(16);
    for (unsigned round = 0; !done; ++round) {
        held[round % held.size()] = std::vector<char>(1 + (round * 7919u + static_cast<unsigned>(id)) % 65536);
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << "thread " << id << " round " << round << ' ' << 3.25 * round;
        std::cout << text.str() << '\n';
        const std::locale copy = std::locale();
        std::cout.imbue(copy);
    }
}

int busy(int loads, std::chrono::milliseconds limit, const std::vector<const char*>& models) {
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int id = 0; id < 8; ++id) threads.emplace_back(keepBusy, std::cref(done), id);
    int failed = 0;
    std::chrono::steady_clock::duration slowest{};
    Model model;
    for (int i = 0; i < loads; ++i) {
        const char* path = models[static_cast<std::size_t>(i) % models.size()];
        const auto start = std::chrono::steady_clock::now();
        const std::string result = loadWithin(model, path, limit);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        if (result.rfind("loaded ", 0) != 0) {
            ++failed;
            std::fprintf(stderr, "%s\n", result.c_str());
        }
    }
    done = true;
    for (std::thread& thread : threads) thread.join();
    std::fprintf(stderr, "loads=%d failed=%d slowest_ms=%lld\n", loads, failed,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (quillbeck::test::hiddenContext("quillbeck_import_client") == nullptr) return 4;
    if (mode == "handlers" && argc == 4) return handlers(argv[2], argv[3]);
    if (mode == "wait" && argc == 3) return wait(argv[2]);
    if (mode == "busy" && argc >= 5) {
        return busy(std::atoi(argv[2]), std::chrono::milliseconds(std::atol(argv[3])),
                    std::vector<const char*>(argv + 4, argv + argc));
    }
    std::fprintf(stderr, "usage: quillbeck_import_client handlers <model> <slow model> | wait <slow model> | "
                         "busy <loads> <limit in ms> <model>...\n");
    return 2;
}
