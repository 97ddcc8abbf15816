#pragma once

#include "opengl/Bounds.h"
#include "opengl/Material.h"
#include "opengl/Mesh.h"
#include "opengl/Texture.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiScene;
struct aiString;

namespace nuv::talmo::opengl::model {

// One mesh of the file, converted, with the points that bound it.
struct ConvertedMesh {
    std::shared_ptr<Mesh> mesh;
    std::vector<glm::vec3> drawnPoints;  // finite positions that some kept triangle uses
    std::uint64_t triangles = 0;
};

// What a reader makes of a file: every drawn mesh once, with its material, each place it is
// drawn, and the totals over those draws.
struct SceneContents {
    // One draw: an index into `meshes` and its transform in the model.
    struct Placement {
        std::size_t mesh;
        glm::mat4 transform;
    };

    std::vector<std::shared_ptr<Mesh>> meshes;  // in the order of their first draw
    std::vector<Material> materials;            // materials[i] colours meshes[i]
    std::vector<Placement> placements;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    Bounds box;  // around every drawn vertex in model space; empty when nothing is drawn
};

// The one place that reads an assimp scene: it turns the scene's meshes into Mesh buffers of
// triangles, its materials into Material (reading each texture once), and walks its nodes to
// place them. Parts that cannot be drawn are skipped with one line each, naming `path`.
// A reader for a format assimp lacks would sit beside this one and make SceneContents too.
//
// Internal to Model; not part of the library's interface. Needs the GL context current.
class SceneReader {
public:
    SceneReader(const aiScene& scene, const std::filesystem::path& path) : scene(scene), path(path) {}

    // Walks the node hierarchy depth first, children in order, converting each mesh on its
    // first use.
    SceneContents read();

private:
    // Converts `meshIndex` on its first use; null when it has nothing to draw.
    const ConvertedMesh* meshAt(unsigned meshIndex);
    Material materialAt(unsigned materialIndex);
    std::shared_ptr<Texture> textureFor(const aiString& reference);

    const aiScene& scene;
    const std::filesystem::path& path;
    std::map<unsigned, std::unique_ptr<ConvertedMesh>> converted;
    std::map<std::string, std::shared_ptr<Texture>> textures;
};

}  // namespace nuv::talmo::opengl::model
