// Files built to take a loader down: each ends in the loader's error line, within its
// limits, and leaves the object empty and usable.

#include "opengl/Texture.h"
#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::Texture;
using nuv::talmo::opengl::object::Model;
using quillbeck::test::GlTest;
using quillbeck::test::sampleModel;
using quillbeck::test::StderrCapture;
using quillbeck::test::TempDir;
using quillbeck::test::thrownMessage;

using HostileModelTest = quillbeck::test::ModelTest;
using HostileImageTest = GlTest;

// Fuzzing inputs kept under the source tree.
std::filesystem::path reproducer(const std::string& name) {
    return std::filesystem::path(QUILLBECK_SOURCE_DIR) / "tests/fuzz/reproducers" / name;
}


// A model file, the load limits to use for it, and the reason expected after the "Cannot load
// model" prefix.
struct HostileModel {
    const char* file;
    Model::LoadLimits limits;
    const char* reason;
    // Also accepted: a file that reads far through memory before it crashes may pass the
    // memory limit first, depending on how the child is scheduled.
    const char* orReason = nullptr;
};

// For each file, the test loads a good model, sets the limits and loads the hostile file. The
// error must be thrown, written once to stderr and arrive within the time limit. It must leave the
// model empty, and the same Model must then load the box again.
TEST_F(HostileModelTest, FilesThatTakeAssimpDownEndInAnErrorWithinTheLimits) {
    using std::chrono::milliseconds;
    const HostileModel cases[] = {
        {"ply-truncated-hang.ply", {milliseconds(1500), std::size_t{256} << 20},
         "reading the file took longer than 1500 ms (Model::setLoadLimits raises the limits)"},
        {"ply-huge-count.ply", {milliseconds(30000), std::size_t{64} << 20},
         "reading the file needed more than 64 MiB (Model::setLoadLimits raises the limits)"},
        {"ply-segv.ply", {milliseconds(30000), std::size_t{64} << 20}, "the importer crashed (signal 11, Segmentation fault)",
         "reading the file needed more than 64 MiB (Model::setLoadLimits raises the limits)"},
        {"ply-assert.ply", {}, "Validation failed: aiMesh::mFaces[0].mNumIndices is 0"},
    };
    const std::filesystem::path box = sampleModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    for (const HostileModel& hostile : cases) {
        SCOPED_TRACE(hostile.file);
        const std::filesystem::path path = reproducer(hostile.file);
        Model model;
        // Loading the box first gives the model meshes, so the empty checks below show that the
        // failed load cleared them.
        model.load(box);
        ASSERT_TRUE(model.setLoadLimits(hostile.limits));
        StderrCapture capture;
        const auto start = std::chrono::steady_clock::now();
        const std::string thrown = thrownMessage([&] { model.load(path); });
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string linePrefix = "Cannot load model \"" + path.string() + "\": ";
        // An exact match with orReason is accepted. Any other message is compared against reason,
        // so a failure shows the main expected line.
        if (hostile.orReason == nullptr || thrown != linePrefix + hostile.orReason) {
            EXPECT_EQ(thrown, linePrefix + hostile.reason);
        }
        // The thrown message and the stderr line are the same text.
        EXPECT_EQ(capture.text(), thrown + "\n");
        // Allows 5 s beyond the time limit.
        EXPECT_LT(took, hostile.limits.time + std::chrono::seconds(5));
        EXPECT_TRUE(model.getMeshes().empty());
        EXPECT_EQ(model.triangleCount(), 0u);
        model.setLoadLimits({});
        model.load(box);
        // The textured box has 12 triangles, so the model is usable again after the failure.
        EXPECT_EQ(model.triangleCount(), 12u);
    }
    expectNoGlError();
}

// Three limit pairs are refused: zero time, negative time and zero memory. The defaults are 30 s
// and 512 MiB.
TEST_F(HostileModelTest, LimitsMustBePositive) {
    using std::chrono::milliseconds;
    const Model::LoadLimits refused[] = {{milliseconds(0), 1}, {milliseconds(-5), 1}, {milliseconds(1), 0}};
    Model model;
    const Model::LoadLimits defaults = model.getLoadLimits();
    EXPECT_EQ(defaults.time, std::chrono::seconds(30));
    EXPECT_EQ(defaults.memoryBytes, std::size_t{512} << 20);
    for (const Model::LoadLimits& limits : refused) {
        SCOPED_TRACE(limits.time.count());
        StderrCapture capture;
        EXPECT_FALSE(model.setLoadLimits(limits));
        // The kept values in the message are the defaults: 30000 ms and 512 << 20 = 536870912
        // bytes.
        EXPECT_EQ(capture.text(), "Model::setLoadLimits: the time and the memory must be more than 0 (kept 30000 ms, "
                                  "536870912 bytes)\n");
        // A refused call leaves both limits as they were.
        EXPECT_EQ(model.getLoadLimits().time, defaults.time);
        EXPECT_EQ(model.getLoadLimits().memoryBytes, defaults.memoryBytes);
    }
}

