#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// What the library and its import helper (talmo_opengl_import) say to each other over the
// helper's channel, a Unix stream socket that is descriptor 3 in the helper.
//
// The library starts the helper as `talmo_opengl_import <version> <library's pid>` and then
// sends requests, one at a time:
//   u32 length of the rest, u8 all formats (0 or 1), u64 memory limit in bytes, the path.
// The helper answers each with `accepted` as soon as it has read the request (before it
// opens any file), then with one frame: a status byte, the payload's length (u64) and the
// payload. Numbers are in the host's byte order: both ends are built together.
//
// Internal to Model; not part of the library's interface.
namespace nuv::talmo::opengl::model::protocol {

// Changes whenever either end's messages change; a helper of another version exits with
// `wrongVersion` before reading anything.
constexpr int version = 1;
constexpr int wrongVersion = 3;
// The helper could not confine itself before reading any file (see Sandbox.h).
constexpr int cannotConfine = 4;
constexpr int channel = 3;

constexpr char accepted = 'A';
// Payload: the dropped-triangle counts (u32 count; per mesh: u32 name length, the name,
// u64 triangles), then the scene as ScenePack wrote it.
constexpr char sceneFollows = 'S';
// Payload: why the file cannot be read.
constexpr char reasonFollows = 'E';
// No payload: the import needed more memory than the request allowed; the helper exits.
constexpr char memoryPassed = 'M';

constexpr std::size_t frameHeaderSize = 1 + sizeof(std::uint64_t);

// Blocking writes and reads of whole buffers; false when the other end is gone.
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

inline bool readAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace nuv::talmo::opengl::model::protocol
