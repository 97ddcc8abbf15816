// Every file of assimp-testmodels in a format that is on by default, through Model::load
// and through assimp in this process with the same importers, properties and
// post-processing: the model loads exactly when assimp reads the file, with what assimp's
// scene holds by Model's rules (triangles with finite positions, nodes with finite
// transforms) as its counts and bounds.

#include "opengl/object/Model.h"
#include "opengl/model/ModelFormats.h"
#include "tests/model/ModelTest.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Bounds;
using nuv::talmo::opengl::object::Model;
using nuv::talmo::opengl::model::ModelFormats;
using quillbeck::test::StderrCapture;
using quillbeck::test::thrownMessage;

using SampleCorpusTest = quillbeck::test::ModelTest;

const std::filesystem::path corpus = "/usr/share/assimp/models";

// What Model should make of assimp's scene.
struct Expected {
    // loads stays false and reason holds assimp's error string when either read step returns no
    // scene.
    bool loads = false;
    std::string reason;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    // The bounds start inverted, so the first point sets both corners; with no drawn vertex they
    // stay inverted, which is why the test skips the bounds check when there are no triangles.
    glm::vec3 low{std::numeric_limits<float>::max()};
    glm::vec3 high{std::numeric_limits<float>::lowest()};
};

bool finite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const aiMatrix4x4& m) {
    // The 16 values are read from a1 onwards, which relies on aiMatrix4x4 storing its elements
    // contiguously.
    const float* values = &m.a1;
    return std::all_of(values, values + 16, [](float value) { return std::isfinite(value); });
}

// Walks the node tree depth-first, composing transforms parent first; a node whose composed
// transform is not finite returns before recursing, so its whole subtree is left out. A mesh that
// several nodes reference is counted once for each of them.
void addNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, Expected& expected) {
    const aiMatrix4x4 transform = parent * node.mTransformation;
    if (!finite(transform)) return;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        // drawn marks the vertices that a kept triangle uses; only those count towards the bounds,
        // while the vertex count takes every vertex of a mesh that keeps at least one triangle.
        std::vector<bool> drawn(mesh.mNumVertices);
        std::uint64_t kept = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Faces that are not triangles are skipped, as is any triangle with a non-finite
            // corner.
            if (face.mNumIndices != 3) continue;
            const unsigned* index = face.mIndices;
            if (!finite(mesh.mVertices[index[0]]) || !finite(mesh.mVertices[index[1]]) ||
                !finite(mesh.mVertices[index[2]])) {
                continue;
            }
            drawn[index[0]] = drawn[index[1]] = drawn[index[2]] = true;
            ++kept;
        }
        // A mesh with no kept triangle adds neither vertices nor triangles.
        if (kept == 0) continue;
        expected.vertices += mesh.mNumVertices;
        expected.triangles += kept;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            if (!drawn[v]) continue;
            const aiVector3D point = transform * mesh.mVertices[v];
            expected.low = glm::min(expected.low, glm::vec3(point.x, point.y, point.z));
            expected.high = glm::max(expected.high, glm::vec3(point.x, point.y, point.z));
        }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) addNode(scene, *node.mChildren[i], transform, expected);
}

// Reads the file in two steps, first with validation only and then with post-processing applied; a
// null scene from either step gives loads false together with the importer's error string.
Expected readInProcess(const std::filesystem::path& path) {
    Assimp::Importer importer;
    ModelFormats::keepDefaultImporters(importer);
    // Point and line primitives are dropped by the SortByPType step, so only the triangle faces
    // remain to be counted.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);  // as Model sets it
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_ValidateDataStructure);
    if (scene != nullptr) {
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                             aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                             aiProcess_ValidateDataStructure);
    }
    Expected expected;
    if (scene == nullptr) {
        expected.reason = importer.GetErrorString();
        return expected;
    }
    expected.loads = true;
    addNode(*scene, *scene->mRootNode, aiMatrix4x4(), expected);
    return expected;
}

bool readByDefault(const std::filesystem::path& path) {
    // A file belongs to the corpus when ModelFormats gives no refusal reason for its path.
    return ModelFormats::refusal(path).empty();
}

// Equal within a millionth of the model's size: the two sides multiply the transforms in
// different orders.
bool near(const glm::vec3& a, const glm::vec3& b, float size) {
    // The tolerance scales with the diagonal of the bounds and never drops below 1e-5; for
    // example, a diagonal of 200 allows 0.002 on each axis.
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(1e-5f * std::max(size, 1.0f))));
}

TEST_F(SampleCorpusTest, DefaultFormatFilesLoadExactlyWhenAssimpReadsThemWithTheSameCounts) {
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && readByDefault(entry.path())) files.push_back(entry.path());
    }
    // Sorting makes the order of the files, and so of the traced failures, the same on every run.
    std::sort(files.begin(), files.end());
    int bothLoad = 0;
    int bothRefuse = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const Expected expected = readInProcess(file);
        Model model;
        StderrCapture capture;  // skipped parts are reported; only the outcome is compared here
        const std::string thrown = thrownMessage([&] { model.load(file); });
        // An empty message is taken to mean that Model loaded the file.
        EXPECT_EQ(thrown.empty(), expected.loads) << thrown << " / in this process: " << expected.reason;
        if (!thrown.empty() || !expected.loads) {
            // Only refusals on both sides are tallied here; a mismatch has already failed the
            // EXPECT_EQ above, and the summary counts it as the remainder.
            bothRefuse += !thrown.empty() && !expected.loads;
            continue;
        }
        ++bothLoad;
        EXPECT_EQ(model.vertexCount(), expected.vertices);
        EXPECT_EQ(model.triangleCount(), expected.triangles);
        // With no triangles the expected bounds are still inverted, so they are not compared.
        if (expected.triangles == 0) continue;
        const Bounds bounds = model.bounds();
        const float size = glm::length(expected.high - expected.low);
        EXPECT_TRUE(near(bounds.min, expected.low, size) && near(bounds.max, expected.high, size));
    }
    std::cout << files.size() << " files of the default formats: " << bothLoad << " load both ways, " << bothRefuse
              << " are refused both ways, " << files.size() - bothLoad - bothRefuse
              << " load one way only\n";
    expectNoGlError();
}

}  // namespace