// A FIFO would block open() for ever; a device or a directory never make a model or an image.
TEST_F(HostileModelTest, NonRegularFilesAreRefusedWithoutBlocking) {
    // The FIFO carries a model suffix, yet the expected error still names only its file type.
    TempDir directory;
    const std::filesystem::path fifo = directory.path() / "pipe.glb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Loader {
        const char* name;
        const char* line;
        std::function<void(const std::filesystem::path&)> load;
    };
    const Loader loaders[] = {
        {"model", "Cannot load model", [](const std::filesystem::path& path) { Model().load(path); }},
        {"texture", "Cannot load texture", [](const std::filesystem::path& path) { Texture().loadFile(path); }},
    };
    for (const Loader& loader : loaders) {
        // A FIFO, a directory and a character device, each given to both loaders.
        for (const std::filesystem::path& path : {fifo, directory.path(), std::filesystem::path("/dev/zero")}) {
            SCOPED_TRACE(std::string(loader.name) + " " + path.string());
            StderrCapture capture;
            const std::string thrown = thrownMessage([&] { loader.load(path); });
            // The reason is the same for both loaders, and only the line prefix differs.
            EXPECT_EQ(thrown, std::string(loader.line) + " \"" + path.string() + "\": not a regular file");
            EXPECT_EQ(capture.text(), thrown + "\n");
        }
    }
    expectNoGlError();
}

// The CRC-32 of PNG chunks.
std::uint32_t crc32(const std::string& bytes) {
    // Works bit by bit, least significant bit first. The mask 0u - (crc & 1u) is all ones only
    // when the low bit is set, so the constant is XORed in only then.
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The register starts at all ones and is inverted at the end, as the PNG chunk CRC requires.
    return ~crc;
}

// Writes the most significant byte first. For example, 8192 (0x2000) becomes 00 00 20 00.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// The sample PNG with another size in its header (and the header's CRC to match).
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    // After the 8-byte signature comes the IHDR chunk: its length at 8, its type at 12, and its 13
    // data bytes from 16, starting with the width and then the height.
    std::string bytes = readFile(sampleModel("glTF2/BoxTextured-glTF/CesiumLogoFlat.png"));
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    // The CRC covers the type and the data (4 + 13 = 17 bytes from offset 12), and is stored at 16
    // + 13 = 29.
    putBigEndian(bytes, 29, crc32(bytes.substr(12, 17)));
    return bytes;
}

// Image bytes and the expected reason after "Cannot load texture \"hostile\": ".
struct HostileImage {
    const char* name;
    std::string bytes;
    std::string reason;  // "" when the image loads
};

