#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Model;
using nuv::talmo::opengl::shader::LitShader;
using quillbeck::test::colorNear;
using quillbeck::test::makeLitShader;
using quillbeck::test::ModelTest;
using quillbeck::test::readPixel;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::TempDir;
using quillbeck::test::toSrgb;

using ModelRenderTest = ModelTest;

// Looks down -z at [-0.6, 0.6] squared.
const glm::mat4 frontProjection = glm::ortho(-0.6f, 0.6f, -0.6f, 0.6f, -10.0f, 10.0f);

// Every channel of a linear colour as the lit shader writes it.
glm::vec4 encoded(glm::vec3 linear) {
    return {toSrgb(linear.r), toSrgb(linear.g), toSrgb(linear.b), 1.0f};
}

// Light straight from the camera at full strength, no ambient: a face turned to the camera
// shows its base colour.
void lightFromTheCamera(LitShader& shader) {
    shader.setLightDirection({0.0f, 0.0f, 1.0f});
    shader.setLightColor(glm::vec3(1.0f));
    shader.setAmbientColor(glm::vec3(0.0f));
}

// An 8-bit RGBA image decoded independently of the code under test, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> texels;

    explicit Image(const std::string& path) {
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
        if (data != nullptr) texels.assign(reinterpret_cast<glm::u8vec4*>(data),
                                           reinterpret_cast<glm::u8vec4*>(data) + width * height);
        stbi_image_free(data);
    }
    glm::u8vec4 at(int x, int y) const { return texels[static_cast<std::size_t>(y * width + x)]; }
    // Whether every texel within `radius` of (x, y) has the colour of (x, y).
    bool uniformAround(int x, int y, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const int nx = std::clamp(x + dx, 0, width - 1);
                const int ny = std::clamp(y + dy, 0, height - 1);
                const glm::ivec4 difference = glm::abs(glm::ivec4(at(nx, ny)) - glm::ivec4(at(x, y)));
                if (std::max({difference.r, difference.g, difference.b}) > 2) return false;
            }
        }
        return true;
    }
};

// The front face (z = +0.5 after the node transform) of the sample box, read with assimp:
// its corners' x, y and uv.
struct FaceCorner {
    glm::vec2 position;
    glm::vec2 uv;
};

std::vector<FaceCorner> frontFace(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    std::vector<FaceCorner> corners;
    if (scene == nullptr) return corners;
    // Root node matrix, then its one child with the mesh.
    const aiMatrix4x4 transform = scene->mRootNode->mTransformation * scene->mRootNode->mChildren[0]->mTransformation;
    const aiMesh& mesh = *scene->mMeshes[0];
    const aiMatrix3x3 rotation(transform);
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        const aiVector3D position = transform * mesh.mVertices[i];
        const aiVector3D normal = rotation * mesh.mNormals[i];
        if (std::abs(position.z - 0.5f) < 1e-4f && normal.z > 0.99f) {
            corners.push_back({{position.x, position.y}, {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y}});
        }
    }
    return corners;
}

// uv at `point` on the face: the face is a parallelogram, so uv is affine in x and y.
glm::vec2 uvAt(const std::vector<FaceCorner>& corners, glm::vec2 point) {
    const FaceCorner& a = corners[0];
    const FaceCorner& b = corners[1];
    const FaceCorner& c = corners[2];
    const glm::mat2 edges(b.position - a.position, c.position - a.position);
    const glm::vec2 weights = glm::inverse(edges) * (point - a.position);
    return a.uv + weights.x * (b.uv - a.uv) + weights.y * (c.uv - a.uv);
}

