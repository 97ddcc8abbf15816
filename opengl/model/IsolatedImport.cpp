#include "opengl/model/IsolatedImport.h"

#include "opengl/model/ModelFormats.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace nuv::talmo::opengl::model {

namespace {

// Triangles only, with normals, shared vertices merged; the data structure is checked
// before we read it. Not aiProcess_FindInvalidData: it drops a whole mesh for one
// non-finite position, without a word; Model skips only the triangles that use it.
constexpr unsigned postProcessing = aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                    aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                    aiProcess_ValidateDataStructure;

// Generated normals are averaged only across faces that meet at a smaller angle, so a box
// keeps flat sides and hard edges while a curved surface still shades smoothly.
constexpr float creaseAngleDegrees = 80.0f;

// What the child writes: one status byte, the payload's length (8 bytes, host order), then
// the payload: the reason for failing, or the scene as the dump's length (8 bytes), the dump
// and the mesh names.
constexpr char sceneFollows = 'S';
constexpr char reasonFollows = 'E';
constexpr std::size_t headerSize = 1 + sizeof(std::uint64_t);

// How often the parent looks at the child's memory while waiting for it.
constexpr int pollMilliseconds = 10;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct Piece {
    const void* data;
    std::size_t size;
};

[[noreturn]] void sendAndExit(int fd, char status, std::initializer_list<Piece> pieces) {
    std::uint64_t length = 0;
    for (const Piece& piece : pieces) length += piece.size;
    char header[headerSize];
    header[0] = status;
    std::memcpy(header + 1, &length, sizeof length);
    bool sent = writeAll(fd, header, sizeof header);
    for (const Piece& piece : pieces) sent = sent && writeAll(fd, static_cast<const char*>(piece.data), piece.size);
    // _exit: the child shares the parent's display connection and must run no exit handlers.
    _exit(sent ? 0 : 1);
}

[[noreturn]] void sendReasonAndExit(int fd, const std::string& reason) {
    sendAndExit(fd, reasonFollows, {{reason.data(), reason.size()}});
}

// A file whose meshes are all lines and points would otherwise end in post-processing's
// "No meshes remaining", which does not say what is wrong with it.
bool onlyLinesOrPoints(const aiScene& scene) {
    if (scene.mNumMeshes == 0) return false;
    return std::none_of(scene.mMeshes, scene.mMeshes + scene.mNumMeshes, [](const aiMesh* mesh) {
        return (mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0;
    });
}

// The dump leaves mesh names out; they follow it, each as its length and its bytes.
std::string meshNames(const aiScene& scene) {
    std::string names;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        const std::uint32_t length = scene.mMeshes[i]->mName.length;
        names.append(reinterpret_cast<const char*>(&length), sizeof length);
        names.append(scene.mMeshes[i]->mName.C_Str(), length);
    }
    return names;
}

// Gives the meshes the names meshNames() wrote; false when they do not fit the scene.
bool restoreMeshNames(const aiScene& scene, const char*& data, const char* end) {
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        std::uint32_t length = 0;
        if (end - data < static_cast<std::ptrdiff_t>(sizeof length)) return false;
        std::memcpy(&length, data, sizeof length);
        data += sizeof length;
        if (length >= MAXLEN || end - data < static_cast<std::ptrdiff_t>(length)) return false;
        scene.mMeshes[i]->mName.Set(std::string(data, length));
        data += length;
    }
    return true;
}

[[noreturn]] void importInChild(const std::string& path, bool allFormats, int fd) {
    // A fault ends the child plainly, and its status says which: the application's crash
    // handlers (and a sanitizer's) are for the application, not for this copy of it.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(fault, SIG_DFL);
    // When memory runs short, the kernel should pick this process, not its parent.
    if (FILE* score = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", score);
        std::fclose(score);
    }
    Assimp::Importer importer;
    if (!allFormats) ModelFormats::keepDefaultImporters(importer);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, creaseAngleDegrees);
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene != nullptr && onlyLinesOrPoints(*scene)) {
        sendReasonAndExit(fd, "no triangles (the file holds only lines or points)");
    }
    if (scene != nullptr) scene = importer.ApplyPostProcessing(postProcessing);
    if (scene == nullptr) sendReasonAndExit(fd, importer.GetErrorString());

    Assimp::Exporter exporter;
    const aiExportDataBlob* dump = exporter.ExportToBlob(scene, "assbin");
    if (dump == nullptr) sendReasonAndExit(fd, std::string("cannot pass the scene on: ") + exporter.GetErrorString());
    const std::uint64_t dumpSize = dump->size;
    const std::string names = meshNames(*scene);
    sendAndExit(fd, sceneFollows, {{&dumpSize, sizeof dumpSize}, {dump->data, dump->size}, {names.data(), names.size()}});
}

