/*
 * Turns an imported aiScene into what Model draws. read walks the node tree, multiplying each
 * node's transform into its parent's. For each mesh a node names, it adds a placement, and the
 * first use also converts the mesh through meshAt and its material through materialAt. meshAt
 * uploads a Mesh built from the finite triangles and keeps the points they use, for the bounding
 * box. materialAt picks a base colour and texture, and textureFor loads each referenced image
 * once. The `converted` and `textures` maps cache results, failures included, for the whole read.
 */
#include "opengl/model/SceneReader.h"

#include "opengl/Messages.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace nuv::talmo::opengl::model {

namespace {

constexpr glm::vec4 white{1.0f};

// make_mat4 fills columns from the sixteen values in order, which gives the transpose of the
// row-major matrix; transposing again restores it.
glm::mat4 toGlm(const aiMatrix4x4& matrix) {
    // aiMatrix4x4 is row-major.
    return glm::transpose(glm::make_mat4(&matrix.a1));
}

bool isFinite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const glm::mat4& matrix) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!std::isfinite(matrix[column][row])) return false;
        }
    }
    return true;
}

// Any other mode, decal included, falls back to repeating.
GLenum wrapOf(aiTextureMapMode mode) {
    switch (mode) {
    case aiTextureMapMode_Mirror: return GL_MIRRORED_REPEAT;
    case aiTextureMapMode_Clamp: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

std::string nameOf(const aiString& name, const std::string& fallback) {
    return name.length > 0 ? std::string(name.C_Str()) : fallback;
}

}  // namespace

SceneContents SceneReader::read() {
    SceneContents contents;
    std::map<unsigned, std::size_t> meshSlots;  // file mesh index -> index in `contents.meshes`
    // Starting at the extremes lets the first placed point set both corners.
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());

    // Depth first, children in order, without recursion: hierarchies may be deep.
    std::vector<std::pair<const aiNode*, glm::mat4>> pending{{scene.mRootNode, glm::mat4(1.0f)}};
    // Nodes are tracked by address. A node hung under two parents, or a loop in the tree, is
    // handled once and cannot keep the walk going forever.
    std::unordered_set<const aiNode*> reached;
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        const std::string nodeName = nameOf(node->mName, "(unnamed)");
        if (!reached.insert(node).second) {
            MessageLine() << "Skipping node \"" << nodeName << "\" in \"" << path.string() << "\": it is reached twice";
            continue;
        }
        // The parent's transform applies after the node's own: a parent moving by (1,0,0) over a
        // node scaling by 2 puts the point (1,0,0) at (3,0,0).
        const glm::mat4 transform = parent * toGlm(node->mTransformation);
        // Its children are not pushed either, so the whole subtree is skipped.
        if (!isFinite(transform)) {
            MessageLine() << "Skipping node \"" << nodeName << "\" in \"" << path.string()
                          << "\": its transform is not finite";
            continue;
        }
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned meshIndex = node->mMeshes[i];
            // ScenePack does not check node mesh indices, so those out of range are dropped here.
            if (meshIndex >= scene.mNumMeshes) continue;
            const ConvertedMesh* drawn = meshAt(meshIndex);
            // Null when the mesh has nothing to draw; meshAt reports that only once.
            if (drawn == nullptr) continue;

            // A mesh placed by several nodes is converted and listed once, with its material; each
            // further use adds only a placement.
            auto slot = meshSlots.find(meshIndex);
            if (slot == meshSlots.end()) {
                slot = meshSlots.emplace(meshIndex, contents.meshes.size()).first;
                contents.meshes.push_back(drawn->mesh);
                contents.materials.push_back(materialAt(scene.mMeshes[meshIndex]->mMaterialIndex));
            }
            contents.placements.push_back({slot->second, transform});
            // Counted per placement, so a mesh used twice counts its vertices and triangles twice.
            contents.vertices += drawn->mesh->getVertexCount();
            contents.triangles += drawn->triangles;
            // Only points used by kept triangles widen the box, placed by this node's transform.
            for (const glm::vec3& point : drawn->drawnPoints) {
                const glm::vec3 placed(transform * glm::vec4(point, 1.0f));
                low = glm::min(low, placed);
                high = glm::max(high, placed);
            }
        }
        for (unsigned i = node->mNumChildren; i > 0; --i) {
            if (node->mChildren[i - 1] != nullptr) pending.emplace_back(node->mChildren[i - 1], transform);
        }
    }
    if (!contents.placements.empty()) contents.box = Bounds{low, high};
    return contents;
}