// The driver's maximum texture size is read first, because two expected messages quote it.
TEST_F(HostileImageTest, DeclaredSizesAreCheckedBeforeDecodingAndCorruptDataIsRefused) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const std::string spider = readFile(sampleModel("OBJ/SpiderTex.jpg"));
    // Declares 8192 x 8192 but keeps the sample's small data, so the byte-count check refuses it.
    const std::string huge = pngDeclaring(8192, 8192);
    // 16384 x 16384 is 268435456 pixels, over the 67108864 (8192 x 8192) allowed. The cut PPM has
    // a 17-byte header ("P6\n" is 3 bytes, "4000 4000\n" is 10, "255\n" is 4) plus 100 bytes, so
    // 117 bytes in all. Only the final 8-bit PGM, 3 x 2 with 6 bytes, loads.
    const HostileImage cases[] = {
        {"BMP cut short, declaring 16384 x 16384", readFile(reproducer("truncated-16k.bmp")),
         "declares 16384 x 16384, more than the 67108864 pixels a texture may have"},
        {"BMP cut short, declaring 37 x 13303831", readFile(reproducer("truncated-tall.bmp")),
         "declares 37 x 13303831, larger than the driver's limit of " + std::to_string(maxSize)},
        {"BMP of width 0", readFile(reproducer("zero-width.bmp")), "declares 0 x 1: no pixels"},
        {"BMP cut to 2000 bytes", readFile(sampleModel("MD2/faerie2.bmp")).substr(0, 2000),
         "declares 220 x 193, more than its 2000 bytes can hold"},
        {"run-length HDR cut short", readFile(reproducer("truncated-rle.hdr")),
         "Radiance HDR images are not read (PNG, JPEG, BMP, TGA and PNM are)"},
        {"GIF", "GIF89a\x01\x00\x01\x00", "GIF images are not read (PNG, JPEG, BMP, TGA and PNM are)"},
        {"JPEG with a corrupt Huffman table", readFile(reproducer("corrupt-huffman.jpg")),
         "corrupt or truncated JPEG data: Bogus Huffman table definition"},
        {"JPEG cut in half", spider.substr(0, spider.size() / 2),
         "corrupt or truncated JPEG data: Premature end of JPEG file"},
        {"PNG declaring 8192 x 8192", huge,
         "declares 8192 x 8192, more than its " + std::to_string(huge.size()) + " bytes can hold"},
        {"PNG declaring more than the driver allows", pngDeclaring(static_cast<std::uint32_t>(maxSize) + 1, 4),
         "declares " + std::to_string(maxSize + 1) + " x 4, larger than the driver's limit of " +
             std::to_string(maxSize)},
        {"PNG declaring width 0", pngDeclaring(0, 4), "corrupt or truncated PNG data: Invalid IHDR data"},
        {"PPM cut short", std::string("P6\n4000 4000\n255\n") + std::string(100, '\x7f'),
         "declares 4000 x 4000, more than its 117 bytes can hold"},
        {"16-bit PGM", std::string("P5 3 2 65535\n") + std::string(12, '\x7f'),
         "16-bit PNM images are not read (8-bit ones are)"},
        {"PPM with a ten-digit width", std::string("P6 2147483648 1 255\n") + std::string(100, '\x7f'),
         "a PNM header number has more than 9 digits"},
        {"PPM with a comment and a ten-digit maximum", std::string("P6 # x\n1 1 4294967295\n") + std::string(6, '\x7f'),
         "a PNM header number has more than 9 digits"},
        {"8-bit PGM", std::string("P5 3 2 255\n") + std::string(6, '\x7f'), ""},
    };
    for (const HostileImage& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        Texture texture;
        StderrCapture capture;
        const std::string thrown =
            thrownMessage([&] { texture.loadMemory(hostile.bytes.data(), hostile.bytes.size(), "hostile"); });
        const std::string written = capture.text();
        // A successful load writes nothing, throws nothing and leaves a texture id.
        if (hostile.reason.empty()) {
            EXPECT_EQ(thrown, "");
            EXPECT_EQ(written, "");
            EXPECT_NE(texture.id(), 0u);
            continue;
        }
        // A failed load leaves the texture with id 0 and width 0.
        EXPECT_EQ(thrown, "Cannot load texture \"hostile\": " + hostile.reason);
        EXPECT_EQ(written, thrown + "\n");
        EXPECT_EQ(texture.id(), 0u);
        EXPECT_EQ(texture.width(), 0);
    }
    expectNoGlError();
}

// Top half red, bottom half blue, 16 x 16.
std::vector<unsigned char> twoBands() {
    // Rows are stored top row first: rows 0 to 7 are red and rows 8 to 15 are blue, 16 x 16 x 4 =
    // 1024 bytes.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) rgba.insert(rgba.end(), {static_cast<unsigned char>(y < 8 ? 255 : 0), 0,
                                                              static_cast<unsigned char>(y < 8 ? 0 : 255), 255});
    }
    return rgba;
}

std::string encodePng(std::vector<unsigned char> rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 16;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, given no buffer, only sets `size`. The second writes into a buffer of that
    // size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
    return bytes;
}

std::string encodeJpeg(std::vector<unsigned char> rgba) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates `buffer` as it writes, and it is released with free once copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 4;
    // A libjpeg-turbo extension that accepts four-byte RGBA input.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < 16) {
        // Each row is 16 texels × 4 bytes, so scanline n starts at byte n × 64.
        JSAMPROW row = rgba.data() + info.next_scanline * 16 * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// Stored bottom row first: texel 0 is the bottom-left (blue), the last one top-right (red).
TEST_F(HostileImageTest, PngAndJpegAreStoredBottomRowFirst) {
    const std::pair<const char*, std::string> files[] = {{"PNG", encodePng(twoBands())},
                                                         {"JPEG", encodeJpeg(twoBands())}};
    for (const auto& [format, bytes] : files) {
        SCOPED_TRACE(format);
        Texture texture;
        // Both images are loaded with the linear colour space.
        texture.loadMemory(bytes.data(), bytes.size(), format, Texture::ColorSpace::Linear);
        ASSERT_EQ(texture.width(), 16);
        ASSERT_EQ(texture.height(), 16);
        std::vector<glm::u8vec4> texels(16 * 16);
        glBindTexture(GL_TEXTURE_2D, texture.id());
        // Read back tightly packed into the 16 × 16 buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // JPEG is lossy: a tolerance of 8 in 255 at quality 100.
        EXPECT_TRUE(quillbeck::test::colorNear(texels.front(), {0, 0, 1, 1}, 8));
        EXPECT_TRUE(quillbeck::test::colorNear(texels.back(), {1, 0, 0, 1}, 8));
    }
    expectNoGlError();
}

}  // namespace
