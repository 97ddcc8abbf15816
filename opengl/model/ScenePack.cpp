/*
 * Packs an aiScene into a flat byte string and rebuilds an aiScene from such bytes. write appends
 * the meshes, then the materials, then the embedded textures, then the node tree depth first, with
 * each group led by its count. read walks the same order through a Cursor, which checks every
 * count against the bytes left before allocating and throws Malformed at the first thing that does
 * not fit. While reading, each array's count is raised only as its items are made, and face
 * indices live in one block per mesh held by Scene, so Scene::reset frees a half-read scene
 * exactly. The writer and the reader's layout must change together.
 */
#include "opengl/model/ScenePack.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace nuv::talmo::opengl::model {

namespace {

// The material properties Model reads: base colour, diffuse colour and opacity, and the
// file and wrap modes of a texture.
constexpr std::array<const char*, 6> keptProperties = {"$clr.base",    "$clr.diffuse",  "$mat.opacity",
                                                       "$tex.file",    "$tex.mapmodeu", "$tex.mapmodev"};

// Which of a mesh's optional arrays follow its positions.
constexpr std::uint32_t hasNormals = 1;
// Bits of a mesh's `parts` word. Normals with uvs give 1 | 4 = 5, and the optional arrays then
// follow the positions in this bit order.
constexpr std::uint32_t hasColors = 2;
constexpr std::uint32_t hasUvs = 4;

// Appends raw bytes to `out`. Numbers go in as the machine's own 32-bit values, so a pack is read
// back only where the byte order is the same.
class Writer {
public:
    explicit Writer(std::string& out) : out(out) {}

    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void bytes(const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); }
    // A string goes as its length, then its bytes without the terminating zero; Cursor::text puts
    // the zero back.
    void text(const aiString& value) {
        u32(value.length);
        bytes(value.data, value.length);
    }

private:
    std::string& out;
};

bool kept(const aiMaterialProperty& property) {
    for (const char* key : keptProperties) {
        if (std::strcmp(property.mKey.C_Str(), key) == 0) return true;
    }
    return false;
}

// Layout: name, material index, vertex count, parts, triangle count, the vertex arrays, then three
// indices per triangle. Triangles are counted first because their count comes before them: three
// triangles and one quad write 3, then nine indices.
void writeMesh(Writer& out, const aiMesh& mesh) {
    std::uint32_t triangles = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) triangles += mesh.mFaces[f].mNumIndices == 3 ? 1 : 0;
    const std::uint32_t parts = (mesh.HasNormals() ? hasNormals : 0) | (mesh.HasVertexColors(0) ? hasColors : 0) |
                                (mesh.HasTextureCoords(0) ? hasUvs : 0);
    const std::size_t n = mesh.mNumVertices;
    out.text(mesh.mName);
    out.u32(mesh.mMaterialIndex);
    out.u32(mesh.mNumVertices);
    out.u32(parts);
    out.u32(triangles);
    out.bytes(mesh.mVertices, n * sizeof(aiVector3D));
    if (parts & hasNormals) out.bytes(mesh.mNormals, n * sizeof(aiVector3D));
    if (parts & hasColors) out.bytes(mesh.mColors[0], n * sizeof(aiColor4D));
    // Uvs go as three components each, as assimp stores them.
    if (parts & hasUvs) out.bytes(mesh.mTextureCoords[0], n * sizeof(aiVector3D));
    // This is the same test as the count above, so the count and the indices written agree.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        if (mesh.mFaces[f].mNumIndices == 3) out.bytes(mesh.mFaces[f].mIndices, 3 * sizeof(unsigned));
    }
}