// Resident pages that belong to no file: what the process has allocated and touched.
std::size_t anonymousBytes(pid_t process) {
    const std::string statm = "/proc/" + std::to_string(process) + "/statm";
    FILE* file = std::fopen(statm.c_str(), "r");
    if (file == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    unsigned long shared = 0;
    const int read = std::fscanf(file, "%lu %lu %lu", &size, &resident, &shared);
    std::fclose(file);
    if (read != 3 || shared > resident) return 0;
    return static_cast<std::size_t>(resident - shared) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string describe(const LoadLimits& limits) {
    const long long milliseconds = limits.time.count();
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                    : std::to_string(milliseconds) + " ms";
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// Everything the child writes until it closes the pipe. Stops early, with `limitPassed`
// set, when the child runs out of time or memory.
std::string readFromChild(int fd, pid_t child, const LoadLimits& limits, std::string& limitPassed) {
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    const std::size_t startBytes = anonymousBytes(child);
    std::string received;
    char buffer[1 << 16];
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            limitPassed = "reading the file took longer than " + describe(limits);
            break;
        }
        const std::size_t used = anonymousBytes(child);
        if ((used > startBytes && used - startBytes > limits.memoryBytes) || received.size() > limits.memoryBytes) {
            limitPassed = "reading the file needed more than " + mebibytes(limits.memoryBytes);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left + 1, pollMilliseconds)));
        if (ready <= 0) continue;  // time to look at the limits again, or EINTR
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;  // the child closed its end
        }
    }
    return received;
}

// -1 when the status cannot be had (an application's SIGCHLD handler may reap children).
int waitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

std::string describeExit(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "the importer crashed (signal " + std::to_string(signal) + ", " + strsignal(signal) + ")";
    }
    return "the importer failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

IsolatedImport::IsolatedImport() = default;

std::string IsolatedImport::takeOver(const char* data, const char* end) {
    std::uint64_t dumpSize = 0;
    if (end - data < static_cast<std::ptrdiff_t>(sizeof dumpSize)) return "the importer's result is cut short";
    std::memcpy(&dumpSize, data, sizeof dumpSize);
    data += sizeof dumpSize;
    if (static_cast<std::uint64_t>(end - data) < dumpSize) return "the importer's result is cut short";
    importer = std::make_unique<Assimp::Importer>();
    const aiScene* scene = importer->ReadFileFromMemory(data, dumpSize, aiProcess_ValidateDataStructure, "assbin");
    if (scene == nullptr) return std::string("cannot take the scene over: ") + importer->GetErrorString();
    data += dumpSize;
    if (!restoreMeshNames(*scene, data, end)) return "the importer's mesh names do not fit its scene";
    return {};
}
IsolatedImport::~IsolatedImport() = default;

const aiScene* IsolatedImport::read(const std::filesystem::path& path, const LoadLimits& limits,
                                    bool allFormats) {
    importer.reset();
    reason = allFormats ? std::string() : ModelFormats::refusal(path);
    if (!reason.empty()) return nullptr;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        reason = std::string("cannot start the importer: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string file = path.string();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        importInChild(file, allFormats, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        reason = std::string("cannot start the importer: ") + std::strerror(errno);
        close(pipeEnds[0]);
        return nullptr;
    }

    std::string limitPassed;
    const std::string received = readFromChild(pipeEnds[0], child, limits, limitPassed);
    close(pipeEnds[0]);
    if (!limitPassed.empty()) kill(child, SIGKILL);
    const int status = waitForExit(child);

    std::uint64_t length = 0;
    if (received.size() >= headerSize) std::memcpy(&length, received.data() + 1, sizeof length);
    const bool complete = received.size() >= headerSize && received.size() - headerSize == length;
    if (!limitPassed.empty()) {
        reason = limitPassed + " (Model::setLoadLimits raises the limits)";
    } else if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        reason = describeExit(status);
    } else if (!complete) {
        reason = "the importer ended without a result";
    } else if (received[0] == reasonFollows) {
        reason = received.substr(headerSize);
    } else {
        reason = takeOver(received.data() + headerSize, received.data() + received.size());
        if (reason.empty()) return importer->GetScene();
    }
    return nullptr;
}

}  // namespace nuv::talmo::opengl::model
