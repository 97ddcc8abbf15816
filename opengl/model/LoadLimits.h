#pragma once

#include <chrono>
#include <cstddef>

namespace nuv::talmo::opengl::model {

// Reading a file stops with an error when it takes longer or needs more memory than this
// (memory the importer allocates and touches, beyond what the program already holds).
// Model names it Model::LoadLimits.
struct LoadLimits {
    std::chrono::milliseconds time{30000};
    std::size_t memoryBytes = std::size_t{512} << 20;
};

}  // namespace nuv::talmo::opengl::model
