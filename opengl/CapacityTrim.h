#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nuv::talmo::opengl {

// When to give back storage that repeated fills keep far larger than they need: once it has
// been more than slackFactor times what each of the last afterFills fills needed, and more
// than floorBytes, it shrinks to the largest of those needs. Counting fills rather than
// looking at the last one keeps a large and a small refill per frame (a paragraph and a
// label) from reallocating every time. Used for Mesh's arrays and buffers and for the text
// layout's scratch storage.
//
// Threading: no shared state; one object per thread.
class CapacityTrim {
public:
    static constexpr std::size_t slackFactor = 4;
    static constexpr std::uint32_t afterFills = 64;  // consecutive fills
    static constexpr std::size_t floorBytes = 64 * 1024;

    // Records one fill of `needBytes` into `capacityBytes` of storage; returns the size to
    // shrink the storage to, if it is time.
    std::optional<std::size_t> record(std::size_t capacityBytes, std::size_t needBytes) {
        const bool oversized = capacityBytes > floorBytes && capacityBytes > slackFactor * needBytes;
        if (!oversized) {
            oversizedRun = 0;
            runPeakBytes = 0;
            return std::nullopt;
        }
        runPeakBytes = std::max(runPeakBytes, needBytes);
        if (++oversizedRun < afterFills) return std::nullopt;
        const std::size_t target = runPeakBytes;
        oversizedRun = 0;
        runPeakBytes = 0;
        return target;
    }

    // Records a fill of `needCount` elements of `array`, which has just been emptied, and
    // swaps it for smaller storage when it is time.
    template <typename T>
    void trimEmptied(std::vector<T>& array, std::size_t needCount) {
        const std::optional<std::size_t> trimmed = record(array.capacity() * sizeof(T), needCount * sizeof(T));
        if (!trimmed) return;
        std::vector<T> smaller;
        smaller.reserve(*trimmed / sizeof(T));
        array.swap(smaller);
    }

private:
    std::uint32_t oversizedRun = 0;  // fills in a row that needed far less than the storage
    std::size_t runPeakBytes = 0;    // the largest need of that run
};

}  // namespace nuv::talmo::opengl
