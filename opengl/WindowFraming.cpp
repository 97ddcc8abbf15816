// Window: the orbit target and framing a box.

#include "opengl/Window.h"

#include "opengl/Bounds.h"
#include "opengl/Messages.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace nuv::talmo::opengl {

namespace {

// The bounding sphere's diameter over the extent it is fitted into: a little room, so that
// corners on the sphere do not sit on the edge of the view.
constexpr float framingMargin = 1.05f;
// Zooming and clip planes, in bounding-sphere radii or framing distances.
constexpr float nearestDistanceRadii = 0.05f;
constexpr float farthestDistanceFactor = 20.0f;
constexpr float zoomStepRadii = 0.1f;
constexpr float nearPlaneRadii = 0.01f;
// A box with no size is framed as a sphere this large (relative to the box's distance from
// the origin when that is above 1), so that the projection stays finite and precise.
constexpr float smallestRadius = 1e-3f;

bool isFinite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isOrdered(const Bounds& bounds) {
    return bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y && bounds.min.z <= bounds.max.z;
}

// The distance from which a sphere of `radius` fits in a perspective view with this
// vertical field of view and aspect, and in an orthographic one (whose visible height is
// the distance): the larger of the two, so that either projection shows the whole box.
float framingDistance(float radius, float fieldOfViewDegrees, float aspect) {
    const float halfVertical = glm::radians(fieldOfViewDegrees) * 0.5f;
    const float halfHorizontal = std::atan(std::tan(halfVertical) * aspect);
    const float halfAngle = std::min(halfVertical, halfHorizontal);
    const float perspectiveDistance = radius * framingMargin / std::sin(halfAngle);
    const float orthographicDistance = 2.0f * radius * framingMargin / std::min(aspect, 1.0f);
    return std::max(perspectiveDistance, orthographicDistance);
}

}  // namespace

bool Window::setOrbitTarget(glm::vec3 target) {
    if (!isFinite(target)) {
        MessageLine() << "Invalid orbit target: " << target.x << ", " << target.y << ", " << target.z
                      << " (needs finite values)";
        return false;
    }
    orbitTarget = target;
    return true;
}

bool Window::frameBounds(const Bounds& bounds) {
    const glm::vec3 centre = bounds.center();
    const float radius = glm::length(bounds.size()) * 0.5f;
    const char* problem = nullptr;
    if (!isFinite(bounds.min) || !isFinite(bounds.max)) {
        problem = "needs finite corners";
    } else if (!isOrdered(bounds)) {
        problem = "needs min <= max on every axis";
    } else if (!std::isfinite(radius) || !isFinite(centre)) {
        problem = "too large to frame in single precision";
    }
    if (problem != nullptr) {
        MessageLine() << "Invalid bounds: (" << bounds.min.x << ", " << bounds.min.y << ", " << bounds.min.z
                      << ") to (" << bounds.max.x << ", " << bounds.max.y << ", " << bounds.max.z << ") ("
                      << problem << ")";
        return false;
    }
    const float farthestCoordinate = std::max({std::abs(centre.x), std::abs(centre.y), std::abs(centre.z), 1.0f});
    const float sphere = std::max(radius, smallestRadius * farthestCoordinate);
    const float framed = framingDistance(sphere, fieldOfView, aspectRatio());
    const float farthest = framed * farthestDistanceFactor;

    orbitTarget = centre;
    distanceLimits = {sphere * nearestDistanceRadii, farthest};
    distance = framed;
    zoomSpeed = sphere * zoomStepRadii;
    nearPlane = sphere * nearPlaneRadii;
    farPlane = farthest + sphere;
    return true;
}

}  // namespace nuv::talmo::opengl
