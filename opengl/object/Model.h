#pragma once

#include "opengl/model/LoadLimits.h"
#include "opengl/Object.h"
#include "opengl/object/Bounds.h"
#include "opengl/object/Material.h"
#include "opengl/shader/LitShader.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace nuv::talmo::opengl::object {

// A model read from a file with assimp. Every mesh of the file becomes one Mesh of triangles
// in the Vertex layout: polygons are triangulated, missing normals generated, points and
// lines dropped; vertex colours are taken where the file has them (white otherwise), with
// the first uv set. Each mesh keeps its Material; the node hierarchy places the meshes, and
// a mesh that several nodes use is drawn once for each of them from the same buffers.
//
// Order of use: construct, load() once the GL context is current, setShader(), then set
// "matView" and "matProjection" on the shader and render() every frame.
//
// Formats: on by default are the ones whose importers have been mutation-fuzzed: glTF 1 and 2
// (.gltf, .glb), OBJ with MTL, PLY, STL, FBX, 3DS and Collada (.dae). The file's extension
// (in any case) chooses; a file of any other extension is refused before it is opened, and a
// file whose extension's importer turns it down is not handed to the other importers.
// setAllFormats(true) enables every format assimp reads, for files the program trusts.
//
// Reading: assimp reads the file in the import helper, a program of the library's own
// (talmo_opengl_import, installed in libexec/talmo_opengl/), so a file that makes an importer
// crash, loop or allocate without end fails the load instead of ending the program. The
// helper is started with posix_spawn on the first load and kept for later ones; it runs none
// of the program's code, ends with the program, and is started again after it crashed or
// passed a limit. It is stopped after LoadLimits::time or once it needs LoadLimits::memoryBytes
// more than it held before the load; setLoadLimits() changes both. Only the helper opens the
// file and what it references (buffers, MTL files); textures are decoded here, by Texture.
// It hands over the meshes, materials, embedded textures and nodes; animations, morph
// targets and bones are left out. TALMO_OPENGL_IMPORT_HELPER names another helper file.
//
// Errors:
// - load() writes `Cannot load model "<path>": <reason>` and throws std::runtime_error with
//   the same line when the file is missing, not a regular file (a FIFO, a device, a
//   directory), of a format that is off (`".lwo" files (LightWave/Modo Object Importer) are
//   off by default; Model::setAllFormats(true) enables every assimp format`), rejected by
//   assimp (its validation rejects indices out of range, except where an importer drops
//   their triangles itself, below), holds only lines or points
//   (`no triangles (the file holds only lines or points)`), or when reading it crashed the
//   importer or passed a limit; the model is then empty, and may be loaded again.
// - Parts that cannot be drawn are skipped with one line each and the rest is loaded:
//   `Skipping mesh "<mesh>" in "<path>": no triangles`,
//   `Skipping <n> triangles of mesh "<mesh>" in "<path>": a position is not finite`,
//   `Skipping <n> triangles of mesh "<mesh>" in "<path>": an index is out of range` (glTF 2,
//   whose importer drops such triangles),
//   `Skipping node "<node>" in "<path>": its transform is not finite`,
//   `Skipping node "<node>" in "<path>": it is reached twice`.
// - A texture that cannot be read writes the line of Texture (`Cannot load texture
//   "<name>": <reason>`, once per image); its meshes draw with their base colour factor.
//
// Ownership and threading: the model owns its meshes, textures and materials and shares the
// shader. Use it on the thread whose GL context is current, and destroy it while that
// context exists. Models on two threads, each with its own current context, may load at
// the same time: the loads run one after another, so their lines never interleave.
class Model : public Object {
public:
    // One draw of a mesh: its index in getMeshes() and its transform in the model.
    struct Instance {
        std::size_t mesh;
        glm::mat4 transform;
    };

    // Reading a file stops with an error when it takes longer or needs more memory than this
    // (memory the importer allocates and touches, beyond what the program already holds).
    using LoadLimits = model::LoadLimits;

    Model();

    // Replaces what the model held with the file's contents.
    void load(const std::filesystem::path& path);
    // Limits for later loads; refuses a zero or negative limit with a line and false.
    bool setLoadLimits(const LoadLimits& limits);
    const LoadLimits& getLoadLimits() const { return limits; }
    // Whether later loads, by every Model in the process, may use all of assimp's importers
    // (true) or only those of the formats on by default (false, the default).
    static void setAllFormats(bool all);
    static bool getAllFormats();
    // Empties the model.
    void clear();
    // Gives the shader to every mesh, now and after later loads.
    void setShader(std::shared_ptr<shader::LitShader> shader);
    // Draws every instance, setting its mesh's material on the shader first.
    void render() override;

    // Totals over the instances, as drawn.
    std::uint64_t vertexCount() const { return vertexTotal; }
    std::uint64_t triangleCount() const { return triangleTotal; }
    // The box around every drawn vertex in model space (before the model matrix).
    Bounds bounds() const { return box; }

    const std::filesystem::path& path() const { return source; }
    // The material of getMeshes()[mesh].
    const Material& material(std::size_t mesh) const { return materials.at(mesh); }
    const std::vector<Instance>& getInstances() const { return instances; }
    const std::shared_ptr<shader::LitShader>& getShader() const { return shader; }

private:
    void loadScene(const std::filesystem::path& path);

    std::filesystem::path source;
    std::vector<Material> materials;
    std::vector<Instance> instances;
    std::shared_ptr<shader::LitShader> shader;
    LoadLimits limits;
    std::uint64_t vertexTotal = 0;
    std::uint64_t triangleTotal = 0;
    Bounds box;
};

}  // namespace nuv::talmo::opengl::object
