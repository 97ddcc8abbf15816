/*
 * Shared draw colours, the identity matrix and a NaN that tests use. Colours are straight alpha in
 * 0..1 floats.
 */
#pragma once

#include <glm/glm.hpp>

#include <limits>

// Values that many tests draw with or expect. Straight-alpha colours:
inline const glm::vec4 white{1.0f};
inline const glm::vec4 black{0.0f, 0.0f, 0.0f, 1.0f};
inline const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};
inline const glm::vec4 green{0.0f, 1.0f, 0.0f, 1.0f};
inline const glm::vec4 blue{0.0f, 0.0f, 1.0f, 1.0f};
inline const glm::vec4 amber{1.0f, 0.75f, 0.0f, 1.0f};
// none is transparent black: every channel is zero, alpha included, unlike black.
inline const glm::vec4 none{0.0f};

inline const glm::mat4 identity{1.0f};
inline constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