// Kept properties are counted first for the same reason as the triangles. Each one goes as key,
// semantic, index, type, data length and data.
void writeMaterial(Writer& out, const aiMaterial& material) {
    std::uint32_t count = 0;
    for (unsigned i = 0; i < material.mNumProperties; ++i) count += kept(*material.mProperties[i]) ? 1 : 0;
    out.u32(count);
    for (unsigned i = 0; i < material.mNumProperties; ++i) {
        const aiMaterialProperty& property = *material.mProperties[i];
        if (!kept(property)) continue;
        out.text(property.mKey);
        out.u32(property.mSemantic);
        out.u32(property.mIndex);
        out.u32(property.mType);
        out.u32(property.mDataLength);
        out.bytes(property.mData, property.mDataLength);
    }
}

// A height of zero marks compressed data of mWidth bytes; otherwise there are mWidth * mHeight
// texels, so 4 by 2 writes 8 texels. The format hint is written at its full fixed size.
void writeTexture(Writer& out, const aiTexture& texture) {
    out.u32(texture.mWidth);
    out.u32(texture.mHeight);
    out.bytes(texture.achFormatHint, sizeof texture.achFormatHint);
    out.text(texture.mFilename);
    const std::size_t size = texture.mHeight == 0 ? texture.mWidth
                                                  : std::size_t{texture.mWidth} * texture.mHeight * sizeof(aiTexel);
    out.bytes(texture.pcData, size);
}

// Depth first, children in order, without recursion: hierarchies may be deep.
void writeNodes(Writer& out, const aiNode& root) {
    // Children are pushed last to first, so the first child pops next. A root with children A
    // (which has child C) and B is written root, A, C, B, the order readNodes rebuilds.
    std::vector<const aiNode*> pending{&root};
    while (!pending.empty()) {
        const aiNode& node = *pending.back();
        pending.pop_back();
        std::uint32_t children = 0;
        // Null children are neither counted nor pushed, so the written count matches the nodes
        // that follow.
        for (unsigned i = 0; i < node.mNumChildren; ++i) children += node.mChildren[i] != nullptr ? 1 : 0;
        out.text(node.mName);
        out.bytes(&node.mTransformation, sizeof node.mTransformation);
        out.u32(node.mNumMeshes);
        out.bytes(node.mMeshes, node.mNumMeshes * sizeof(unsigned));
        out.u32(children);
        for (unsigned i = node.mNumChildren; i > 0; --i) {
            if (node.mChildren[i - 1] != nullptr) pending.push_back(node.mChildren[i - 1]);
        }
    }
}

// This is the only error read catches and turns into `reason`; anything else thrown passes out of
// read.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Cursor {
public:
    Cursor(const char* data, std::size_t size) : data(data), left(size) {}

    std::uint32_t u32() {
        std::uint32_t value;
        copy(&value, sizeof value);
        return value;
    }
    // `count` items of `itemSize` bytes each, checked against what is left before anything
    // is allocated for them.
    std::size_t fits(std::uint64_t count, std::size_t itemSize, const char* what) const {
        // Divides rather than multiplies, so a huge count cannot overflow. With 100 bytes left and
        // 12-byte items, 8 fit (96 bytes) and 9 throw. An item size of zero always fits.
        if (itemSize != 0 && count > left / itemSize) throw Malformed(std::string(what) + " run past its end");
        return static_cast<std::size_t>(count) * itemSize;
    }
    // Advances only after fits has passed, so `data` never moves past the end.
    void copy(void* to, std::size_t size) {
        fits(size, 1, "the scene");
        if (size > 0) std::memcpy(to, data, size);
        data += size;
        left -= size;
    }
    void text(aiString& value) {
        const std::uint32_t length = u32();
        // The length must leave room for the terminating zero in aiString's fixed buffer.
        if (length >= MAXLEN) throw Malformed("a name is too long");
        copy(value.data, length);
        value.data[length] = '\0';
        value.length = length;
    }
    // Checked before `new`, so a forged count throws instead of allocating. The caller owns the
    // array.
    template <typename T>
    T* array(std::size_t count, const char* what) {
        fits(count, sizeof(T), what);
        T* items = new T[count];
        copy(items, count * sizeof(T));
        return items;
    }
    bool atEnd() const { return left == 0; }

