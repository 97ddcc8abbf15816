// talmo_opengl_import: the program that reads model files for Model, so that a file that
// makes an importer crash, loop or allocate without end costs the helper, not the program
// that loads it. The library starts it with posix_spawn (see ImportService) and keeps it for
// later loads; it runs none of the application's code and holds none of its locks.
//
// It ends with the library's process: the kernel kills it when the (lasting) thread that
// started it ends, and it leaves when its channel closes. It writes no core dump, ignores the
// terminal's interrupt and quit keys (they are for the application, which ends it by
// ending), and limits its own memory per request where the kernel can (RLIMIT_DATA).
// Before it reads any file it confines itself (Sandbox.h): it can then read files, answer on
// its channel, allocate and exit; no writes to the file system, no exec, no new processes, no
// network, no tracing.

#include "opengl/model/GltfDroppedFaces.h"
#include "opengl/model/ImportProtocol.h"
#include "opengl/model/ScenePack.h"
#include "opengl/model/ModelFormats.h"
#include "opengl/model/Sandbox.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

namespace protocol = nuv::talmo::opengl::model::protocol;
using nuv::talmo::opengl::model::GltfDroppedFaces;
using nuv::talmo::opengl::model::ScenePack;
using nuv::talmo::opengl::model::ModelFormats;

// Triangles only, with normals, shared vertices merged; the data structure is checked
// before it is packed. Not aiProcess_FindInvalidData: it drops a whole mesh for one
// non-finite position, where Model drops only the triangles that use it.
constexpr unsigned postProcessing = aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                    aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                    aiProcess_ValidateDataStructure;

// Generated normals are averaged only across faces that meet at a smaller angle, so a box
// keeps flat sides and hard edges while a curved surface still shades smoothly.
constexpr float creaseAngleDegrees = 80.0f;

// Set when an allocation was refused: the import then failed for want of memory.
bool allocationRefused = false;

[[noreturn]] void refuseAllocation() {
    allocationRefused = true;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

struct Request {
    bool allFormats = false;
    std::uint64_t memoryBytes = 0;
    std::string path;
};

struct Reply {
    char status = protocol::reasonFollows;
    std::string payload;
};

// Ends with the library's process, even when that process is killed; writes no core.
bool prepareProcess(pid_t library) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The library may have ended before the line above: the helper is then an orphan.
    if (getppid() != library) return false;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    // When memory runs short, the kernel should pick this process, not the library's.
    if (FILE* score = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", score);
        std::fclose(score);
    }
    return true;
}

