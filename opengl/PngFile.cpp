// PNG files written beside their target and renamed over it once complete.

#include "opengl/PngFile.h"

// Private to this file: a program that links us may carry its own copy of stb_image_write.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nuv::talmo::opengl {

namespace {

namespace fs = std::filesystem;

constexpr int rgbaBytes = 4;

std::string errnoReason(int error) {
    return std::generic_category().message(error);
}

// Why an existing target may not be replaced, or "" when it may (also when there is none).
std::string refusalOf(const fs::path& target) {
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) return errno == ENOENT ? "" : errnoReason(errno);
    if (S_ISDIR(status.st_mode)) return errnoReason(EISDIR);
    if (S_ISFIFO(status.st_mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(status.st_mode)) return "not a regular file (a character device)";
    if (S_ISBLK(status.st_mode)) return "not a regular file (a block device)";
    if (S_ISSOCK(status.st_mode)) return "not a regular file (a socket)";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    // Renaming over a file needs only the directory's permission; the file's own is kept
    // as the one that decides, as when it was written in place.
    if (access(target.c_str(), W_OK) != 0) return errnoReason(errno);
    return "";
}

// The file a symbolic link points at, so that the link survives; the path itself otherwise.
fs::path resolvedTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// A new file in the directory of `target`, created exclusively, open for writing.
struct NewFile {
    fs::path path;
    int fd = -1;
    int error = 0;
};

NewFile createBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    NewFile file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.path = directory / ("." + target.filename().string() + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(counter++) + ".tmp");
        file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0 || errno != EEXIST) break;
    }
    file.error = file.fd < 0 ? errno : 0;
    return file;
}

void appendBytes(void* buffer, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(buffer);
    const auto* begin = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

// 0, or the errno of the failed write.
int writeAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

// The new file's contents made durable and its mode set: 0, or the errno of the failure.
int finish(int fd, const fs::path& target, const std::vector<unsigned char>& png) {
    if (const int error = writeAll(fd, png)) return error;
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && fchmod(fd, status.st_mode & 07777) != 0) return errno;
    // Before the rename: a crash after it must find the new picture whole, not an empty file.
    if (fsync(fd) != 0) return errno;
    return 0;
}

// The rename itself is durable once the directory is; a failure here loses nothing, since
// the picture is complete under either name.
void syncDirectory(const fs::path& target) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

std::string writePngFile(const std::string& path, const Image& image) {
    const fs::path target = resolvedTarget(path);
    if (std::string refusal = refusalOf(target); !refusal.empty()) return refusal;

    std::vector<unsigned char> png;
    if (stbi_write_png_to_func(appendBytes, &png, image.width, image.height, rgbaBytes, image.rgba.data(),
                               image.width * rgbaBytes) == 0) {
        return "the PNG encoder failed";
    }

    const NewFile file = createBeside(target);
    if (file.fd < 0) return errnoReason(file.error);
    int error = finish(file.fd, target, png);
    if (close(file.fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(file.path.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(file.path.c_str());
        return errnoReason(error);
    }
    syncDirectory(target);
    return "";
}

}  // namespace nuv::talmo::opengl