private:
    const char* data;
    std::size_t left;
};

// Mirrors writeMesh field by field. Each array is stored in the mesh as soon as it is made, so
// after a later throw it is deleted together with the scene.
void readMesh(Cursor& in, aiMesh& mesh, std::unique_ptr<unsigned[]>& indexBlock) {
    in.text(mesh.mName);
    mesh.mMaterialIndex = in.u32();
    mesh.mNumVertices = in.u32();
    const std::uint32_t parts = in.u32();
    const std::uint32_t triangles = in.u32();
    mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    const std::size_t n = mesh.mNumVertices;
    mesh.mVertices = in.array<aiVector3D>(n, "the positions");
    if (parts & hasNormals) mesh.mNormals = in.array<aiVector3D>(n, "the normals");
    if (parts & hasColors) mesh.mColors[0] = in.array<aiColor4D>(n, "the colours");
    if (parts & hasUvs) {
        mesh.mTextureCoords[0] = in.array<aiVector3D>(n, "the uvs");
        // Marks the uv set as two-component, matching the x and y that SceneReader uses.
        mesh.mNumUVComponents[0] = 2;
    }
    // Checked before the block of triangles * 3 indices is allocated.
    in.fits(triangles, 3 * sizeof(unsigned), "the triangles");
    indexBlock.reset(new unsigned[std::size_t{triangles} * 3]);
    in.copy(indexBlock.get(), std::size_t{triangles} * 3 * sizeof(unsigned));
    // Every index must be below the vertex count: with 4 vertices, an index of 4 throws.
    // SceneReader relies on this and does not check again.
    for (std::size_t i = 0; i < std::size_t{triangles} * 3; ++i) {
        if (indexBlock[i] >= n) throw Malformed("a triangle of mesh \"" + std::string(mesh.mName.C_Str()) +
                                                "\" uses a vertex it does not have");
    }
    // Faces are made only after every index passes, and mNumFaces is set after mFaces. A throw
    // before this point leaves no faces for reset to touch, and indexBlocks frees the block.
    mesh.mFaces = new aiFace[triangles];
    mesh.mNumFaces = triangles;
    for (std::size_t f = 0; f < triangles; ++f) {
        mesh.mFaces[f].mNumIndices = 3;
        mesh.mFaces[f].mIndices = indexBlock.get() + 3 * f;
    }
}

// A string property holds its length, its bytes and a terminating zero.
bool wellFormed(std::uint32_t type, const std::string& data) {
    // Other types pass whatever their size. For example, "ab" needs 4 + 2 + 1 = 7 bytes: a length
    // of 2 and a zero at offset 6.
    if (type != aiPTI_String) return true;
    std::uint32_t length = 0;
    if (data.size() < sizeof length + 1) return false;
    std::memcpy(&length, data.data(), sizeof length);
    return length < MAXLEN && std::size_t{length} + sizeof length + 1 <= data.size() &&
           data[sizeof length + length] == '\0';
}

// Mirrors writeMaterial. The count is bounded by the five words each property takes at least: key
// length, semantic, index, type and data length.
void readMaterial(Cursor& in, aiMaterial& material) {
    const std::uint32_t count = in.u32();
    in.fits(count, 5 * sizeof(std::uint32_t), "the material properties");
    for (std::uint32_t i = 0; i < count; ++i) {
        aiString key;
        in.text(key);
        const std::uint32_t semantic = in.u32();
        const std::uint32_t index = in.u32();
        const std::uint32_t type = in.u32();
        // The data length is checked against the bytes left before the string is allocated.
        std::string data(in.fits(in.u32(), 1, "a material property"), '\0');
        in.copy(data.data(), data.size());
        // The type is bounded before it is cast to aiPropertyTypeInfo.
        if (type > aiPTI_Buffer || !wellFormed(type, data)) throw Malformed("a material property is malformed");
        material.AddBinaryProperty(data.data(), static_cast<unsigned>(data.size()), key.C_Str(), semantic, index,
                                   static_cast<aiPropertyTypeInfo>(type));
    }
}

