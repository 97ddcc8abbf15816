#pragma once

#include "opengl/Image.h"

namespace nuv::talmo::opengl::gl {

// The pixels (0, 0) to (width, height) of the read buffer of the bound read framebuffer as
// RGBA8, top row first. Packs into client memory whatever pixel-pack buffer and pack
// parameters the caller has set, and puts those back afterwards.
//
// Threading: on the thread whose GL context is current.
Image readPixelsTopRowFirst(int width, int height);

}  // namespace nuv::talmo::opengl::gl