TEST_F(ModelRenderTest, TexturedBoxShowsTheImageTexelsWhereItsUvsPlaceThem) {
    const std::string path = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").string();
    const Image image(sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png").string());
    ASSERT_EQ(image.width, 211);
    const std::vector<FaceCorner> corners = frontFace(path);
    ASSERT_EQ(corners.size(), 4u);

    const auto shader = makeLitShader(frontProjection, glm::mat4(1.0f));
    lightFromTheCamera(*shader);
    Model model;
    model.load(path);
    model.setShader(shader);
    model.render();
    expectNoGlError();

    // Screen points on a grid inside the face whose texel lies in a patch of one colour
    // (so filtering cannot change it); the texture repeats.
    int compared = 0;
    std::set<std::uint32_t> colors;
    for (int gy = 1; gy < 12; ++gy) {
        for (int gx = 1; gx < 12; ++gx) {
            const glm::vec2 point(-0.5f + gx / 12.0f, -0.5f + gy / 12.0f);
            const glm::vec2 uv = uvAt(corners, point);
            // assimp gives uv with v up from the bottom of the image.
            const glm::vec2 wrapped = uv - glm::floor(uv);
            const int tx = std::min(static_cast<int>(wrapped.x * image.width), image.width - 1);
            const int ty = std::min(static_cast<int>((1.0f - wrapped.y) * image.height), image.height - 1);
            if (!image.uniformAround(tx, ty, 4)) continue;
            const glm::u8vec4 texel = image.at(tx, ty);
            const glm::ivec2 pixel = glm::ivec2(glm::floor((point + 0.6f) / 1.2f * float(targetSize)));
            SCOPED_TRACE(testing::Message() << "uv " << uv.x << ", " << uv.y);
            EXPECT_TRUE(colorNear(readPixel(pixel.x, pixel.y), glm::vec4(texel) / 255.0f, 3));
            colors.insert(texel.r << 16 | texel.g << 8 | texel.b);
            ++compared;
        }
    }
    EXPECT_GE(compared, 20);
    EXPECT_GE(colors.size(), 2u);  // not one flat colour, which any mapping would match
}

// Two faces of a roof, both seen from +z: "east" turned to +x, "west" to -x.
std::string roofObj() {
    return "v 0 -0.5 0\nv 0 0.5 0\nv 0.5 0.5 -0.5\nv 0.5 -0.5 -0.5\n"
           "v -0.5 -0.5 -0.5\nv -0.5 0.5 -0.5\n"
           "vn 0.70710678 0 0.70710678\nvn -0.70710678 0 0.70710678\n"
           "o east\nf 1//1 4//1 3//1 2//1\n"
           "o west\nf 5//2 1//2 2//2 6//2\n";
}

// Pixels of the target that something was drawn on.
int coveredPixels(const std::vector<glm::u8vec4>& pixels) {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](glm::u8vec4 p) { return p.a != 0; }));
}

