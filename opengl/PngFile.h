#pragma once

#include "opengl/Image.h"

#include <string>

namespace nuv::talmo::opengl {

// Writes `image` to `path` as a PNG without ever destroying what was there: the picture goes
// to a new file beside the target (same directory, a unique hidden name), is flushed to the
// disk, and only then renamed over the target. A failure at any step (a full disk, a missing
// folder, no permission) removes the new file and leaves the target as it was.
//
// A target that exists must be a regular file the caller may write; a directory ("Is a
// directory"), a FIFO, a device or a socket ("not a regular file (a FIFO)" and so on) is
// refused before anything is opened, so nothing blocks. A symbolic link is followed: the
// file it points at is replaced and the link stays. A replaced file keeps its permission
// bits; a new one gets the usual 0666 less the umask.
//
// Returns the reason on failure, in plain words without the path, or "" on success.
std::string writePngFile(const std::string& path, const Image& image);

}  // namespace nuv::talmo::opengl
