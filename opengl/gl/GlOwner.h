#pragma once

#include "opengl/GlContext.h"

namespace nuv::talmo::opengl::gl {

// The context an object's GL names were made in, and the one rule for deleting them: only
// while that context is current (GlContext::isCurrent), since the same names in another
// context are that context's objects. Mesh, InstanceBuffer, Shader, Texture, GlyphAtlas and
// Text each keep one and ask it before every glDelete*.
//
// Moving hands the record over and leaves the source without one.
//
// Threading: contexts are current per thread; the answers are for the calling thread.
class GlOwner {
public:
    GlOwner() = default;
    GlOwner(GlOwner&& other) noexcept : owner(other.owner) { other.owner = nullptr; }
    GlOwner& operator=(GlOwner&& other) noexcept {
        owner = other.owner;
        other.owner = nullptr;
        return *this;
    }
    GlOwner(const GlOwner&) = delete;
    GlOwner& operator=(const GlOwner&) = delete;

    // Records `context` as the one the names are made in, unless one is recorded already.
    void record(GlContext::Id context) {
        if (owner == nullptr) owner = context;
    }
    // Records `context` in place of any earlier record: the names are made anew there.
    void reset(GlContext::Id context) { owner = context; }
    // Whether the names may be deleted now; writes "<what> left alone: the OpenGL context it
    // was made in is not current" when not. False, with nothing written, when no context was
    // recorded (no names were made). Either way the record is dropped: the caller forgets
    // its names next.
    bool release(const char* what) {
        const GlContext::Id made = owner;
        owner = nullptr;
        return GlContext::isCurrent(made, what);
    }
    GlContext::Id context() const { return owner; }

private:
    GlContext::Id owner = nullptr;
};

}  // namespace nuv::talmo::opengl::gl