// Seen from the front, the box fills a square; as a wireframe it is the outlines of its
// triangles only, and the caller's polygon mode is back afterwards.
TEST_F(ModelRenderTest, WireframeDrawsTheTrianglesOutlinesOnly) {
    const auto shader = makeLitShader(frontProjection, glm::mat4(1.0f));
    lightFromTheCamera(*shader);
    Model model;
    model.load(sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"));
    model.setShader(shader);
    model.render();
    const int filled = coveredPixels(readTarget());

    clearTarget();
    model.setWireframe(true);
    model.render();
    const int edges = coveredPixels(readTarget());
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    expectNoGlError();

    // The front square is about 107 pixels wide: filled it covers some 11,000 pixels, its
    // outline and diagonals a few hundred.
    EXPECT_GT(filled, 10000);
    EXPECT_GT(edges, 4 * 100);
    EXPECT_LT(edges, filled / 10);
}

TEST_F(ModelRenderTest, FaceTurnedToTheLightIsBrighterAndTheLightFollowsTheCamera) {
    TempDir directory;
    Model model;
    model.load(directory.write("roof.obj", roofObj()));
    ASSERT_EQ(model.triangleCount(), 4u);

    // Light from the camera's right: the east face gets cos 45 degrees of it.
    auto drawWith = [&](const glm::mat4& view, const glm::mat4& modelMatrix) {
        clearTarget();
        const auto shader = makeLitShader(frontProjection, view);
        shader->setLightDirection({1.0f, 0.0f, 0.0f});
        model.setShader(shader);
        model.setModelMatrix(modelMatrix);
        model.render();
        return std::pair{readPixel(3 * targetSize / 4, targetSize / 2), readPixel(targetSize / 4, targetSize / 2)};
    };
    const auto [east, west] = drawWith(glm::mat4(1.0f), glm::mat4(1.0f));
    // Without an MTL file both faces get assimp's default grey.
    const glm::vec3 base(model.material(0).baseColorFactor);
    const glm::vec3 ambient = LitShader::defaultAmbientColor;
    const glm::vec3 light = LitShader::defaultLightColor;
    EXPECT_TRUE(colorNear(east, encoded(base * (ambient + light * std::sqrt(0.5f))), 2));
    EXPECT_TRUE(colorNear(west, encoded(base * ambient), 2));
    EXPECT_GT(east.r, west.r + 60);

    // The camera orbits a quarter turn and the model turns with it: the light moves with
    // the camera, so the picture stays as it was.
    const glm::mat4 orbit = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const auto [eastTurned, westTurned] = drawWith(glm::inverse(orbit), orbit);
    EXPECT_TRUE(colorNear(eastTurned, glm::vec4(east) / 255.0f, 1));
    EXPECT_TRUE(colorNear(westTurned, glm::vec4(west) / 255.0f, 1));
    expectNoGlError();
}

// Two quads side by side facing +z, each with its own material; the right one has grey
// vertex colours. `mapKd` names a texture for both materials ("" for none).
void writeTwoMaterials(const TempDir& directory, const std::string& mapKd) {
    const std::string map = mapKd.empty() ? "" : "map_Kd " + mapKd + "\n";
    directory.write("two.mtl", "newmtl red\nKd 1 0 0\n" + map + "newmtl green\nKd 0 1 0\n" + map);
    directory.write("two.obj", "mtllib two.mtl\n"
                               "v -0.5 -0.5 0 1 1 1\nv 0 -0.5 0 1 1 1\nv 0 0.5 0 1 1 1\nv -0.5 0.5 0 1 1 1\n"
                               "v 0 -0.5 0 0.5 0.5 0.5\nv 0.5 -0.5 0 0.5 0.5 0.5\nv 0.5 0.5 0 0.5 0.5 0.5\n"
                               "v 0 0.5 0 0.5 0.5 0.5\n"
                               "vt 0 0\nvn 0 0 1\n"
                               "o left\nusemtl red\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"
                               "o right\nusemtl green\nf 5/1/1 6/1/1 7/1/1 8/1/1\n");
}

TEST_F(ModelRenderTest, EachMeshDrawsWithItsOwnMaterialTimesVertexColour) {
    TempDir directory;
    writeTwoMaterials(directory, "");
    const auto shader = makeLitShader(frontProjection, glm::mat4(1.0f));
    lightFromTheCamera(*shader);
    Model model;
    model.load(directory.path() / "two.obj");
    ASSERT_EQ(model.getMeshes().size(), 2u);
    model.setShader(shader);
    model.render();
    EXPECT_TRUE(colorNear(readPixel(targetSize / 4, targetSize / 2), encoded({1.0f, 0.0f, 0.0f}), 2));
    EXPECT_TRUE(colorNear(readPixel(3 * targetSize / 4, targetSize / 2), encoded({0.0f, 0.5f, 0.0f}), 2));
    expectNoGlError();
}

TEST_F(ModelRenderTest, UnreadableTextureIsReportedOnceAndItsMeshesKeepTheirBaseColour) {
    TempDir directory;
    writeTwoMaterials(directory, "missing.png");
    const auto shader = makeLitShader(frontProjection, glm::mat4(1.0f));
    lightFromTheCamera(*shader);
    Model model;
    StderrCapture capture;
    model.load(directory.path() / "two.obj");
    EXPECT_EQ(capture.text(),
              "Cannot load texture \"" + (directory.path() / "missing.png").string() + "\": no such file\n");
    ASSERT_EQ(model.getMeshes().size(), 2u);
    EXPECT_FALSE(model.material(0).baseColorTexture);
    model.setShader(shader);
    model.render();
    EXPECT_TRUE(colorNear(readPixel(targetSize / 4, targetSize / 2), encoded({1.0f, 0.0f, 0.0f}), 2));
    EXPECT_TRUE(colorNear(readPixel(3 * targetSize / 4, targetSize / 2), encoded({0.0f, 0.5f, 0.0f}), 2));
    expectNoGlError();
}

}  // namespace