// The kernel refuses the import's allocations past the request's limit. Not under
// AddressSanitizer, whose shadow memory alone is larger than any limit; the library then
// measures the helper's memory, as it does in any case.
void limitMemory(std::uint64_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit data{};
    getrlimit(RLIMIT_DATA, &data);
    unsigned long size = 0;
    unsigned long resident = 0;
    unsigned long shared = 0;
    unsigned long text = 0;
    unsigned long library = 0;
    unsigned long dataPages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return;
    const int read = std::fscanf(statm, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &library,
                                 &dataPages);
    std::fclose(statm);
    if (read != 6) return;
    const rlim_t now = static_cast<rlim_t>(dataPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    data.rlim_cur = std::min<rlim_t>(data.rlim_max, now + bytes);
    setrlimit(RLIMIT_DATA, &data);
#else
    (void)bytes;
#endif
}

void unlimitMemory() {
    rlimit data{};
    getrlimit(RLIMIT_DATA, &data);
    data.rlim_cur = data.rlim_max;
    setrlimit(RLIMIT_DATA, &data);
}

bool readRequest(Request& request) {
    std::uint32_t length = 0;
    if (!protocol::readAll(protocol::channel, &length, sizeof length)) return false;
    const std::size_t fixed = 1 + sizeof request.memoryBytes;
    if (length < fixed) return false;
    std::string bytes(length, '\0');
    if (!protocol::readAll(protocol::channel, bytes.data(), bytes.size())) return false;
    request.allFormats = bytes[0] != 0;
    std::memcpy(&request.memoryBytes, bytes.data() + 1, sizeof request.memoryBytes);
    request.path = bytes.substr(fixed);
    return true;
}

bool send(const Reply& reply) {
    char header[protocol::frameHeaderSize];
    header[0] = reply.status;
    const std::uint64_t length = reply.payload.size();
    std::memcpy(header + 1, &length, sizeof length);
    return protocol::writeAll(protocol::channel, header, sizeof header) &&
           protocol::writeAll(protocol::channel, reply.payload.data(), reply.payload.size());
}

// A file whose meshes are all lines and points would otherwise end in post-processing's
// "No meshes remaining", which does not say what is wrong with it.
bool onlyLinesOrPoints(const aiScene& scene) {
    if (scene.mNumMeshes == 0) return false;
    return std::none_of(scene.mMeshes, scene.mMeshes + scene.mNumMeshes, [](const aiMesh* mesh) {
        return (mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0;
    });
}

void appendCounts(const std::vector<GltfDroppedFaces::Count>& counts, std::string& out) {
    const std::uint32_t entries = static_cast<std::uint32_t>(counts.size());
    out.append(reinterpret_cast<const char*>(&entries), sizeof entries);
    for (const GltfDroppedFaces::Count& count : counts) {
        const std::uint32_t length = static_cast<std::uint32_t>(count.mesh.size());
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        out.append(count.mesh);
        out.append(reinterpret_cast<const char*>(&count.triangles), sizeof count.triangles);
    }
}

// Keeps an importer per set of formats between requests: making one registers every
// importer and post-processing step assimp has.
class Importers {
public:
    Assimp::Importer& forFormats(bool all) {
        std::unique_ptr<Assimp::Importer>& importer = all ? every : defaults;
        if (!importer) {
            importer = std::make_unique<Assimp::Importer>();
            if (!all) ModelFormats::keepDefaultImporters(*importer);
            importer->SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
            importer->SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, creaseAngleDegrees);
        }
        return *importer;
    }

    // Once the scene is on its way: freeing a large one takes milliseconds.
    void freeScenes() {
        for (const std::unique_ptr<Assimp::Importer>& importer : {std::cref(defaults), std::cref(every)}) {
            if (importer) importer->FreeScene();
        }
    }

private:
    std::unique_ptr<Assimp::Importer> defaults;
    std::unique_ptr<Assimp::Importer> every;
};

Reply import(Importers& importers, const Request& request) {
    Assimp::Importer& importer = importers.forFormats(request.allFormats);
    GltfDroppedFaces::forget();
    const aiScene* scene = importer.ReadFile(request.path, aiProcess_ValidateDataStructure);
    if (scene != nullptr && onlyLinesOrPoints(*scene)) {
        importer.FreeScene();
        return {protocol::reasonFollows, "no triangles (the file holds only lines or points)"};
    }
    // The counts come from the meshes as the importer made them, before post-processing
    // splits or merges any.
    std::vector<GltfDroppedFaces::Count> counts;
    if (scene != nullptr && GltfDroppedFaces::happened()) counts = GltfDroppedFaces::count(request.path, *scene);
    if (scene != nullptr) scene = importer.ApplyPostProcessing(postProcessing);
    if (scene == nullptr) return {protocol::reasonFollows, importer.GetErrorString()};
    Reply reply{protocol::sceneFollows, {}};
    appendCounts(counts, reply.payload);
    ScenePack::write(*scene, reply.payload);
    return reply;
}

// Answers requests until the channel closes, or the helper must end after a request.
int serve() {
    GltfDroppedFaces::listen();
    Importers importers;
    Request request;
    while (readRequest(request)) {
        if (!protocol::writeAll(protocol::channel, &protocol::accepted, 1)) return 0;
        allocationRefused = false;
        std::set_new_handler(refuseAllocation);
        limitMemory(request.memoryBytes);
        Reply reply;
        try {
            reply = import(importers, request);
        } catch (const std::bad_alloc&) {
            allocationRefused = true;
        } catch (const std::exception& error) {
            reply = {protocol::reasonFollows, error.what()};
        }
        std::set_new_handler(nullptr);
        if (allocationRefused) {
            // The heap may be left in pieces: a fresh helper serves the next request.
            send({protocol::memoryPassed, {}});
            return 0;
        }
        unlimitMemory();
        if (!send(reply)) return 0;
        importers.freeScenes();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != std::to_string(protocol::version)) {
        std::fprintf(stderr, "talmo_opengl_import: started by a library of another version (protocol %s, not %d)\n",
                     argc > 1 ? argv[1] : "none", protocol::version);
        return protocol::wrongVersion;
    }
    if (!prepareProcess(static_cast<pid_t>(std::atoll(argv[2])))) return 0;
    // Confined before the first file is read: an importer bug that takes the helper over can
    // read files and answer on its channel, nothing more. Standard error stays writable so a
    // sanitizer's report still reaches the log.
    if (!nuv::talmo::opengl::model::confineToReading({protocol::channel, STDERR_FILENO}).empty())
        return protocol::cannotConfine;
    // _exit: what runs at a normal exit may do what the confinement forbids (the leak
    // checker's exit scan starts a thread and traces the process).
    _exit(serve());
}
