#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace nuv::talmo::opengl::model {

// A scene as the import helper hands it to the library: only what Model draws, in a flat
// form that is read in one pass, without assimp's validation. Meshes keep their name,
// material index, positions, normals, first colour set, first uv set and triangles (faces
// of another size are left out, as Model draws none); materials keep the properties Model
// reads; embedded textures and the node tree (names, transforms, meshes) are kept whole.
// Animations, morph targets, bones, lights and cameras are not handed over.
//
// The helper that writes it runs importers on untrusted files, so reading checks every
// count and offset against the bytes there are and every index against its mesh: a scene
// that does not fit is refused, never read past.
//
// Internal to Model; not part of the library's interface.
class ScenePack {
public:
    // Appends `scene` to `out`.
    static void write(const aiScene& scene, std::string& out);

    // A scene read from the packed bytes; it owns what it points to.
    class Scene {
    public:
        Scene() = default;
        ~Scene();
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;
        Scene(Scene&& other) noexcept;
        Scene& operator=(Scene&& other) noexcept;

        const aiScene* get() const { return scene; }

    private:
        friend class ScenePack;
        void reset();

        aiScene* scene = nullptr;
        // Each mesh's faces point into one block of indices, not one allocation per face.
        std::vector<std::unique_ptr<unsigned[]>> indexBlocks;
    };

    // The scene in [data, data + size), or an empty Scene with `reason` saying what does not fit.
    static Scene read(const char* data, std::size_t size, std::string& reason);
};

}  // namespace nuv::talmo::opengl::model
