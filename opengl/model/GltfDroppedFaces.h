#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct aiScene;

namespace nuv::talmo::opengl::model {

// Counts the triangles that assimp's glTF 2 importer leaves out because one of their
// indices is past the end of the mesh's vertices. The importer drops them with one warning
// and no count ("Some faces had out-of-range indices"); the count is what the file's index
// accessor holds less what the mesh kept. Only the import helper uses it.
class GltfDroppedFaces {
public:
    struct Count {
        std::string mesh;
        std::uint64_t triangles = 0;
    };

    // Listens to assimp's warnings from now on; the logger is assimp's, one per process.
    static void listen();
    // Whether an importer dropped faces since the last forget().
    static bool happened();
    static void forget();
    // Per mesh of `scene` as the importer made it (one mesh per glTF primitive, in order),
    // the triangles of `path` that it dropped; none for a file that is not glTF 2.
    static std::vector<Count> count(const std::string& path, const aiScene& scene);

private:
    static void countInto(std::vector<Count>& counts, const std::string& path, const aiScene& scene);
};

}  // namespace nuv::talmo::opengl::model
