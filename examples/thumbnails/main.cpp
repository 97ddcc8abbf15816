// thumbnails [-j N] [--size WxH] OUTDIR FILE...: draws each model file to OUTDIR/<file name>.png
// (for example OUTDIR/spider.obj.png), with no display, at WxH pixels (256x256 unless given).
//
// Each file is drawn by its own model-viewer --output process, the model-viewer beside this
// program, with up to N of them at a time (the number of cores unless given): a file that
// takes its process down costs only its own picture. Processes are started with posix_spawn;
// this program starts no threads.
//
// Only a file's name is used for its picture, never its directory, so pictures land in
// OUTDIR and nowhere else. Two inputs with the same name would write the same picture: the
// first is drawn and each later one is refused, as is a path that names no file ("dir/",
// "..").
//
// On a terminal a progress line shows the last file finished ("[37/112] spider.obj"). At the
// end it writes how many files were drawn, then each refused file with the reason, one line
// each. Exit code: 0 when every file was drawn, 1 when any was refused or OUTDIR cannot be
// made, 2 for wrong arguments.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const usage = "Usage: thumbnails [-j N] [--size WxH] OUTDIR FILE...";
constexpr int mostWorkers = 1024;
constexpr off_t reasonBytes = 4096;  // of a worker's standard error read for its reason

struct Options {
    int workers = 0;
    std::string size = "256x256";
    fs::path directory;
    std::vector<fs::path> files;
};

// A whole number from 1 to `most`, or nothing.
std::optional<int> parseCount(std::string_view text, int most) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end || value < 1 || value > most) return std::nullopt;
    return value;
}

// "WxH" with two positive numbers; the size itself is checked by model-viewer.
bool isSize(std::string_view text) {
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && parseCount(text.substr(0, x), 1 << 20) &&
           parseCount(text.substr(x + 1), 1 << 20);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    options.workers = static_cast<int>(std::clamp(cores, 1L, long(mostWorkers)));
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "-j" && i + 1 < argc) {
            const std::optional<int> workers = parseCount(argv[++i], mostWorkers);
            if (!workers) return std::nullopt;
            options.workers = *workers;
        } else if (argument == "--size" && i + 1 < argc) {
            if (!isSize(argv[++i])) return std::nullopt;
            options.size = argv[i];
        } else if (argument.size() > 1 && argument.front() == '-') {
            return std::nullopt;
        } else {
            break;
        }
    }
    if (argc - i < 2) return std::nullopt;
    options.directory = argv[i];
    options.files.assign(argv + i + 1, argv + argc);
    return options;
}

struct Job {
    fs::path file;
    std::string name;            // the file's name, and of its picture before ".png"
    std::optional<std::string> refusal;  // why it was not drawn; none once drawn
};

struct Worker {
    std::size_t job = 0;
    int errors = -1;  // the process's standard error, a memory file
};

// The last non-empty line of the memory file `fd`, from its last few kilobytes.
std::string lastLine(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size == 0) return {};
    const off_t start = std::max<off_t>(0, info.st_size - reasonBytes);
    std::string text(static_cast<std::size_t>(info.st_size - start), '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), start);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Why a worker that ended with `status` drew nothing, or nothing when it drew its picture.
std::optional<std::string> outcome(int status, int errors) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    const std::string line = lastLine(errors);
    if (WIFSIGNALED(status)) {
        return "model-viewer was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")" + (line.empty() ? "" : " after: " + line);
    }
    if (!line.empty()) return line;
    return "model-viewer exited with " + std::to_string(WEXITSTATUS(status)) + " and no reason";
}

class Runner {
public:
    Runner(const Options& options, fs::path program, std::vector<Job>& jobs)
        : options(options), program(std::move(program)), jobs(jobs), progress(isatty(STDOUT_FILENO) == 1) {}

