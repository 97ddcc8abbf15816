/*
 * Checks Model's loading against assimp read directly with matching post-processing. AssimpTotals
 * walks assimp's node tree, multiplying transforms, to count mesh references, vertices and
 * triangles and to find world-space bounds. The tests compare Model's counts, bounds, textures and
 * sampler wrap modes with that reference or with values read off the files. Broken files must
 * either throw a "Cannot load model" line that is also written to stderr and leaves the model
 * empty, or load partially with exact skip messages and still render. A generated glTF checks node
 * placement and the skipping of non-finite transforms and positions. A final test without a GL
 * context checks that loading is refused before the file is touched.
 */
#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Bounds;
using nuv::talmo::opengl::object::Model;
using quillbeck::test::ModelTest;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;
using quillbeck::test::TempDir;

using ModelLoadTest = ModelTest;

// What assimp reports for a file: totals over the node tree, with the transforms
// multiplied in assimp's own matrix type.
struct AssimpTotals {
    // Vertices and triangles are summed once per node reference, so a mesh used by two nodes
    // counts twice, as Model's vertexCount does for instances.
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::size_t instances = 0;
    // min starts at the largest float and max at the lowest, so the first transformed point
    // replaces both.
    aiVector3D min{std::numeric_limits<float>::max()};
    aiVector3D max{std::numeric_limits<float>::lowest()};

    // Walks the subtree depth first. The parent's accumulated matrix is multiplied on the left, so
    // a node's own transform is applied to its vertices first.
    void add(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent) {
        const aiMatrix4x4 transform = parent * node.mTransformation;
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
            ++instances;
            vertices += mesh.mNumVertices;
            // After triangulation, and with points and lines removed by the sort step, every
            // remaining face is a triangle.
            triangles += mesh.mNumFaces;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D point = transform * mesh.mVertices[v];
                min = aiVector3D(std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z));
                max = aiVector3D(std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z));
            }
        }
        // Children receive this node's accumulated transform, not the raw parent matrix.
        for (unsigned i = 0; i < node.mNumChildren; ++i) add(scene, *node.mChildren[i], transform);
    }
};

// Returns zeroed totals when assimp cannot read the file. The caller's ASSERT_GT on triangles
// catches that case.
AssimpTotals assimpTotals(const std::filesystem::path& path) {
    Assimp::Importer importer;
    // Point and line primitives are dropped so that only triangles are counted, matching the "no
    // triangles" refusal Model gives for point-only and line-only files.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);  // as Model sets it
    // The post-processing that decides what is drawn: triangles, with normals (which
    // decide which vertices can be shared), points and lines removed.
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                                aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    AssimpTotals totals;
    // A default aiMatrix4x4 is the identity, so the root's own transform is applied as it stands.
    if (scene != nullptr) totals.add(*scene, *scene->mRootNode, aiMatrix4x4());
    return totals;
}

// The tolerance is absolute and applied to each of the six coordinates separately.
void expectBoundsNear(const Bounds& bounds, const AssimpTotals& totals, float tolerance) {
    EXPECT_NEAR(bounds.min.x, totals.min.x, tolerance);
    EXPECT_NEAR(bounds.min.y, totals.min.y, tolerance);
    EXPECT_NEAR(bounds.min.z, totals.min.z, tolerance);
    EXPECT_NEAR(bounds.max.x, totals.max.x, tolerance);
    EXPECT_NEAR(bounds.max.y, totals.max.y, tolerance);
    EXPECT_NEAR(bounds.max.z, totals.max.z, tolerance);
}

struct SampleCase {
    const char* name;
    const char* file;
    std::size_t meshes;
    // The number of meshes whose material has a base-colour texture.
    std::size_t texturedMeshes;
};

