#pragma once

#include "opengl/CapacityTrim.h"

#include <cstddef>
#include <vector>

namespace nuv::talmo::opengl::text {

// A vector refilled by every call of a per-frame path. Emptying it keeps its storage, so a
// steady state of calls of about the same size allocates nothing; storage left by a rare
// huge call is given back as CapacityTrim says (Mesh's arrays follow the same rule).
//
// Threading: no shared state; one object per thread.
template <typename T>
class ScratchVector {
public:
    std::vector<T>& items() { return storage; }
    const std::vector<T>& items() const { return storage; }

    // Empties the vector for the next fill, first recording how much of its storage the
    // last fill needed.
    void clear() {
        const std::size_t needCount = storage.size();
        storage.clear();
        trim.trimEmptied(storage, needCount);
    }

private:
    std::vector<T> storage;
    CapacityTrim trim;
};

}  // namespace nuv::talmo::opengl::text
