#pragma once

#include "opengl/Mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuv::talmo::opengl::object {

// A vector refilled by every call of a per-frame path. Emptying it keeps its storage, so a
// steady state of calls of about the same size allocates nothing; storage left by a rare
// huge call is given back with Mesh's policy: after Mesh::trimAfterUploads fills in a row
// that each needed less than 1 / Mesh::trimSlackFactor of it (and it holds more than
// Mesh::trimFloorBytes), it shrinks to the largest of those needs.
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
        const std::size_t capacityBytes = storage.capacity() * sizeof(T);
        const std::size_t needBytes = storage.size() * sizeof(T);
        storage.clear();
        const bool oversized =
            capacityBytes > Mesh::trimFloorBytes && capacityBytes > Mesh::trimSlackFactor * needBytes;
        if (!oversized) {
            oversizedRun = 0;
            runPeakBytes = 0;
            return;
        }
        runPeakBytes = std::max(runPeakBytes, needBytes);
        if (++oversizedRun < Mesh::trimAfterUploads) return;
        std::vector<T> smaller;
        smaller.reserve(runPeakBytes / sizeof(T));
        storage.swap(smaller);
        oversizedRun = 0;
        runPeakBytes = 0;
    }

private:
    std::vector<T> storage;
    std::uint32_t oversizedRun = 0;  // fills in a row that needed far less than the storage
    std::size_t runPeakBytes = 0;    // the largest need of that run
};

}  // namespace nuv::talmo::opengl::object