TEST_F(ModelLoadTest, SampleFilesMatchWhatAssimpReports) {
    const SampleCase cases[] = {
        {"glTF with a .bin and a PNG", "glTF2/BoxTextured-glTF/BoxTextured.gltf", 1, 1},
        {"binary glTF with its PNG inside", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 1, 1},
        {"glTF with data URIs", "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", 1, 1},
        {"OBJ with MTL and JPEG textures", "OBJ/spider.obj", 19, 19},
        {"large binary glTF", "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 34, 0},
    };
    for (const SampleCase& sample : cases) {
        SCOPED_TRACE(sample.name);
        const std::filesystem::path path = sampleModel(sample.file);
        const AssimpTotals reference = assimpTotals(path);
        // Stops this run if assimp itself read no triangles, since the comparisons below would
        // then be against an empty reference.
        ASSERT_GT(reference.triangles, 0u);

        Model model;
        StderrCapture capture;
        model.load(path);
        // A clean load writes nothing to stderr.
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(model.path(), path);
        EXPECT_EQ(model.getMeshes().size(), sample.meshes);
        // The mesh count is the number of distinct meshes, while the instance count must equal
        // assimp's node references to meshes.
        EXPECT_EQ(model.getInstances().size(), reference.instances);
        EXPECT_EQ(model.vertexCount(), reference.vertices);
        EXPECT_EQ(model.triangleCount(), reference.triangles);
        // The tolerance scales with the model's diagonal. For the unit box the diagonal is about
        // 1.732, giving a tolerance of about 1.7e-5.
        const float extent = glm::length(model.bounds().size());
        EXPECT_GT(extent, 0.0f);
        expectBoundsNear(model.bounds(), reference, extent * 1e-5f);

        std::size_t textured = 0;
        for (std::size_t i = 0; i < model.getMeshes().size(); ++i) {
            // material(i) is indexed by mesh, the same index as getMeshes().
            if (model.material(i).baseColorTexture) ++textured;
        }
        EXPECT_EQ(textured, sample.texturedMeshes);
    }
    expectNoGlError();
}

TEST_F(ModelLoadTest, BoxTexturedVariantsGiveTheSameBox) {
    struct Variant {
        const char* file;
        GLint wrapS;
        GLint wrapT;
    };
    // The .gltf's sampler mirrors along u and clamps along v; the other two repeat.
    const Variant variants[] = {
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", GL_REPEAT, GL_REPEAT},
        {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", GL_REPEAT, GL_REPEAT},
    };
    for (const auto& [file, expectedWrapS, expectedWrapT] : variants) {
        SCOPED_TRACE(file);
        Model model;
        model.load(sampleModel(file));
        // Read off the file: one mesh of 24 vertices and 12 triangles, a cube of side 1.
        EXPECT_EQ(model.vertexCount(), 24u);
        EXPECT_EQ(model.triangleCount(), 12u);
        // Exact equality holds because ±0.5 is exactly representable and the box has no transform
        // to round.
        EXPECT_EQ(model.bounds().min, glm::vec3(-0.5f));
        EXPECT_EQ(model.bounds().max, glm::vec3(0.5f));
        const auto& texture = model.material(0).baseColorTexture;
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width(), 211);
        EXPECT_EQ(texture->height(), 211);
        GLint wrapS = 0;
        GLint wrapT = 0;
        // The texture is bound only to read its parameters and is unbound afterwards, so no
        // binding is left behind for later GL calls.
        glBindTexture(GL_TEXTURE_2D, texture->id());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(wrapS, expectedWrapS);
        EXPECT_EQ(wrapT, expectedWrapT);
    }
    expectNoGlError();
}

// How a broken file ends: with an error (`reason` is assimp's), or as a partial model of
// `triangles` triangles after the lines in `skipped` (`<path>` stands for the file).
struct BrokenCase {
    const char* name;
    const char* file;
    // A null reason means the file must load, possibly only in part.
    const char* reason;
    std::uint64_t triangles;
    const char* skipped;
};

// Replaces every "<path>", unlike the single replacement in the format test, because skip texts
// can hold several lines. The search resumes after the inserted path, so a path that itself
// contained "<path>" would not be expanded again.
std::string withPath(std::string text, const std::string& path) {
    for (std::size_t at = text.find("<path>"); at != std::string::npos; at = text.find("<path>", at + path.size())) {
        text.replace(at, 6, path);
    }
    return text;
}

TEST_F(ModelLoadTest, BrokenFilesEndInAnErrorOrACleanPartialModel) {
    const BrokenCase cases[] = {
        {"all indices out of range", "glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "Mesh \"Mesh\" has no faces",
         0, ""},
        // assimp's glTF reader drops the one triangle itself, without a count.
        {"one index out of range", "glTF2/IndexOutOfRange/IndexOutOfRange.gltf", nullptr, 11,
         "Skipping 1 triangles of mesh \"Mesh\" in \"<path>\": an index is out of range\n"},
        // The morph targets and the animation are not handed over; the cube is.
        {"morph targets and an animation", "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
         nullptr, 12, ""},
        {"missing buffer file", "glTF2/MissingBin/BoxTextured.gltf",
         "GLTF: could not open referenced file \"BoxTextured0.bin\"", 0, ""},
        {"recursive nodes", "glTF2/RecursiveNodes/RecursiveNodes.gltf",
         "GLTF: Object at index 0 in array \"nodes\" has recursive reference to itself", 0, ""},
        {"schema failure", "glTF2/SchemaFailures/sceneWrongType.gltf",
         "Member \"scene\" was not of type \"uint\" when reading the document", 0, ""},
        {"infinite positions", "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", nullptr, 0,
         "Skipping 12 triangles of mesh \"Mesh\" in \"<path>\": a position is not finite\n"
         "Skipping mesh \"Mesh\" in \"<path>\": no triangles\n"},
        {"vertex arrays of unequal length", "glTF2/IncorrectVertexArrays/Cube.gltf", nullptr, 46, ""},
        {"zeroed normals", "glTF2/BoxBadNormals-glTF-Binary/BoxBadNormals.glb", nullptr, 12, ""},
        {"no scene", "glTF2/TestNoRootNode/NoScene.gltf", "GLTF: No scene", 0, ""},
        {"scene without nodes", "glTF2/TestNoRootNode/SceneWithoutNodes.gltf", nullptr, 0, ""},
        {"gap in texture coordinate sets", "glTF2/issue_3269/texcoord_crash.gltf",
         "GLTF: Invalid attribute in mesh: TopRightMesh primitive: 0attrib: TEXCOORD_1. All indices for indexed "
         "attribute semantics must start with 0 and be continuous positive integers: TEXCOORD_0, TEXCOORD_1, etc.",
         0, ""},
        {"array of the wrong type", "glTF2/wrongTypes/badArray.gltf",
         "Member \"primitives\" was not of type \"array\" when reading meshes[0] (Mesh)", 0, ""},
        {"number of the wrong type", "glTF2/wrongTypes/badNumber.gltf",
         "Member \"scale\" was not of type \"number\" when reading materials[0] (Texture)", 0, ""},
        {"string of the wrong type", "glTF2/wrongTypes/badString.gltf",
         "Member \"name\" was not of type \"string\" when reading scenes[0]", 0, ""},
        {"empty OBJ", "invalid/empty.obj", "OBJ-file is too small.", 0, ""},
        {"OBJ face index out of range", "invalid/malformed.obj", "OBJ: Invalid face index.", 0, ""},
        {"OBJ with malformed lines", "invalid/malformed2.obj", nullptr, 10, ""},
        {"empty 3DS", "invalid/empty.3ds", "StreamReader: File is empty or EOF is already reached", 0, ""},
        {"points only", "OBJ/testpoints.obj", "no triangles (the file holds only lines or points)", 0, ""},
        {"lines only", "OBJ/testline.obj", "no triangles (the file holds only lines or points)", 0, ""},
        {"extension of no format that is on", "invalid/readme.txt",
         "no format that is on reads \".txt\" files (on by default: .gltf .glb .obj .ply .stl .fbx .3ds .dae); "
         "Model::setAllFormats(true) enables every assimp format", 0, ""},
        {"missing file", "glTF2/none.gltf", "Unable to open file \"<path>\".", 0, ""},
    };
    for (const BrokenCase& broken : cases) {
        SCOPED_TRACE(broken.name);
        const std::string path = sampleModel(broken.file).string();
        Model model;
        StderrCapture capture;
        // The load is given the path as a string here, where the other tests pass a
        // filesystem::path.
        const std::string thrown = thrownMessage([&] { model.load(path); });
        const std::string written = capture.text();
        if (broken.reason != nullptr) {
            const std::string line = "Cannot load model \"" + path + "\": " + withPath(broken.reason, path);
            EXPECT_EQ(thrown, line);
            EXPECT_EQ(written, line + "\n");
            EXPECT_TRUE(model.getMeshes().empty());
            // A failed load also leaves path() empty, not set to the file that failed.
            EXPECT_EQ(model.path(), std::filesystem::path());
        } else {
            EXPECT_EQ(thrown, "");
            // Partial loads must write exactly the expected skip lines. An empty expectation means
            // nothing at all reached stderr.
            EXPECT_EQ(written, withPath(broken.skipped, path));
        }
        // Checked in both branches: error rows expect 0, partial rows the triangles that survived.
        EXPECT_EQ(model.triangleCount(), broken.triangles);
        // Whatever was kept can be drawn.
        model.setShader(quillbeck::test::makeLitShader(glm::mat4(1.0f), glm::mat4(1.0f)));
        model.render();
    }
    expectNoGlError();
}

TEST_F(ModelLoadTest, FailedLoadLeavesTheModelEmptyAndUsable) {
    const std::filesystem::path box = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    Model model;
    model.load(box);
    // ASSERT, because the rest of the test relies on a full model being replaced by the failed
    // load.
    ASSERT_EQ(model.triangleCount(), 12u);
    {
        // The capture is scoped to the failing load, so its error line is swallowed and stderr is
        // restored before the checks that follow.
        StderrCapture capture;
        const std::filesystem::path missingBin = sampleModel("glTF2/MissingBin/BoxTextured.gltf");
        EXPECT_EQ(thrownMessage([&] { model.load(missingBin); }),
                  "Cannot load model \"" + missingBin.string() + "\": GLTF: could not open referenced file \"BoxTextured0.bin\"");
    }
    // A failed load clears what the previous load left, resetting the bounds to zero rather than
    // keeping the old box.
    EXPECT_TRUE(model.getMeshes().empty());
    EXPECT_TRUE(model.getInstances().empty());
    EXPECT_EQ(model.vertexCount(), 0u);
    EXPECT_EQ(model.triangleCount(), 0u);
    EXPECT_EQ(model.bounds().min, glm::vec3(0.0f));
    EXPECT_EQ(model.bounds().max, glm::vec3(0.0f));
    // The same Model object accepts a new load after a failure.
    model.load(box);
    EXPECT_EQ(model.triangleCount(), 12u);
    EXPECT_EQ(model.getMeshes().size(), 1u);
    expectNoGlError();
}

// Two quads in a glTF with its buffer in a data URI: "quad" at z = 0 and "spiked", whose
// fourth corner lies at infinity. Nodes are given by the caller.
std::string quadsGltf(const std::string& nodes, const std::string& sceneNodes) {
    // The buffer holds both quads' positions, 2×4×3 floats or 96 bytes, followed by six 16-bit
    // indices, 12 bytes at offset 96, for the 108 bytes declared. The second position accessor
    // starts 48 bytes in. Both meshes share the indices: triangle 0,1,2 is finite in "spiked", but
    // 0,2,3 uses the infinite corner.
    const float inf = std::numeric_limits<float>::infinity();
    const float positions[2][4][3] = {
        {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}},
        {{-0.5f, -0.5f, 1.0f}, {0.5f, -0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}, {inf, 0.5f, 1.0f}},
    };
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::string bytes(reinterpret_cast<const char*>(positions), sizeof positions);
    bytes.append(reinterpret_cast<const char*>(indices), sizeof indices);
    return R"({"asset": {"version": "2.0"}, "scene": 0,
  "scenes": [{"nodes": )" + sceneNodes + R"(}],
  "nodes": )" + nodes + R"(,
  "meshes": [{"name": "quad", "primitives": [{"attributes": {"POSITION": 0}, "indices": 2}]},
             {"name": "spiked", "primitives": [{"attributes": {"POSITION": 1}, "indices": 2}]}],
  "accessors": [
    {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 0, "byteOffset": 48, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 1, "byteOffset": 0, "componentType": 5123, "count": 6, "type": "SCALAR"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96},
                  {"buffer": 0, "byteOffset": 96, "byteLength": 12}],
  "buffers": [{"byteLength": 108, "uri": "data:application/octet-stream;base64,)" +
           quillbeck::test::base64(bytes) + R"("}]})";
}

