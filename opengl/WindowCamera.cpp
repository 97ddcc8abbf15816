// The orbit camera of Window: its setters, its two matrices and the camera part of the
// mouse-button, cursor and scroll handlers.
#include "opengl/Window.h"

#include "opengl/Messages.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace nuv::talmo::opengl {

namespace {

// Wraps whole turns off so that the result lies in [-180, 180]; values already there are
// kept, so 180 and -180 stay apart as they do under the mouse.
float wrapYaw(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped > 180.0f) {
        wrapped -= 360.0f;
    } else if (wrapped < -180.0f) {
        wrapped += 360.0f;
    }
    return wrapped;
}

}  // namespace

float Window::aspectRatio() const {
    if (framebufferWidth == 0 || framebufferHeight == 0) return lastAspect;
    return static_cast<float>(framebufferWidth) / static_cast<float>(framebufferHeight);
}

glm::mat4 Window::projectionMatrix() {
    const float aspect = aspectRatio();
    if (perspective) return glm::perspective(glm::radians(fieldOfView), aspect, nearPlane, farPlane);
    const float half = distance / 2.0f;
    return glm::ortho(-aspect * half, aspect * half, -half, half, nearPlane, farPlane);
}

glm::vec3 Window::orbitDirection() const {
    const float y = glm::radians(yaw);
    const float p = glm::radians(pitch);
    return {std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)};
}

glm::mat4 Window::viewMatrix() {
    const glm::vec3 eye = orbitTarget + orbitDirection() * distance;
    return glm::lookAt(eye, orbitTarget, glm::vec3(0.0f, 1.0f, 0.0f));
}

void Window::enablePerspective() { perspective = true; }
void Window::enableOrthographic() { perspective = false; }

void Window::setCameraControl(bool enabled) {
    // Releases are ignored while control is off, so a drag left open here would keep the
    // cursor hidden for good.
    if (!enabled && dragging) endDrag();
    cameraControl = enabled;
}
bool Window::setRotateSpeed(float degreesPerPixel) {
    // A pixel worth more than a turn means nothing, and far larger speeds overflow the
    // angle to infinity on the first drag. Written so that NaN fails too.
    if (!(std::abs(degreesPerPixel) <= 360.0f)) {
        MessageLine() << "Invalid rotate speed: " << degreesPerPixel << " degrees per pixel (needs -360 to 360)";
        return false;
    }
    rotateSpeed = degreesPerPixel;
    return true;
}

bool Window::setZoomSpeed(float distancePerStep) {
    // Infinity times a wheel step of 0 (a sideways scroll) is NaN, which passes the clamp.
    if (!std::isfinite(distancePerStep)) {
        MessageLine() << "Invalid zoom speed: " << distancePerStep << " (needs a finite value)";
        return false;
    }
    zoomSpeed = distancePerStep;
    return true;
}

bool Window::setDistanceLimits(glm::vec2 limits) {
    // Written so that NaN fails too; glm::clamp would pass it on to the distance.
    if (!(limits.x >= minCameraLength && limits.x <= limits.y && limits.y <= maxCameraLength)) {
        MessageLine() << "Invalid distance limits: " << limits.x << " to " << limits.y
                      << " (needs 1e-6 <= smallest <= largest <= 1e12)";
        return false;
    }
    distanceLimits = limits;
    distance = glm::clamp(distance, distanceLimits.x, distanceLimits.y);
    return true;
}

bool Window::setOrbit(float yawDegrees, float pitchDegrees, float distance) {
    // NaN passes every clamp and would turn both matrices into NaN.
    if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees) || !std::isfinite(distance)) {
        MessageLine() << "Invalid orbit: yaw " << yawDegrees << ", pitch " << pitchDegrees << ", distance " << distance
                  << " (needs finite values)";
        return false;
    }
    yaw = wrapYaw(yawDegrees);
    pitch = glm::clamp(pitchDegrees, -89.0f, 89.0f);
    this->distance = glm::clamp(distance, distanceLimits.x, distanceLimits.y);
    return true;
}

bool Window::setFieldOfView(float degrees) {
    // Written so that NaN fails too. Below a thousandth of a degree the projection's scale,
    // one over the tangent of half the angle, overflows in a narrow window.
    if (!(degrees >= 0.001f && degrees < 180.0f)) {
        MessageLine() << "Invalid field of view: " << degrees << " degrees (needs 0.001 <= degrees < 180)";
        return false;
    }
    fieldOfView = degrees;
    return true;
}

bool Window::setClipPlanes(float nearPlane, float farPlane) {
    // The perspective projection holds far times near over their difference, which
    // overflows for huge planes and, for tiny ones, turns infinite with the difference.
    if (!(nearPlane >= minCameraLength && farPlane > nearPlane && farPlane <= maxCameraLength)) {
        MessageLine() << "Invalid clip planes: near " << nearPlane << ", far " << farPlane
                      << " (needs 1e-6 <= near < far <= 1e12)";
        return false;
    }
    this->nearPlane = nearPlane;
    this->farPlane = farPlane;
    return true;
}

// The warps move the real pointer without an event, so the recorded position follows them.
// A headless window has no pointer: its handlers, called by a program, only keep the
// recorded position.
void Window::centerCursor() {
    cursor = {width / 2.0, height / 2.0};
    if (glfwWindow != nullptr) glfwSetCursorPos(glfwWindow, cursor.x, cursor.y);
}

void Window::beginDrag() {
    dragging = true;
    dragStartX = cursor.x;
    dragStartY = cursor.y;
    if (glfwWindow != nullptr) glfwGetCursorPos(glfwWindow, &dragStartX, &dragStartY);
    centerCursor();
    if (glfwWindow != nullptr) glfwSetInputMode(glfwWindow, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
}

void Window::endDrag() {
    dragging = false;
    cursor = {dragStartX, dragStartY};
    if (glfwWindow == nullptr) return;
    glfwSetCursorPos(glfwWindow, dragStartX, dragStartY);
    glfwSetInputMode(glfwWindow, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void Window::onMouseButton(int button, int action, int mods) {
    if (cameraControl && button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            beginDrag();
        } else if (action == GLFW_RELEASE && dragging) {
            endDrag();
        }
    }
    recordMouseButton(button, action);
    if (mouseButtonCallback) invoke(mouseButtonCallback, button, action, mods);
}

void Window::onCursorPos(double x, double y) {
    cursor = {x, y};
    if (cameraControl && dragging) {
        const double dx = x - width / 2.0;
        const double dy = y - height / 2.0;
        // A fast drag at a high speed turns more than a turn in one event: whole turns are
        // wrapped off, which for smaller steps is the single correction by 360.
        yaw = wrapYaw(yaw + static_cast<float>(dx) * rotateSpeed);
        pitch += static_cast<float>(dy) * rotateSpeed;
        pitch = glm::clamp(pitch, -89.0f, 89.0f);
        centerCursor();
    }
    if (cursorPosCallback) invoke(cursorPosCallback, x, y);
}

void Window::onScroll(double xoffset, double yoffset) {
    recordScroll(xoffset, yoffset);
    if (cameraControl) {
        distance -= static_cast<float>(yoffset) * zoomSpeed;
        distance = glm::clamp(distance, distanceLimits.x, distanceLimits.y);
    }
    if (scrollCallback) invoke(scrollCallback, xoffset, yoffset);
}

}  // namespace nuv::talmo::opengl