// Caches by mesh index, failures included. The slot is made before conversion and stays null when
// the mesh is skipped, so later nodes get null without a second message.
const ConvertedMesh* SceneReader::meshAt(unsigned meshIndex) {
    const auto found = converted.find(meshIndex);
    if (found != converted.end()) return found->second.get();
    std::unique_ptr<ConvertedMesh>& result = converted[meshIndex];

    const aiMesh& source = *scene.mMeshes[meshIndex];
    const std::string name = nameOf(source.mName, "mesh " + std::to_string(meshIndex));
    auto mesh = std::make_shared<Mesh>(name, GL_TRIANGLES);
    // Non-finite vertices are still added so indices keep their meaning; the triangles that use
    // them are dropped below.
    std::vector<bool> finite(source.mNumVertices);
    for (unsigned i = 0; i < source.mNumVertices; ++i) {
        const aiVector3D& position = source.mVertices[i];
        finite[i] = isFinite(position);
        Vertex vertex{{position.x, position.y, position.z}, white, glm::vec3(0.0f), glm::vec2(0.0f)};
        if (source.HasVertexColors(0)) {
            const aiColor4D& color = source.mColors[0][i];
            vertex.color = {color.r, color.g, color.b, color.a};
        }
        if (source.HasNormals()) vertex.normal = {source.mNormals[i].x, source.mNormals[i].y, source.mNormals[i].z};
        if (source.HasTextureCoords(0)) {
            vertex.uv = {source.mTextureCoords[0][i].x, source.mTextureCoords[0][i].y};
        }
        mesh->addVertex(vertex);
    }

    // Indices are in range: the import helper's scene is refused otherwise (ScenePack).
    std::vector<bool> drawn(source.mNumVertices);
    std::uint64_t notFinite = 0;
    std::uint64_t kept = 0;
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines are not drawn
        const unsigned* index = face.mIndices;
        // A triangle is dropped if any of its corners is not finite.
        if (!finite[index[0]] || !finite[index[1]] || !finite[index[2]]) {
            ++notFinite;
            continue;
        }
        mesh->addIndices(index[0], index[1], index[2]);
        drawn[index[0]] = drawn[index[1]] = drawn[index[2]] = true;
        ++kept;
    }
    if (notFinite > 0) {
        MessageLine() << "Skipping " << notFinite << " triangles of mesh \"" << name << "\" in \"" << path.string()
                      << "\": a position is not finite";
    }
    if (kept == 0) {
        MessageLine() << "Skipping mesh \"" << name << "\" in \"" << path.string() << "\": no triangles";
        return nullptr;
    }

    result = std::make_unique<ConvertedMesh>();
    for (unsigned i = 0; i < source.mNumVertices; ++i) {
        // Read from the mesh before the upload below, which gives up the CPU copies.
        if (drawn[i]) result->drawnPoints.push_back(mesh->getVertices()[i].coord);
    }
    result->triangles = kept;
    // The CPU copies are not needed once the buffers hold them.
    mesh->upload(true);
    mesh->createVertexArray(0);
    result->mesh = std::move(mesh);
    return result.get();
}

// An index past the scene's materials gives the default Material.
Material SceneReader::materialAt(unsigned materialIndex) {
    Material material;
    if (materialIndex >= scene.mNumMaterials) return material;
    const aiMaterial& source = *scene.mMaterials[materialIndex];

    aiColor4D color;
    // Base colour wins. A diffuse colour has its alpha multiplied by the opacity, which is 1 when
    // missing, so alpha 1 with opacity 0.5 gives 0.5. With neither, the default colour stays.
    if (source.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS) {
        material.baseColorFactor = {color.r, color.g, color.b, color.a};
    } else if (source.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS) {
        float opacity = 1.0f;
        source.Get(AI_MATKEY_OPACITY, opacity);
        material.baseColorFactor = {color.r, color.g, color.b, color.a * opacity};
    }

    // The base colour texture is tried before the diffuse one. The first one the material names is
    // used, even if its image fails to load.
    for (const aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString reference;
        // Repeat unless the material gives a mode; modes[0] is u and modes[1] is v.
        aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
        if (source.GetTexture(type, 0, &reference, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS) continue;
        material.baseColorTexture = textureFor(reference);
        if (material.baseColorTexture) material.baseColorTexture->setWrap(wrapOf(modes[0]), wrapOf(modes[1]));
        break;
    }
    return material;
}

// Each image is read once per load, also when it fails (and is reported once).
std::shared_ptr<Texture> SceneReader::textureFor(const aiString& reference) {
    const std::string key = reference.C_Str();
    const auto found = textures.find(key);
    if (found != textures.end()) return found->second;
    // The slot is made empty before loading, so a failed image stays cached as null and is not
    // tried or reported again.
    std::shared_ptr<Texture>& texture = textures[key];

    auto loaded = std::make_shared<Texture>();
    try {
        if (const aiTexture* embedded = scene.GetEmbeddedTexture(key.c_str())) {
            const std::string name = key + " of " + path.string();
            if (embedded->mHeight == 0) {
                // Compressed (PNG, JPEG, ...): mWidth is the size in bytes.
                loaded->loadMemory(embedded->pcData, embedded->mWidth, name);
            } else {
                // Copies each texel's channels out in r, g, b, a order, four bytes per texel, for
                // loadPixels.
                std::vector<unsigned char> rgba;
                rgba.reserve(std::size_t{embedded->mWidth} * embedded->mHeight * 4);
                for (std::size_t i = 0; i < std::size_t{embedded->mWidth} * embedded->mHeight; ++i) {
                    const aiTexel& texel = embedded->pcData[i];
                    rgba.insert(rgba.end(), {texel.r, texel.g, texel.b, texel.a});
                }
                loaded->loadPixels(rgba.data(), static_cast<int>(embedded->mWidth),
                                   static_cast<int>(embedded->mHeight), name);
            }
        } else {
            // Files written on Windows separate folders with backslashes.
            std::string file = key;
            std::replace(file.begin(), file.end(), '\\', '/');
            std::filesystem::path image(file);
            // Relative references are resolved from the model's folder: "tex\\wood.png" in
            // /m/car.obj becomes /m/tex/wood.png.
            if (image.is_relative()) image = path.parent_path() / image;
            loaded->loadFile(image.lexically_normal());
        }
        texture = std::move(loaded);
    } catch (const std::runtime_error&) {
        // Texture has written the line; the mesh keeps its base colour.
    }
    return texture;
}

}  // namespace nuv::talmo::opengl::model
