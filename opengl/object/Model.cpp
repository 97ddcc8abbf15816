/*
 * Loads a model file into the Object's meshes and draws it. load serialises loads across the
 * process and clears the old contents before loading. It clears again if loading throws, so a
 * failed load leaves an empty model. loadScene checks the path, imports the file under `limits`
 * and reports dropped triangles. It then takes meshes, materials, placements, totals and the box
 * from SceneReader. render draws each placement with its mesh's material.
 */
#include "opengl/object/Model.h"

#include "opengl/gl/PolygonModeScope.h"
#include "opengl/GlContext.h"
#include "opengl/Messages.h"
#include "opengl/model/ImportService.h"
#include "opengl/model/SceneReader.h"

#include <assimp/scene.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <string>
#include <utility>

namespace nuv::talmo::opengl::object {

namespace {

// Process-wide, as it is a policy about which code may read untrusted files.
std::atomic<bool> allFormats{false};

// Every load failure is thrown as a runtime_error holding the text of line.report(), which names
// the path and the reason.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason) {
    MessageLine line;
    line << "Cannot load model \"" << path.string() << "\": " << reason;
    throw std::runtime_error(line.report());
}

}  // namespace

Model::Model() : Object("Model") {}

void Model::clear() {
    meshes.clear();
    meshMap.clear();
    materials.clear();
    instances.clear();
    source.clear();
    vertexTotal = 0;
    triangleTotal = 0;
    // The box goes back to a default Bounds along with the totals.
    box = Bounds{};
}

void Model::load(const std::filesystem::path& path) {
    // One load at a time in the process: they share the import helper, and the message
    // handler is never called from two threads at once.
    static std::mutex loading;
    const std::lock_guard<std::mutex> lock(loading);
    clear();
    try {
        loadScene(path);
    } catch (...) {
        clear();
        throw;
    }
}

void Model::loadScene(const std::filesystem::path& path) {
    GlContext::require("Model::load");
    // A FIFO would block the reader in open(), a device or a directory never make a model.
    std::error_code error;
    // The error_code overload keeps a status failure from throwing. A missing path passes this
    // test and is left for the import to report.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        fail(path, "not a regular file");
    }
    const model::ImportService::Result imported = model::ImportService::import(path, limits, allFormats.load());
    const aiScene* scene = imported.scene.get();
    // A null scene fails with the importer's reason, and `source` is set only after a scene
    // exists.
    if (scene == nullptr) fail(path, imported.reason);
    source = path;
    for (const model::ImportService::Dropped& dropped : imported.dropped) {
        MessageLine() << "Skipping " << dropped.triangles << " triangles of mesh \"" << dropped.mesh << "\" in \""
                      << path.string() << "\": an index is out of range";
    }

    model::SceneContents contents = model::SceneReader(*scene, path).read();
    meshes = std::move(contents.meshes);
    materials = std::move(contents.materials);
    for (const std::shared_ptr<Mesh>& mesh : meshes) {
        // meshMap keys by mesh name; when two meshes share a name, the later one wins.
        meshMap[mesh->getName()] = mesh;
        mesh->setShader(shader);
    }
    for (const model::SceneContents::Placement& placement : contents.placements) {
        // placement.mesh stays valid because `meshes` keeps SceneReader's order.
        instances.push_back({placement.mesh, placement.transform});
    }
    vertexTotal = contents.vertices;
    triangleTotal = contents.triangles;
    box = contents.box;
}

bool Model::setLoadLimits(const LoadLimits& newLimits) {
    // Zero or negative time and zero memory are rejected, and the previous limits are kept and
    // reported.
    if (newLimits.time.count() <= 0 || newLimits.memoryBytes == 0) {
        MessageLine() << "Model::setLoadLimits: the time and the memory must be more than 0 (kept "
                      << limits.time.count() << " ms, " << limits.memoryBytes << " bytes)";
        return false;
    }
    limits = newLimits;
    return true;
}

void Model::setAllFormats(bool all) {
    allFormats = all;
}

bool Model::getAllFormats() {
    return allFormats;
}

void Model::setShader(std::shared_ptr<shader::LitShader> shader) {
    this->shader = shader;
    for (const std::shared_ptr<Mesh>& mesh : meshes) mesh->setShader(shader);
}

void Model::render() {
    const glm::mat4 model = worldMatrix();
    const gl::PolygonModeScope polygonMode(wireframe, GL_LINE);
    for (const Instance& instance : instances) {
        if (shader) {
            // materials[i] colours meshes[i], so instance.mesh indexes both. Without a shader, no
            // material is applied.
            const Material& material = materials[instance.mesh];
            shader->setBaseColorFactor(material.baseColorFactor);
            // Id 0 is passed when the material has no texture.
            shader->setBaseColorTexture(material.baseColorTexture ? material.baseColorTexture->id() : 0);
        }
        // Each placement's transform is applied inside the Object's world matrix.
        meshes[instance.mesh]->render(model * instance.transform, 0);
    }
}

}  // namespace nuv::talmo::opengl::object
