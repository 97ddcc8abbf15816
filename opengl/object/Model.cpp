#include "opengl/object/Model.h"

#include "opengl/Messages.h"
#include "opengl/GlContext.h"
#include "opengl/gl/PolygonModeScope.h"
#include "opengl/model/IsolatedImport.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <string>
#include <unordered_set>
#include <utility>

namespace nuv::talmo::opengl::object {

namespace {

constexpr glm::vec4 white{1.0f};

// Process-wide, as it is a policy about which code may read untrusted files.
std::atomic<bool> allFormats{false};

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

// One mesh of the file, converted, with the points that bound it.
struct ConvertedMesh {
    std::shared_ptr<Mesh> mesh;
    std::vector<glm::vec3> drawnPoints;  // finite positions that some kept triangle uses
    std::uint64_t triangles = 0;
};

class SceneReader {
public:
    SceneReader(const aiScene& scene, const std::filesystem::path& path) : scene(scene), path(path) {}

    // Converts `meshIndex` on its first use; null when it has nothing to draw.
    const ConvertedMesh* meshAt(unsigned meshIndex);
    Material materialAt(unsigned materialIndex);

private:
    std::shared_ptr<Texture> textureFor(const aiString& reference);

    const aiScene& scene;
    const std::filesystem::path& path;
    std::map<unsigned, std::unique_ptr<ConvertedMesh>> converted;
    std::map<std::string, std::shared_ptr<Texture>> textures;
};

const ConvertedMesh* SceneReader::meshAt(unsigned meshIndex) {
    const auto found = converted.find(meshIndex);
    if (found != converted.end()) return found->second.get();
    std::unique_ptr<ConvertedMesh>& result = converted[meshIndex];

    const aiMesh& source = *scene.mMeshes[meshIndex];
    const std::string name = nameOf(source.mName, "mesh " + std::to_string(meshIndex));
    auto mesh = std::make_shared<Mesh>(name, GL_TRIANGLES);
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

    // Indices are in range: aiProcess_ValidateDataStructure rejects a scene otherwise.
    std::vector<bool> drawn(source.mNumVertices);
    std::uint64_t notFinite = 0;
    std::uint64_t kept = 0;
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines are not drawn
        const unsigned* index = face.mIndices;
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
        if (drawn[i]) result->drawnPoints.push_back(mesh->getVertices()[i].coord);
    }
    result->triangles = kept;
    // The CPU copies are not needed once the buffers hold them.
    mesh->upload(true);
    mesh->createVertexArray(0);
    result->mesh = std::move(mesh);
    return result.get();
}

Material SceneReader::materialAt(unsigned materialIndex) {
    Material material;
    if (materialIndex >= scene.mNumMaterials) return material;
    const aiMaterial& source = *scene.mMaterials[materialIndex];

    aiColor4D color;
    if (source.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS) {
        material.baseColorFactor = {color.r, color.g, color.b, color.a};
    } else if (source.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS) {
        float opacity = 1.0f;
        source.Get(AI_MATKEY_OPACITY, opacity);
        material.baseColorFactor = {color.r, color.g, color.b, color.a * opacity};
    }

    for (const aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString reference;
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
    std::shared_ptr<Texture>& texture = textures[key];

    auto loaded = std::make_shared<Texture>();
    try {
        if (const aiTexture* embedded = scene.GetEmbeddedTexture(key.c_str())) {
            const std::string name = key + " of " + path.string();
            if (embedded->mHeight == 0) {
                // Compressed (PNG, JPEG, ...): mWidth is the size in bytes.
                loaded->loadMemory(embedded->pcData, embedded->mWidth, name);
            } else {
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
            if (image.is_relative()) image = path.parent_path() / image;
            loaded->loadFile(image.lexically_normal());
        }
        texture = std::move(loaded);
    } catch (const std::runtime_error&) {
        // Texture has written the line; the mesh keeps its base colour.
    }
    return texture;
}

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
    box = Bounds{};
}

void Model::load(const std::filesystem::path& path) {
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
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        fail(path, "not a regular file");
    }
    IsolatedImport import;
    const aiScene* scene = import.read(path, limits, allFormats.load());
    if (scene == nullptr) fail(path, import.error());
    if (scene->mRootNode == nullptr) fail(path, "the scene has no root node");
    source = path;

    SceneReader reader(*scene, path);
    std::map<unsigned, std::size_t> meshSlots;  // file mesh index -> index in `meshes`
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());

    // Depth first, children in order, without recursion: hierarchies may be deep.
    std::vector<std::pair<const aiNode*, glm::mat4>> pending{{scene->mRootNode, glm::mat4(1.0f)}};
    std::unordered_set<const aiNode*> reached;
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        const std::string nodeName = nameOf(node->mName, "(unnamed)");
        if (!reached.insert(node).second) {
            MessageLine() << "Skipping node \"" << nodeName << "\" in \"" << path.string() << "\": it is reached twice"
                     ;
            continue;
        }
        const glm::mat4 transform = parent * toGlm(node->mTransformation);
        if (!isFinite(transform)) {
            MessageLine() << "Skipping node \"" << nodeName << "\" in \"" << path.string()
                      << "\": its transform is not finite";
            continue;
        }
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned meshIndex = node->mMeshes[i];
            if (meshIndex >= scene->mNumMeshes) continue;
            const ConvertedMesh* converted = reader.meshAt(meshIndex);
            if (converted == nullptr) continue;

            auto slot = meshSlots.find(meshIndex);
            if (slot == meshSlots.end()) {
                slot = meshSlots.emplace(meshIndex, meshes.size()).first;
                meshes.push_back(converted->mesh);
                meshMap[converted->mesh->getName()] = converted->mesh;
                materials.push_back(reader.materialAt(scene->mMeshes[meshIndex]->mMaterialIndex));
                converted->mesh->setShader(shader);
            }
            instances.push_back({slot->second, transform});
            vertexTotal += converted->mesh->getVertexCount();
            triangleTotal += converted->triangles;
            for (const glm::vec3& point : converted->drawnPoints) {
                const glm::vec3 placed(transform * glm::vec4(point, 1.0f));
                low = glm::min(low, placed);
                high = glm::max(high, placed);
            }
        }
        for (unsigned i = node->mNumChildren; i > 0; --i) {
            if (node->mChildren[i - 1] != nullptr) pending.emplace_back(node->mChildren[i - 1], transform);
        }
    }
    if (!instances.empty()) box = Bounds{low, high};
}

bool Model::setLoadLimits(const LoadLimits& newLimits) {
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
    const PolygonModeScope polygonMode(wireframe, GL_LINE);
    for (const Instance& instance : instances) {
        if (shader) {
            const Material& material = materials[instance.mesh];
            shader->setBaseColorFactor(material.baseColorFactor);
            shader->setBaseColorTexture(material.baseColorTexture ? material.baseColorTexture->id() : 0);
        }
        meshes[instance.mesh]->render(model * instance.transform, 0);
    }
}

}  // namespace nuv::talmo::opengl::object
