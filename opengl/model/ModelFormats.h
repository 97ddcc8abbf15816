#pragma once

#include <filesystem>
#include <string>

namespace Assimp {
class Importer;
}

namespace nuv::talmo::opengl::model {

// Which of assimp's importers Model reads files with. By default only those whose readers
// have been through our mutation fuzzing: glTF 1 and 2 (.gltf, .glb), Wavefront OBJ, PLY,
// STL, FBX, 3DS and Collada (.dae). The rest of assimp's ~40 importers are off until
// Model::setAllFormats(true).
//
// Internal to Model; not part of the library's interface.
class ModelFormats {
public:
    // Why `path` is not read while only the default formats are on, decided by its
    // extension before anything opens the file; empty when it may be read.
    static std::string refusal(const std::filesystem::path& path);
    // Unregisters and deletes every importer of the default-off formats. Needed besides
    // refusal(): when the importers of a file's extension turn it down, assimp tries every
    // importer it has on the file's first bytes.
    static void keepDefaultImporters(Assimp::Importer& importer);
};

}  // namespace nuv::talmo::opengl::model
