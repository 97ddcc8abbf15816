// Runs quillbeck_load_one on mutated copies of sample files (or on files as they are), one
// process per input, several at once, and sums up how each format fared. An input whose
// process dies on a signal, exits with a fault, prints a sanitizer report, outlives the
// timeout or reaches the memory ceiling is kept in <work>/failures with its output. Reports
// of AddressSanitizer from a model's import child (another process id) are counted apart,
// as "contained": the load turned them into an error; those inputs are kept in
// <work>/contained, for finding out what the importer did.
//
//     quillbeck_fuzz --harness <quillbeck_load_one> --work <dir> [--mutants N] [--seed S]
//                    [--jobs J] [--timeout seconds] [--memory-mib M] [--time-limit-ms T]
//                    model|image|import|decode:<file> ...
//
// --mutants 0 runs the files themselves. Exits 0 when no input failed, 1 otherwise.

#include "tests/fuzz/Mutator.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults hold when a flag is absent; timeLimitMs stays text and goes to the harness only when
// set.
struct Options {
    std::string harness;
    fs::path work;
    long mutants = 100;
    std::uint64_t seed = 1;
    int jobs = 4;
    long timeoutSeconds = 60;
    long memoryMib = 1024;
    std::string timeLimitMs;
    std::vector<std::pair<std::string, fs::path>> seeds;  // kind, file
};

// format is the seed's lowercased extension and keys the tally, so all mutants of one seed count
// under its extension.
struct Input {
    std::string kind;
    std::string format;
    fs::path file;
    bool temporary;  // a mutant, removed once it passed
};

// One per format; the five failure counters decide the exit code, while loaded, refused and
// contained are not failures.
struct Tally {
    long inputs = 0, loaded = 0, refused = 0, crashes = 0, hangs = 0, faults = 0, sanitizer = 0, memory = 0;
    long contained = 0;  // AddressSanitizer reports of an import child, which the load turned into an error
    // Largest ru_maxrss seen, in its units, kilobytes on Linux.
    long peakKib = 0;
    double slowestSeconds = 0;
};

// One launched harness process; out and err are per-slot files that later inputs in the same slot
// overwrite, so record reads them before the slot is freed.
struct Running {
    Input input;
    pid_t pid;
    Clock::time_point start;
    fs::path out, err;
    bool timedOut = false;
};

// A file that cannot be opened yields an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Drops the dot and lowercases: "Scene.GLTF" gives "gltf", and a file without an extension gives
// an empty string.
std::string lowercaseExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A flag in last position without a value falls to the else and fails, as does any unknown word;
// numbers go through atol and atoi, so bad text becomes 0. Success needs a harness, a work
// directory and at least one seed.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--harness" && hasValue) options.harness = argv[++i];
        else if (arg == "--work" && hasValue) options.work = argv[++i];
        else if (arg == "--mutants" && hasValue) options.mutants = std::atol(argv[++i]);
        else if (arg == "--seed" && hasValue) options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--jobs" && hasValue) options.jobs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--timeout" && hasValue) options.timeoutSeconds = std::atol(argv[++i]);
        else if (arg == "--memory-mib" && hasValue) options.memoryMib = std::atol(argv[++i]);
        else if (arg == "--time-limit-ms" && hasValue) options.timeLimitMs = argv[++i];
        else if (arg.rfind("model:", 0) == 0 || arg.rfind("image:", 0) == 0 || arg.rfind("decode:", 0) == 0 ||
                 arg.rfind("import:", 0) == 0) {
            // Split at the first colon, so the path itself may contain colons.
            const std::size_t colon = arg.find(':');
            options.seeds.emplace_back(arg.substr(0, colon), fs::path(arg.substr(colon + 1)));
        } else {
            return false;
        }
    }
    return !options.harness.empty() && !options.work.empty() && !options.seeds.empty();
}

// A directory for the mutants of one seed, beside links to the files next to the seed, so
// that a mutated .gltf or .obj still finds its .bin, .mtl and images.
fs::path mutantDirectory(const Options& options, const fs::path& seed, std::size_t index) {
    // The seed's index in the name keeps two seeds with the same stem apart.
    const fs::path directory = options.work / "inputs" / (std::to_string(index) + "-" + seed.stem().string());
    fs::create_directories(directory);
    std::error_code error;
    // A directory that cannot be read sets error and yields no entries instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(seed.parent_path(), error)) {
        if (!entry.is_regular_file() || entry.path().filename() == seed.filename()) continue;
        const fs::path link = directory / entry.path().filename();
        // Links left from an earlier run are kept, and a link that cannot be made is ignored
        // through error.
        if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(fs::absolute(entry.path()), link, error);
    }
    return directory;
}

