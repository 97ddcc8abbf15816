#pragma once

#include "opengl/model/LoadLimits.h"

#include <filesystem>
#include <memory>
#include <string>

struct aiScene;

namespace Assimp {
class Importer;
}

namespace nuv::talmo::opengl::model {

// Reads a model file with assimp in a child process, so that a file that makes an importer
// crash, loop or allocate without end costs an error instead of the program. The child
// imports and post-processes the file and sends the scene back in assimp's binary dump
// format; this process reads that dump, which assimp itself wrote, with the dump importer.
// The child is killed when it runs past the time limit or its memory grows past the limit.
//
// Internal to Model; not part of the library's interface.
class IsolatedImport {
public:
    IsolatedImport();
    ~IsolatedImport();
    IsolatedImport(const IsolatedImport&) = delete;
    IsolatedImport& operator=(const IsolatedImport&) = delete;

    // The post-processed scene, owned by this object, or null with error() saying why. Unless
    // `allFormats`, only the importers of the formats on by default may read the file.
    const aiScene* read(const std::filesystem::path& path, const LoadLimits& limits, bool allFormats);
    const std::string& error() const { return reason; }

private:
    // Reads the child's scene; the reason when it cannot.
    std::string takeOver(const char* data, const char* end);

    std::unique_ptr<Assimp::Importer> importer;
    std::string reason;
};

}  // namespace nuv::talmo::opengl::model
