// The import helper as an application meets it: started once and kept, never running the
// application's code, restarted after it dies, gone when the application is, and unmoved by
// the application's other threads.

#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using nuv::talmo::opengl::object::Model;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

using ImportHelperTest = quillbeck::test::ModelTest;
using namespace std::chrono_literals;

const std::filesystem::path client = std::filesystem::path(QUILLBECK_BINARY_DIR) / "tests/helper/quillbeck_import_client";

// Holds the reading end at its start for 1.5 s and more: a load that the tests stop.
std::filesystem::path slowModel() {
    return std::filesystem::path(QUILLBECK_SOURCE_DIR) / "tests/fuzz/reproducers/ply-truncated-hang.ply";
}

// Helpers that `parent` started and that still run (not yet zombies).
std::vector<pid_t> helpersOf(pid_t parent) {
    std::vector<pid_t> helpers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...; the command name is cut to 15 characters.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(talmo_opengl_im)") == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && state != 'Z') helpers.push_back(static_cast<pid_t>(std::stol(entry.path().filename())));
    }
    return helpers;
}

bool running(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line[close + 2] != 'Z';
}

template <typename Condition>
bool within(std::chrono::milliseconds time, Condition&& condition) {
    for (const auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A program started in its own process group, as a shell starts a job, with its stdout and
// stderr in files.
class Program {
public:
    explicit Program(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawn(&process, argv[0], &actions, &attributes, argv.data(), environ) != 0) process = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (process > 0) {
            kill(process, SIGKILL);
            finish();
        }
        std::filesystem::remove(out);
        std::filesystem::remove(err);
    }

    pid_t id() const { return process; }
    std::string output() const { return read(out); }
    std::string errors() const { return read(err); }
    // The exit status, once the program has ended.
    int finish() {
        int status = -1;
        if (process > 0) waitpid(process, &status, 0);
        process = -1;
        return status;
    }

private:
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::string stem = (std::filesystem::temp_directory_path() / "quillbeck_client_").string() +
                             std::to_string(getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    pid_t process = -1;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// Ctrl-C reaches every process of the job: the application's handler runs once, in the
// application; its exit function and its buffered line once; the helper goes on with the
// load until the limit, and ends with the application.
TEST(ImportHelperProcessTest, ApplicationHandlersExitFunctionsAndBuffersStayInTheApplication) {
    const std::string box = sampleModel("OBJ/box.obj").string();
    Program program({client.string(), "handlers", box, slowModel().string()});
    ASSERT_GT(program.id(), 0);
    ASSERT_TRUE(within(20s, [&] { return program.errors().find("loading") != std::string::npos; }));
    ASSERT_TRUE(within(5s, [&] { return !helpersOf(program.id()).empty(); }));
    const std::vector<pid_t> helpers = helpersOf(program.id());
    std::this_thread::sleep_for(300ms);
    kill(-program.id(), SIGINT);
    const pid_t id = program.id();
    const int status = program.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string output = program.output();
    const std::string pid = "pid=" + std::to_string(id) + "\n";
    EXPECT_EQ(count(output, "pid="), 3u) << output;
    EXPECT_EQ(count(output, "buffered " + pid), 1u) << output;
    EXPECT_EQ(count(output, "handler " + pid), 1u) << output;
    EXPECT_EQ(count(output, "atexit " + pid), 1u) << output;
    EXPECT_NE(output.find("loaded 12 triangles\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\": reading the file took longer than 4 s (Model::setLoadLimits raises the limits)\n"),
              std::string::npos)
        << output;
    for (const pid_t helper : helpers) EXPECT_TRUE(within(5s, [&] { return !running(helper); })) << helper;
}

// Killed mid-load, the application leaves no helper behind, even one deep in an import.
TEST(ImportHelperProcessTest, KillingTheApplicationMidLoadEndsTheHelper) {
    Program program({client.string(), "wait", slowModel().string()});
    ASSERT_GT(program.id(), 0);
    ASSERT_TRUE(within(20s, [&] { return program.errors().find("loading") != std::string::npos; }));
    ASSERT_TRUE(within(5s, [&] { return !helpersOf(program.id()).empty(); }));
    const std::vector<pid_t> helpers = helpersOf(program.id());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(running(helpers.front()));
    kill(program.id(), SIGKILL);
    program.finish();
    EXPECT_TRUE(within(5s, [&] { return !running(helpers.front()); })) << helpers.front();
}

// Threads that hold the allocator's, the streams' and the locale's locks all the time
// delay no load and fail none. The figure for 1,000 loads is had by running the client by
// hand with more loads.
TEST(ImportHelperProcessTest, BusyThreadsNeitherLoseNorDelayLoads) {
    const std::string box = sampleModel("OBJ/box.obj").string();
    const std::string textured = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").string();
    Program program({client.string(), "busy", "60", "10000", box, textured});
    ASSERT_GT(program.id(), 0);
    const int status = program.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string errors = program.errors();
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(errors, summary, std::regex("loads=60 failed=(\\d+) slowest_ms=(\\d+)"))) << errors;
    EXPECT_EQ(summary[1], "0") << errors;
    EXPECT_LT(std::stol(summary[2]), 10000) << errors;
}

void killHelpers() {
    for (const pid_t helper : helpersOf(getpid())) {
        kill(helper, SIGKILL);
        within(5s, [&] { return !running(helper); });
    }
}

// The helper killed in the middle of a load: that load fails with a clean line, the next one
// starts another helper and loads.
TEST_F(ImportHelperTest, HelperKilledMidLoadFailsThatLoadOnly) {
    const std::filesystem::path box = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    Model model;
    model.load(box);
    std::thread killer([] {
        std::this_thread::sleep_for(300ms);
        killHelpers();
    });
    StderrCapture capture;
    const std::string thrown = thrownMessage([&] { model.load(slowModel()); });
    killer.join();
    EXPECT_EQ(thrown, "Cannot load model \"" + slowModel().string() + "\": the importer crashed (signal 9, Killed)");
    EXPECT_EQ(capture.text(), thrown + "\n");
    EXPECT_TRUE(model.getMeshes().empty());
    model.load(box);
    EXPECT_EQ(model.triangleCount(), 12u);
    expectNoGlError();
}

// The helper reads files confined (what it may not do is tested in tests/sandbox): its
// system call filter is on and it can gain no privileges.
TEST_F(ImportHelperTest, HelperReadsFilesConfined) {
    Model model;
    model.load(sampleModel("OBJ/box.obj"));
    EXPECT_EQ(model.triangleCount(), 12u);
    const std::vector<pid_t> helpers = helpersOf(getpid());
    ASSERT_FALSE(helpers.empty());
    for (const pid_t helper : helpers) {
        std::ifstream file("/proc/" + std::to_string(helper) + "/status");
        const std::string status((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
        EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << status;
    }
}

// The helper is looked for where TALMO_OPENGL_IMPORT_HELPER says, when that is set.
TEST_F(ImportHelperTest, MissingHelperIsNamedInTheError) {
    const std::filesystem::path box = sampleModel("OBJ/box.obj");
    killHelpers();
    setenv("TALMO_OPENGL_IMPORT_HELPER", "/nonexistent/talmo_opengl_import", 1);
    Model model;
    StderrCapture capture;
    const std::string thrown = thrownMessage([&] { model.load(box); });
    unsetenv("TALMO_OPENGL_IMPORT_HELPER");
    EXPECT_EQ(thrown, "Cannot load model \"" + box.string() +
                          "\": the import helper is not installed (looked for /nonexistent/talmo_opengl_import; "
                          "TALMO_OPENGL_IMPORT_HELPER may name it)");
    model.load(box);
    EXPECT_EQ(model.triangleCount(), 12u);
}

// Two threads, each with a context and a Model of its own, load at the same time. The one
// that starts the helper ends first or last: the other's loads go on, and so do later ones.
TEST_F(ImportHelperTest, TwoThreadsWithTwoModelsLoadSideBySide) {
    const std::filesystem::path files[] = {sampleModel("OBJ/box.obj"),
                                           sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb")};
    killHelpers();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* contexts[2] = {glfwCreateWindow(32, 32, "first", nullptr, nullptr),
                               glfwCreateWindow(32, 32, "second", nullptr, nullptr)};
    ASSERT_NE(contexts[0], nullptr);
    ASSERT_NE(contexts[1], nullptr);
    std::vector<std::string> failures[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            glfwMakeContextCurrent(contexts[t]);
            {
                Model model;
                for (int i = 0; i < 10; ++i) {
                    const std::string error = thrownMessage([&] { model.load(files[(i + t) % 2]); });
                    if (!error.empty() || model.triangleCount() != 12u) failures[t].push_back(error);
                }
            }
            glfwMakeContextCurrent(nullptr);
        });
    }
    for (std::thread& thread : threads) thread.join();
    glfwDestroyWindow(contexts[0]);
    glfwDestroyWindow(contexts[1]);
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
    Model model;
    model.load(files[0]);
    EXPECT_EQ(model.triangleCount(), 12u);
    expectNoGlError();
}

// The kernel ends the helper when the thread that started it ends: a helper started by a
// thread that ends in the middle of another thread's load must not take that load with it.
TEST_F(ImportHelperTest, HelperOutlivesTheThreadThatStartedIt) {
    const std::filesystem::path box = sampleModel("OBJ/box.obj");
    killHelpers();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* contexts[2] = {glfwCreateWindow(32, 32, "starter", nullptr, nullptr),
                               glfwCreateWindow(32, 32, "loader", nullptr, nullptr)};
    ASSERT_NE(contexts[0], nullptr);
    ASSERT_NE(contexts[1], nullptr);
    std::atomic<int> stage{0};
    std::string slowLoad;
    std::string nextLoad;
    std::thread starter([&] {
        glfwMakeContextCurrent(contexts[0]);
        {
            Model model;
            model.load(box);
        }
        glfwMakeContextCurrent(nullptr);
        stage = 1;
        while (stage != 2) std::this_thread::sleep_for(1ms);
        // Ends while the other thread's load runs.
        std::this_thread::sleep_for(300ms);
    });
    std::thread loader([&] {
        glfwMakeContextCurrent(contexts[1]);
        {
            Model model;
            while (stage != 1) std::this_thread::sleep_for(1ms);
            model.setLoadLimits({1500ms, std::size_t{256} << 20});
            stage = 2;
            slowLoad = thrownMessage([&] { model.load(slowModel()); });
            nextLoad = thrownMessage([&] { model.load(box); });
        }
        glfwMakeContextCurrent(nullptr);
    });
    starter.join();
    loader.join();
    glfwDestroyWindow(contexts[0]);
    glfwDestroyWindow(contexts[1]);
    EXPECT_EQ(slowLoad, "Cannot load model \"" + slowModel().string() +
                            "\": reading the file took longer than 1500 ms (Model::setLoadLimits raises the limits)");
    EXPECT_EQ(nextLoad, "");
    expectNoGlError();
}

}  // namespace