void readTexture(Cursor& in, aiTexture& texture) {
    texture.mWidth = in.u32();
    texture.mHeight = in.u32();
    in.copy(texture.achFormatHint, sizeof texture.achFormatHint);
    // Forced to end in a zero whatever the bytes held, so the hint reads as a C string.
    texture.achFormatHint[sizeof texture.achFormatHint - 1] = '\0';
    in.text(texture.mFilename);
    if (texture.mHeight == 0) {
        // Compressed data is rounded up to whole texels: 10 bytes with 4-byte texels get 3 texels,
        // of which 10 bytes are filled.
        const std::size_t size = in.fits(texture.mWidth, 1, "a texture");
        texture.pcData = new aiTexel[(size + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
        in.copy(texture.pcData, size);
    } else {
        // Multiplied in 64 bits, so the product cannot wrap before array checks it against the
        // bytes left.
        const std::uint64_t texels = std::uint64_t{texture.mWidth} * texture.mHeight;
        texture.pcData = in.array<aiTexel>(static_cast<std::size_t>(texels), "a texture");
    }
}

// Held in a unique_ptr until complete, so a throw frees it. Mesh indices are not checked here;
// SceneReader drops those out of range.
aiNode* readNode(Cursor& in) {
    auto node = std::make_unique<aiNode>();
    in.text(node->mName);
    in.copy(&node->mTransformation, sizeof node->mTransformation);
    node->mNumMeshes = in.u32();
    node->mMeshes = in.array<unsigned>(node->mNumMeshes, "a node's meshes");
    const std::uint32_t children = in.u32();
    // Each child takes at least its name's length, transform, mesh count and child count.
    in.fits(children, 3 * sizeof(std::uint32_t) + sizeof(aiMatrix4x4), "a node's children");
    // Value-initialized to null, so slots not yet read hold no stray pointers.
    node->mChildren = new aiNode*[children]();
    node->mNumChildren = children;
    return node.release();
}

// The tree, written depth first with each node's number of children. A node's children
// are filled in before its next sibling; mNumChildren is lowered while a node waits for
// the children still to come, so that an early end frees only what was read.
aiNode* readNodes(Cursor& in) {
    // If a throw happens, `root` frees the whole tree read so far.
    std::unique_ptr<aiNode> root(readNode(in));
    std::vector<std::pair<aiNode*, unsigned>> open;  // node, children it expects
    if (root->mNumChildren > 0) open.emplace_back(root.get(), std::exchange(root->mNumChildren, 0));
    while (!open.empty()) {
        // This reference into `open` is not used after the emplace_back below, which may move the
        // vector.
        auto& [parent, expected] = open.back();
        // Trace for a root with children A (which has child C) and B: A is read and opened, C is
        // read under A, A is full and closed, B is read under the root, and the root closes. This
        // matches writeNodes.
        if (parent->mNumChildren == expected) {
            open.pop_back();
            continue;
        }
        aiNode* child = readNode(in);
        child->mParent = parent;
        parent->mChildren[parent->mNumChildren++] = child;
        if (child->mNumChildren > 0) open.emplace_back(child, std::exchange(child->mNumChildren, 0));
    }
    return root.release();
}

}  // namespace

// Writes meshes, materials, textures and then the node tree, the order read expects. mRootNode
// must not be null.
void ScenePack::write(const aiScene& scene, std::string& out) {
    // The vertices and triangles are nearly all of it; reserved, they are copied once.
    std::size_t estimate = out.size() + 4096;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        estimate += std::size_t{scene.mMeshes[i]->mNumVertices} * (3 * sizeof(aiVector3D) + sizeof(aiColor4D)) +
                    std::size_t{scene.mMeshes[i]->mNumFaces} * 3 * sizeof(unsigned) + 1024;
    }
    out.reserve(estimate);
    Writer writer(out);
    writer.u32(scene.mNumMeshes);
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) writeMesh(writer, *scene.mMeshes[i]);
    writer.u32(scene.mNumMaterials);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) writeMaterial(writer, *scene.mMaterials[i]);
    writer.u32(scene.mNumTextures);
    for (unsigned i = 0; i < scene.mNumTextures; ++i) writeTexture(writer, *scene.mTextures[i]);
    writeNodes(writer, *scene.mRootNode);
}