// Every mutant is written to disk before any process runs, so all mutants of all seeds exist at
// once.
std::deque<Input> makeInputs(const Options& options) {
    std::deque<Input> inputs;
    for (std::size_t s = 0; s < options.seeds.size(); ++s) {
        const auto& [kind, seed] = options.seeds[s];
        const std::string format = lowercaseExtension(seed);
        if (options.mutants == 0) {
            inputs.push_back({kind, format, seed, false});
            continue;
        }
        const std::string bytes = readAll(seed);
        const fs::path directory = mutantDirectory(options, seed, s);
        for (long i = 0; i < options.mutants; ++i) {
            // Differs per seed file and per index and repeats for the same --seed: seed 1, file 0,
            // mutant 5 gives 1000003 + 5 = 1000008.
            const std::uint64_t mutantSeed = options.seed * 1000003u + s * 7919u + static_cast<std::uint64_t>(i);
            // The mutant keeps the seed's extension and sits beside the links made by
            // mutantDirectory.
            const fs::path file = directory / (seed.stem().string() + "-" + std::to_string(i) + seed.extension().string());
            writeAll(file, quillbeck::fuzz::mutate(bytes, mutantSeed));
            inputs.push_back({kind, format, file, true});
        }
    }
    return inputs;
}

// Forks one harness with arguments harness, kind, file and optionally the time limit; the child's
// output goes to the slot's log files, truncated each time.
Running start(const Options& options, const Input& input, int slot) {
    Running running{input, -1, Clock::now(), options.work / "logs" / (std::to_string(slot) + ".out"),
                    options.work / "logs" / (std::to_string(slot) + ".err")};
    std::vector<std::string> args{options.harness, input.kind, input.file.string()};
    if (!options.timeLimitMs.empty()) args.push_back(options.timeLimitMs);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened in the child, so the parent holds no descriptors for them.
        const int out = open(running.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(running.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setpgid(0, 0);  // its import children are killed with it
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; record then sees exit code 127 as a fault.
        _exit(127);
    }
    running.pid = pid;
    return running;
}

// Files the verdict on one finished input; keeps the input when it failed.
// Copies the input into `directory` beside a log of how it ended; the copy's path.
fs::path keep(const fs::path& directory, const fs::path& input, const std::string& verdict, const std::string& out,
              const std::string& err) {
    // A kept file of the same name overwrites the earlier copy and its log.
    fs::create_directories(directory);
    const fs::path kept = directory / input.filename();
    fs::copy_file(input, kept, fs::copy_options::overwrite_existing);
    writeAll(kept.string() + ".log", verdict + "\n--- stdout\n" + out + "--- stderr\n" + err);
    return kept;
}

// The tests run in a fixed order and an input counts under the first that applies: a hang comes
// before a signal, since the timeout's SIGKILL would otherwise read as a crash, then the sanitizer
// marker, a nonzero exit, memory, and last the printed outcome.
void record(const Options& options, Running& run, int status, const rusage& usage, Tally& tally) {
    const double seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
    const std::string out = readAll(run.out);
    const std::string err = readAll(run.err);
    ++tally.inputs;
    // usage comes from wait4 for this one child.
    tally.peakKib = std::max(tally.peakKib, usage.ru_maxrss);
    tally.slowestSeconds = std::max(tally.slowestSeconds, seconds);
    std::string verdict;
    if (run.timedOut) {
        ++tally.hangs;
        verdict = "hang";
    } else if (WIFSIGNALED(status)) {
        ++tally.crashes;
        verdict = "crash: signal " + std::to_string(WTERMSIG(status));
    } else if (err.find("==" + std::to_string(run.pid) + "==") != std::string::npos ||
               err.find("runtime error:") != std::string::npos) {
        ++tally.sanitizer;
        verdict = "sanitizer report";
    } else if (WEXITSTATUS(status) != 0) {
        ++tally.faults;
        verdict = "fault: exit code " + std::to_string(WEXITSTATUS(status));
    } else if (usage.ru_maxrss >= options.memoryMib * 1024) {
        ++tally.memory;
        verdict = "memory: " + std::to_string(usage.ru_maxrss / 1024) + " MiB";
    } else if (out.rfind("loaded", 0) == 0 || out.rfind("Cannot load", 0) == 0) {
        long& outcome = out.rfind("loaded", 0) == 0 ? tally.loaded : tally.refused;
        ++outcome;
        if (err.find("Sanitizer") != std::string::npos) {
            ++tally.contained;
            keep(options.work / "contained", run.input.file, "contained", out, err);
        }
    } else {
        ++tally.faults;
        verdict = "fault: no outcome printed";
    }
    if (verdict.empty()) {
        // Passing mutants are deleted; files run as themselves are never removed.
        if (run.input.temporary) fs::remove(run.input.file);
        return;
    }
    const fs::path kept = keep(options.work / "failures", run.input.file, verdict, out, err);
    std::cout << "FAILED " << verdict << ": " << kept.string() << std::endl;
}

// A line every 100 inputs, so that a long campaign shows where it stands.
void reportProgress(const std::map<std::string, Tally>& tallies) {
    // Called after each recorded input, so the total reaches each multiple of 100 exactly once.
    long inputs = 0;
    long failed = 0;
    for (const auto& [format, t] : tallies) {
        inputs += t.inputs;
        failed += t.crashes + t.hangs + t.faults + t.sanitizer + t.memory;
    }
    if (inputs % 100 == 0) std::cout << inputs << " inputs done, " << failed << " failed" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: quillbeck_fuzz --harness <quillbeck_load_one> --work <dir> [--mutants N] [--seed S]"
                     " [--jobs J] [--timeout seconds] [--memory-mib M] [--time-limit-ms T]"
                     " model|image|import|decode:<file> ...\n";
        return 2;
    }
    // The logs directory must exist before start, whose child opens its files there.
    fs::create_directories(options.work / "logs");
    std::deque<Input> pending = makeInputs(options);
    std::map<std::string, Tally> tallies;
    std::vector<Running> running;
    std::vector<int> freeSlots;
    // Pushed in reverse so that slots are taken as 0, 1, 2 and so on.
    for (int slot = options.jobs - 1; slot >= 0; --slot) freeSlots.push_back(slot);
    std::map<pid_t, int> slotOf;
    const auto begin = Clock::now();

    // Each pass fills free slots, reaps at most one finished child, or else enforces timeouts and
    // sleeps 5 ms.
    while (!pending.empty() || !running.empty()) {
        while (!pending.empty() && !freeSlots.empty()) {
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            running.push_back(start(options, pending.front(), slot));
            slotOf[running.back().pid] = slot;
            pending.pop_front();
        }
        int status = 0;
        rusage usage{};
        // WNOHANG keeps the loop from blocking so timeouts are still checked; -1 reaps any child.
        const pid_t done = wait4(-1, &status, WNOHANG, &usage);
        if (done > 0) {
            const auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.pid == done; });
            // A pid not found in running is skipped.
            if (it != running.end()) {
                record(options, *it, status, usage, tallies[it->input.format]);
                reportProgress(tallies);
                freeSlots.push_back(slotOf[done]);
                running.erase(it);
            }
            // Goes straight back to refill the freed slot and reap more children without sleeping.
            continue;
        }
        for (Running& run : running) {
            // A timed-out run stays in running until wait4 reaps it; timedOut stops a second kill
            // and makes record call it a hang.
            if (!run.timedOut && Clock::now() - run.start > std::chrono::seconds(options.timeoutSeconds)) {
                run.timedOut = true;
                // The negative pid kills the process group the child made with setpgid, import
                // children included; the second kill reaches the child if it had not yet called
                // setpgid.
                kill(-run.pid, SIGKILL);
                kill(run.pid, SIGKILL);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bool failed = false;
    std::printf("%-6s %7s %7s %7s %7s %6s %7s %9s %7s %9s %9s %9s\n", "format", "inputs", "loaded", "refused",
                "crashes", "hangs", "faults", "sanitizer", "memory", "peak MiB", "slowest s", "contained");
    for (const auto& [format, t] : tallies) {
        // peakKib / 1024 prints whole MiB, truncated.
        std::printf("%-6s %7ld %7ld %7ld %7ld %6ld %7ld %9ld %7ld %9ld %9.1f %9ld\n", format.c_str(), t.inputs,
                    t.loaded, t.refused, t.crashes, t.hangs, t.faults, t.sanitizer, t.memory, t.peakKib / 1024,
                    t.slowestSeconds, t.contained);
        // Any failure count above zero in any format makes the exit code 1.
        failed = failed || t.crashes + t.hangs + t.faults + t.sanitizer + t.memory > 0;
    }
    std::printf("%.0f s in all\n", std::chrono::duration<double>(Clock::now() - begin).count());
    return failed ? 1 : 0;
}
