/*
 * Detects and counts the triangles assimp's glTF importer drops for out-of-range indices. listen
 * attaches a warning stream to assimp's default logger; the stream sets a file-wide flag that
 * happened reads and forget clears, so a caller clears it before each import. count then reads the
 * file's own JSON and walks its primitives in order beside the scene's meshes, comparing each
 * triangle list's index count with the faces the importer kept.
 */
#include "opengl/model/GltfDroppedFaces.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iterator>

namespace nuv::talmo::opengl::model {

namespace {

// Shared by the stream and the static methods; nothing but forget clears it.
bool dropped = false;

class DroppedFacesWarning : public Assimp::LogStream {
public:
    void write(const char* message) override {
        // Any warning whose text contains this phrase sets the flag, from any importer.
        if (std::strstr(message, "out-of-range indices") != nullptr) dropped = true;
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON of a .gltf file, or the JSON chunk of a binary .glb one.
std::string gltfJson(const std::string& path) {
    std::string bytes = readFile(path);
    // A file without the binary magic is taken as JSON text as it is.
    if (bytes.compare(0, 4, "glTF") != 0) return bytes;
    constexpr std::size_t header = 12;
    std::uint32_t length = 0;
    // A .glb has a 12-byte header, then a 4-byte chunk length and the type "JSON"; anything else
    // gives an empty string, which the parse discards.
    if (bytes.size() < header + 8 || bytes.compare(header + 4, 4, "JSON") != 0) return {};
    std::memcpy(&length, bytes.data() + header, sizeof length);
    // The chunk must fit in what follows: a 100-byte file allows at most 80.
    if (length > bytes.size() - header - 8) return {};
    return bytes.substr(header + 8, length);
}

}  // namespace

void GltfDroppedFaces::listen() {
    Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
    Assimp::DefaultLogger::get()->attachStream(new DroppedFacesWarning, Assimp::Logger::Warn);
}

bool GltfDroppedFaces::happened() {
    return dropped;
}

void GltfDroppedFaces::forget() {
    dropped = false;
}

std::vector<GltfDroppedFaces::Count> GltfDroppedFaces::count(const std::string& path, const aiScene& scene) {
    std::vector<Count> counts;
    try {
        countInto(counts, path, scene);
    } catch (const nlohmann::json::exception&) {
        // A value of another type than glTF gives it: nothing more is counted.
    }
    return counts;
}

void GltfDroppedFaces::countInto(std::vector<Count>& counts, const std::string& path, const aiScene& scene) {
    // Parse errors give a discarded value, but value() below throws on a field of the wrong type,
    // which count catches.
    const nlohmann::json gltf = nlohmann::json::parse(gltfJson(path), nullptr, false);
    if (gltf.is_discarded() || !gltf.is_object()) return;
    const nlohmann::json& meshes = gltf.value("meshes", nlohmann::json::array());
    const nlohmann::json& accessors = gltf.value("accessors", nlohmann::json::array());
    if (!meshes.is_array() || !accessors.is_array()) return;
    unsigned meshIndex = 0;
    for (const nlohmann::json& mesh : meshes) {
        if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) continue;
        for (const nlohmann::json& primitive : mesh["primitives"]) {
            // The index advances for skipped primitives too, so it stays aligned with the scene's
            // meshes.
            if (meshIndex >= scene.mNumMeshes) return;
            const aiMesh& made = *scene.mMeshes[meshIndex++];
            // Only triangle lists (mode 4, the default) have a triangle per three indices.
            if (!primitive.is_object() || primitive.value("mode", 4) != 4) continue;
            const nlohmann::json& indices = primitive.value("indices", nlohmann::json());
            if (!indices.is_number_unsigned() || indices.get<std::size_t>() >= accessors.size()) continue;
            const nlohmann::json& accessor = accessors[indices.get<std::size_t>()];
            if (!accessor.is_object() || !accessor.value("count", nlohmann::json()).is_number_unsigned()) continue;
            // An accessor count of 301 gives 100 triangles; if the mesh kept 90, 10 are recorded.
            const std::uint64_t described = accessor["count"].get<std::uint64_t>() / 3;
            if (described > made.mNumFaces) counts.push_back({made.mName.C_Str(), described - made.mNumFaces});
        }
    }
}

}  // namespace nuv::talmo::opengl::model