ScenePack::Scene ScenePack::read(const char* data, std::size_t size, std::string& reason) {
    Scene result;
    result.scene = new aiScene();
    aiScene& scene = *result.scene;
    Cursor in(data, size);
    try {
        // Each array is counted only as its items are made, so that an early end frees
        // exactly what was read.
        const std::uint32_t meshes = in.u32();
        // Each count is checked against the fewest bytes one item can take: five words per mesh,
        // one per material and four per texture.
        in.fits(meshes, 5 * sizeof(std::uint32_t), "the meshes");
        // Slots past mNumMeshes are never read, because every loop over them stops at that count.
        scene.mMeshes = new aiMesh*[meshes];
        result.indexBlocks.resize(meshes);
        for (; scene.mNumMeshes < meshes; ++scene.mNumMeshes) {
            scene.mMeshes[scene.mNumMeshes] = new aiMesh();
            readMesh(in, *scene.mMeshes[scene.mNumMeshes], result.indexBlocks[scene.mNumMeshes]);
        }
        const std::uint32_t materials = in.u32();
        in.fits(materials, sizeof(std::uint32_t), "the materials");
        scene.mMaterials = new aiMaterial*[materials];
        for (; scene.mNumMaterials < materials; ++scene.mNumMaterials) {
            scene.mMaterials[scene.mNumMaterials] = new aiMaterial();
            readMaterial(in, *scene.mMaterials[scene.mNumMaterials]);
        }
        const std::uint32_t textures = in.u32();
        in.fits(textures, 4 * sizeof(std::uint32_t), "the textures");
        scene.mTextures = new aiTexture*[textures];
        for (; scene.mNumTextures < textures; ++scene.mNumTextures) {
            scene.mTextures[scene.mNumTextures] = new aiTexture();
            readTexture(in, *scene.mTextures[scene.mNumTextures]);
        }
        scene.mRootNode = readNodes(in);
        if (!in.atEnd()) throw Malformed("bytes follow the scene");
    } catch (const Malformed& error) {
        reason = error.what();
        // The returned Scene is then empty, and get() gives null.
        result.reset();
    }
    return result;
}

ScenePack::Scene::~Scene() {
    reset();
}

ScenePack::Scene::Scene(Scene&& other) noexcept
    : scene(std::exchange(other.scene, nullptr)), indexBlocks(std::move(other.indexBlocks)) {}

ScenePack::Scene& ScenePack::Scene::operator=(Scene&& other) noexcept {
    if (this != &other) {
        // Frees what this Scene held before taking over. The self check keeps it from freeing what
        // it is about to take.
        reset();
        scene = std::exchange(other.scene, nullptr);
        indexBlocks = std::move(other.indexBlocks);
    }
    return *this;
}

// Also handles a half-read scene, since it visits only counted meshes and faces.
void ScenePack::Scene::reset() {
    if (scene != nullptr) {
        // The faces' indices belong to indexBlocks, which frees them in one piece.
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            aiMesh& mesh = *scene->mMeshes[m];
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) mesh.mFaces[f].mIndices = nullptr;
        }
        delete scene;
        scene = nullptr;
    }
    indexBlocks.clear();
}

}  // namespace nuv::talmo::opengl::model