    // Draws every job not yet refused, up to options.workers at a time.
    void run() {
        std::size_t next = 0;
        while (true) {
            while (workers.size() < std::size_t(options.workers) && next < jobs.size()) {
                if (!jobs[next].refusal) start(next);
                if (jobs[next].refusal) finish(next);
                ++next;
            }
            if (workers.empty()) break;
            waitForOne();
        }
        if (progress) std::cout << "\r\033[K" << std::flush;
    }

private:
    void start(std::size_t index) {
        Job& job = jobs[index];
        const int errors = memfd_create("thumbnail-errors", MFD_CLOEXEC);
        if (errors < 0) {
            job.refusal = std::string("Cannot make a file for model-viewer's errors: ") + std::strerror(errno);
            return;
        }
        const std::string output = (options.directory / (job.name + ".png")).string();
        const std::string file = job.file.string();
        const std::string program = this->program.string();
        std::vector<char*> arguments{const_cast<char*>(program.c_str()), const_cast<char*>("--output"),
                                     const_cast<char*>(output.c_str()), const_cast<char*>("--size"),
                                     const_cast<char*>(options.size.c_str()), const_cast<char*>("--"),
                                     const_cast<char*>(file.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
        pid_t pid = 0;
        const int failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failure != 0) {
            close(errors);
            job.refusal = "Cannot start " + program + ": " + std::strerror(failure);
            return;
        }
        workers[pid] = Worker{index, errors};
    }

    void waitForOne() {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
        }
        if (pid < 0) {  // no child left to wait for: none of those running can report
            const std::string reason = std::string("Cannot wait for model-viewer: ") + std::strerror(errno);
            for (const auto& [ignored, worker] : workers) {
                jobs[worker.job].refusal = reason;
                close(worker.errors);
                finish(worker.job);
            }
            workers.clear();
            return;
        }
        const auto worker = workers.find(pid);
        if (worker == workers.end()) return;
        jobs[worker->second.job].refusal = outcome(status, worker->second.errors);
        close(worker->second.errors);
        const std::size_t index = worker->second.job;
        workers.erase(worker);
        finish(index);
    }

    void finish(std::size_t index) {
        ++finished;
        if (progress) {
            std::cout << "\r\033[K[" << finished << "/" << jobs.size() << "] " << jobs[index].name << std::flush;
        }
    }

    const Options& options;
    const fs::path program;
    std::vector<Job>& jobs;
    const bool progress;
    std::map<pid_t, Worker> workers;
    std::size_t finished = 0;
};

// The jobs of `files`, each later file of a name already taken and each path that names no
// file refused.
std::vector<Job> plan(const std::vector<fs::path>& files) {
    std::vector<Job> jobs;
    std::map<std::string, fs::path> taken;  // name -> the file drawn under it
    for (const fs::path& file : files) {
        Job job{file, file.filename().string(), std::nullopt};
        if (job.name.empty() || job.name == "." || job.name == "..") {
            job.refusal = "not a file's path: it ends in a directory";
        } else if (const auto [first, added] = taken.emplace(job.name, file); !added) {
            job.refusal = "same file name as " + first->second.string() + ", drawn to " + job.name + ".png";
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// model-viewer in this program's directory.
std::optional<fs::path> findModelViewer() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "Cannot find this program's directory: " << error.message() << std::endl;
        return std::nullopt;
    }
    fs::path viewer = self.parent_path() / "model-viewer";
    if (access(viewer.c_str(), X_OK) != 0) {
        std::cerr << "Cannot run " << viewer.string() << ": " << std::strerror(errno) << std::endl;
        return std::nullopt;
    }
    return viewer;
}

bool makeDirectory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (!error && fs::is_directory(directory, error)) return true;
    std::cerr << "Cannot make directory " << directory.string() << ": "
              << (error ? error.message() : "a file of that name is in the way") << std::endl;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << usage << std::endl;
        return 2;
    }
    const std::optional<fs::path> viewer = findModelViewer();
    if (!viewer || !makeDirectory(options->directory)) return EXIT_FAILURE;

    std::vector<Job> jobs = plan(options->files);
    Runner(*options, *viewer, jobs).run();

    const auto refused = std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.refusal.has_value(); });
    std::cout << "Rendered " << jobs.size() - std::size_t(refused) << " of " << jobs.size() << " files into "
              << options->directory.string() << std::endl;
    if (refused > 0) std::cout << "Refused " << refused << ":" << std::endl;
    for (const Job& job : jobs) {
        if (job.refusal) std::cout << "  " << job.file.string() << ": " << *job.refusal << std::endl;
    }
    return refused == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