TEST_F(ModelLoadTest, NodesPlaceInstancesAndSkipWhatCannotBeDrawn) {
    TempDir directory;
    // "huge" has a scale of 1e39, beyond the float range, so its matrix is not finite and the node
    // is skipped. "left" and "right" both use mesh 0.
    const std::filesystem::path path = directory.write(
        "quads.gltf", quadsGltf(R"([{"name": "left", "mesh": 0, "translation": [-2, 0, 0]},
                                   {"name": "right", "mesh": 0, "translation": [2, 0, 0], "scale": [1, 3, 1]},
                                   {"name": "huge", "mesh": 0, "matrix": [1e39, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]},
                                   {"name": "spiked", "mesh": 1}])",
                                "[0, 1, 2, 3]"));
    Model model;
    StderrCapture capture;
    model.load(path);
    // The node message comes before the mesh message, and each line carries the file's path.
    EXPECT_EQ(capture.text(), "Skipping node \"huge\" in \"" + path.string() + "\": its transform is not finite\n"
                              "Skipping 1 triangles of mesh \"spiked\" in \"" + path.string() +
                                  "\": a position is not finite\n");

    // "quad" once in the buffers, drawn twice; "spiked" keeps one triangle.
    ASSERT_EQ(model.getMeshes().size(), 2u);
    // Three instances remain: left, right and spiked. "huge" is gone.
    ASSERT_EQ(model.getInstances().size(), 3u);
    EXPECT_EQ(model.getInstances()[0].mesh, 0u);
    EXPECT_EQ(model.getInstances()[1].mesh, 0u);
    EXPECT_EQ(model.getInstances()[2].mesh, 1u);
    // "spiked" still counts all 4 vertices after losing a triangle. Only its index count shrinks.
    EXPECT_EQ(model.vertexCount(), 4u + 4u + 4u);
    EXPECT_EQ(model.triangleCount(), 2u + 2u + 1u);
    // Three indices make up the single triangle kept from "spiked".
    EXPECT_EQ(model.getMeshes()[1]->getIndexCount(), 3u);
    // The right quad is stretched to y = +-1.5; the spiked quad's finite corners reach z = 1.
    EXPECT_EQ(model.bounds().min, glm::vec3(-2.5f, -1.5f, 0.0f));
    EXPECT_EQ(model.bounds().max, glm::vec3(2.5f, 1.5f, 1.0f));
    expectNoGlError();
}

}  // namespace

namespace {

// A file that does not exist: reading it first would write assimp's reason instead.
TEST(ModelWithoutContextTest, LoadingThrowsBeforeReadingTheFile) {
    // Uses no fixture, so no OpenGL context is current.
    nuv::talmo::opengl::object::Model model;
    quillbeck::test::StderrCapture capture;
    EXPECT_EQ(thrownMessage([&] { model.load("/nonexistent/model.obj"); }),
              "Model::load: no OpenGL context is current (create a Window first)");
    // The refusal is also written to stderr with a newline, and the model keeps no meshes.
    EXPECT_EQ(capture.text(), "Model::load: no OpenGL context is current (create a Window first)\n");
    EXPECT_TRUE(model.getMeshes().empty());
}

}  // namespace
