// Which files Model reads: the formats on by default load, the others are refused by name
// until Model::setAllFormats(true), and renaming a file does not reach an importer that is off.

#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Model;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::TempDir;
using quillbeck::test::thrownMessage;

using ModelFormatsTest = quillbeck::test::ModelTest;

// Leaves the process-wide setting as the other tests expect it, whatever the test did.
struct DefaultFormatsAfterwards {
    // The destructor turns every format back off when the test ends, even after a failed EXPECT.
    // Several rows near the end of the table turn all formats on, and later tests would otherwise
    // start with them still on.
    ~DefaultFormatsAfterwards() { Model::setAllFormats(false); }
};

// This text and onByDefault are pasted into the expected reasons, so they must match Model's
// wording character for character.
const std::string enable = "Model::setAllFormats(true) enables every assimp format";
const std::string onByDefault = "(on by default: .gltf .glb .obj .ply .stl .fbx .3ds .dae)";

// One row of the table. allFormats is applied before the load. When reason is empty the row must
// load; otherwise it must be refused with that reason.
struct FormatCase {
    const char* name;
    bool allFormats;
    std::filesystem::path file;
    std::uint64_t triangles;  // when it loads
    std::string reason;       // when it is refused; "<path>" stands for the file
};

// Copies a sample under a new name into the temporary directory. std::filesystem::copy_file throws
// if the target already exists, so each name can be used only once per directory.
std::filesystem::path copyAs(const TempDir& directory, const std::filesystem::path& from, const std::string& name) {
    const std::filesystem::path to = directory.path() / name;
    std::filesystem::copy_file(from, to);
    return to;
}

TEST_F(ModelFormatsTest, DefaultFormatsLoadOthersAreRefusedByNameUntilAllAreOn) {
    // Precondition: the process-wide flag starts off, so the default-format rows see the default
    // setting.
    EXPECT_FALSE(Model::getAllFormats());
    const DefaultFormatsAfterwards restore;
    const TempDir directory;
    const std::filesystem::path xFile = sampleModel("X/test_cube_text.x");
    const std::filesystem::path lwoFile = sampleModel("LWO/LWO2/nonplanar_polygon.lwo");
    const std::filesystem::path glb = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    const std::string xOff = "\".x\" files (Direct3D XFile Importer) are off by default; " + enable;
    // The braced initializers run in order, so "cube.gltf" is created by the "X renamed .gltf" row
    // before the later all-formats row names it directly. "missing.x" is never created, so that
    // row only passes if the file is refused by its extension before anything opens it.
    const FormatCase cases[] = {
        {"glTF 2", false, sampleModel("glTF2/BoxTextured-glTF/BoxTextured.gltf"), 12, ""},
        {"glTF 2 binary", false, glb, 12, ""},
        {"glTF 1", false, sampleModel("glTF/BoxTextured-glTF/BoxTextured.gltf"), 12, ""},
        {"OBJ", false, sampleModel("OBJ/box.obj"), 12, ""},
        {"PLY", false, sampleModel("PLY/cube.ply"), 12, ""},
        {"STL", false, sampleModel("STL/triangle.stl"), 1, ""},
        {"FBX", false, sampleModel("FBX/box.fbx"), 12, ""},
        {"3DS, upper-case extension", false, sampleModel("3DS/cube_with_diffuse_texture.3DS"), 12, ""},
        {"Collada", false, sampleModel("Collada/cube_tristrips.dae"), 12, ""},
        {"upper-case glb", false, copyAs(directory, glb, "BOX.GLB"), 12, ""},
        {"X", false, xFile, 0, xOff},
        {"LightWave", false, lwoFile, 0,
         "\".lwo\" files (LightWave/Modo Object Importer) are off by default; " + enable},
        {"missing X file: refused before it is opened", false, directory.path() / "missing.x", 0, xOff},
        {"3DS project", false, copyAs(directory, sampleModel("3DS/cube_with_diffuse_texture.3DS"), "cube.prj"), 0,
         "\".prj\" files (Discreet 3DS Importer) are off by default; " + enable},
        {"no importer's extension", false, sampleModel("invalid/readme.txt"), 0,
         "no format that is on reads \".txt\" files " + onByDefault + "; " + enable},
        {"no extension", false, copyAs(directory, glb, "box"), 0,
         "no format that is on reads files without an extension " + onByDefault + "; " + enable},
        // The glTF importers turn the file down; assimp would then hand it to the X importer.
        {"X renamed .gltf", false, copyAs(directory, xFile, "cube.gltf"), 0,
         "No suitable reader found for the file format of file \"<path>\"."},
        {"X, all formats on", true, xFile, 12, ""},
        {"LightWave, all formats on", true, lwoFile, 11, ""},
        {"X renamed .gltf, all formats on", true, directory.path() / "cube.gltf", 12, ""},
        {"X without an extension, all formats on", true, copyAs(directory, xFile, "cube"), 12, ""},
        {"no importer's extension, all formats on", true, sampleModel("invalid/readme.txt"), 0,
         "No suitable reader found for the file format of file \"<path>\"."},
    };
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        // The flag is set for every row rather than once, so rows with it on and off can be mixed
        // in any order.
        Model::setAllFormats(format.allFormats);
        EXPECT_EQ(Model::getAllFormats(), format.allFormats);
        const std::string path = format.file.string();
        Model model;
        StderrCapture capture;
        // thrownMessage runs the load inside the capture. The rows that load successfully expect
        // an empty message here.
        const std::string thrown = thrownMessage([&] { model.load(format.file); });
        // An empty reason marks a row that must load and report its triangle count.
        if (format.reason.empty()) {
            EXPECT_EQ(thrown, "");
            EXPECT_EQ(model.triangleCount(), format.triangles);
            continue;
        }
        std::string reason = format.reason;
        // Only the first "<path>" is replaced, and 6 is its length. For example, "...of file
        // \"<path>\"." becomes "...of file \"/tmp/x/cube.gltf\"." using the real path.
        if (const std::size_t at = reason.find("<path>"); at != std::string::npos) reason.replace(at, 6, path);
        const std::string line = "Cannot load model \"" + path + "\": " + reason;
        EXPECT_EQ(thrown, line);
        // A refused load both throws and writes the same line to stderr, with a newline added.
        EXPECT_EQ(capture.text(), line + "\n");
        EXPECT_TRUE(model.getMeshes().empty());
    }
    // GL errors are checked once, after all rows, so an error left by any load fails the test.
    expectNoGlError();
}

}  // namespace
