#include "opengl/model/HelperProcess.h"

#include "opengl/model/ImportProtocol.h"

// Where this build puts the helper (written by CMake).
#include "HelperPlaces.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

extern char** environ;

namespace nuv::talmo::opengl::model {

namespace {

constexpr const char* helperName = "talmo_opengl_import";
constexpr const char* environmentVariable = "TALMO_OPENGL_IMPORT_HELPER";

// The shared library this code is in; empty when it is linked into the program.
std::string sharedLibraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sharedLibraryFile), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string file = info.dli_fname;
    return file.find(".so") != std::string::npos ? file : std::string();
}

std::string describeExit(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "the importer crashed (signal " + std::to_string(signal) + ", " + strsignal(signal) + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::wrongVersion) {
        return "the import helper belongs to another version of the library";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::cannotConfine) {
        return "the import helper cannot confine itself (this kernel offers no seccomp filter)";
    }
    return "the importer failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
}

// The spawned helper: its channel as descriptor 3, nothing read from the terminal and
// nothing written to standard output, every other descriptor closed; signals at their
// defaults and none blocked, whatever this thread had.
int spawn(const std::string& path, int helperEnd, pid_t& process) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, helperEnd, protocol::channel);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, protocol::channel + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string version = std::to_string(protocol::version);
    const std::string parent = std::to_string(getpid());
    char* const arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>(version.c_str()),
                               const_cast<char*>(parent.c_str()), nullptr};
    const int error = posix_spawn(&process, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// The kernel sends the helper its parent-death signal when the thread that started it ends,
// not only the process: a helper started by a worker thread would die with that thread, in
// the middle of another thread's load. So the helper is started by a thread of our own that
// lasts as long as the process, with every signal blocked, so that none of the program's
// signals is handled on it.
class LastingThread {
public:
    // Runs `job` on the thread and waits for it.
    void run(const std::function<void()>& job) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!started) start();
        pending = &job;
        changed.notify_all();
        changed.wait(lock, [&] { return pending == nullptr; });
    }

private:
    void start() {
        sigset_t all;
        sigfillset(&all);
        sigset_t previous;
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread(&LastingThread::serve, this).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        started = true;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return pending != nullptr; });
            (*pending)();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
    bool started = false;
};

// Never destroyed: the thread waits on it until the process ends.
LastingThread& spawningThread() {
    static LastingThread* thread = new LastingThread;
    return *thread;
}

}  // namespace

std::vector<std::string> HelperProcess::places() {
    if (const char* named = std::getenv(environmentVariable); named != nullptr && *named != '\0') return {named};
    std::vector<std::string> places;
    if (const std::string library = sharedLibraryFile(); !library.empty()) {
        const std::filesystem::path beside = std::filesystem::path(library).parent_path() /
                                             QUILLBECK_IMPORT_HELPER_FROM_LIBDIR / helperName;
        places.push_back(beside.lexically_normal().string());
    }
    places.push_back(QUILLBECK_IMPORT_HELPER_BUILT);
    places.push_back(QUILLBECK_IMPORT_HELPER_INSTALLED);
    return places;
}

HelperProcess::~HelperProcess() {
    stop();
}

bool HelperProcess::start(std::string& reason) {
    stop();
    path.clear();
    const std::vector<std::string> candidates = places();
    for (const std::string& place : candidates) {
        if (access(place.c_str(), X_OK) == 0) {
            path = place;
            break;
        }
    }
    if (path.empty()) {
        reason = "the import helper is not installed (looked for";
        for (const std::string& place : candidates) reason += (&place == &candidates.front() ? " " : ", ") + place;
        reason += std::string("; ") + environmentVariable + " may name it)";
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        reason = std::string("cannot start the import helper: ") + std::strerror(errno);
        return false;
    }
    // dup2 onto itself would keep close-on-exec set.
    if (ends[1] == protocol::channel) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, protocol::channel + 1);
        ::close(ends[1]);
        ends[1] = moved;
    }
    int error = errno;
    if (ends[1] >= 0) spawningThread().run([&] { error = spawn(path, ends[1], process); });
    if (ends[1] >= 0) ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        process = -1;
        reason = "cannot start the import helper " + path + ": " + std::strerror(error);
        return false;
    }
    socket = ends[0];
    return true;
}

void HelperProcess::stop() {
    if (process > 0) kill(process, SIGKILL);
    ended();
}

std::string HelperProcess::ended() {
    int status = 0;
    pid_t waited = process > 0 ? waitpid(process, &status, 0) : 0;
    while (waited < 0 && errno == EINTR) waited = waitpid(process, &status, 0);
    close();
    // An application's SIGCHLD handler may have reaped the helper already.
    return waited > 0 ? describeExit(status) : "the importer ended without a result";
}

void HelperProcess::close() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    process = -1;
}

std::size_t HelperProcess::anonymousBytes() const {
    const std::string statm = "/proc/" + std::to_string(process) + "/statm";
    FILE* file = std::fopen(statm.c_str(), "re");
    if (file == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    unsigned long shared = 0;
    const int read = std::fscanf(file, "%lu %lu %lu", &size, &resident, &shared);
    std::fclose(file);
    if (read != 3 || shared > resident) return 0;
    return static_cast<std::size_t>(resident - shared) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace nuv::talmo::opengl::model
