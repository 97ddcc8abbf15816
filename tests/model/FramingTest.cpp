// Window::frameBounds on the sample models: every corner of the model's box in view, in
// either projection and any window shape, and the box filling a good part of the view.

#include "opengl/object/Model.h"
#include "tests/model/ModelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nuv::talmo::opengl::object::Bounds;
using nuv::talmo::opengl::object::Model;
using quillbeck::test::ModelTest;
using quillbeck::test::sampleModel;

// Share of the view's half-width or half-height that the box spans at least, along the
// axis where it reaches farthest, seen from an oblique angle. (Seen end-on, a long model
// such as the engine shows its small side; the framing, which fits the box's bounding
// sphere, keeps it whole but cannot make it large.)
constexpr float fillsAtLeast = 0.4f;
const glm::vec2 obliqueOrbit{30, 20};

std::vector<glm::vec3> cornersOf(const Bounds& box) {
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back({(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z});
    }
    return corners;
}

using FramingTest = ModelTest;

TEST_F(FramingTest, EveryCornerOfASampleModelIsInViewForAnyShapeAndProjection) {
    const std::vector<std::string> models{"OBJ/spider.obj", "OBJ/box.obj", "PLY/Wuson.ply",
                                          "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb"};
    const std::vector<glm::ivec2> shapes{{1280, 720}, {400, 900}, {600, 600}, {2000, 150}, {120, 1500}};
    const std::vector<glm::vec2> orbits{obliqueOrbit, {-120, -60}, {90, 89}, {180, 0}};
    for (const std::string& name : models) {
        Model model;
        model.load(sampleModel(name));
        const Bounds box = model.bounds();
        for (const glm::ivec2 shape : shapes) {
            window.onFramebufferSize(shape.x, shape.y);
            for (const bool perspective : {true, false}) {
                perspective ? window.enablePerspective() : window.enableOrthographic();
                for (const glm::vec2 orbit : orbits) {
                    SCOPED_TRACE(testing::Message() << name << ", " << shape.x << " x " << shape.y << ", "
                                                    << (perspective ? "perspective" : "orthographic") << ", yaw "
                                                    << orbit.x << ", pitch " << orbit.y);
                    ASSERT_TRUE(window.setOrbit(orbit.x, orbit.y, 1.0f));
                    ASSERT_TRUE(window.frameBounds(box));
                    EXPECT_EQ(window.getOrbitTarget(), box.center());
                    const glm::mat4 viewProjection = window.projectionMatrix() * window.viewMatrix();
                    float reach = 0.0f;
                    for (const glm::vec3 corner : cornersOf(box)) {
                        const glm::vec4 clip = viewProjection * glm::vec4(corner, 1.0f);
                        ASSERT_GT(clip.w, 0.0f);
                        const glm::vec3 ndc = glm::vec3(clip) / clip.w;
                        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(ndc), glm::vec3(1.0f))))
                            << "corner " << corner.x << ", " << corner.y << ", " << corner.z << " at " << ndc.x
                            << ", " << ndc.y << ", " << ndc.z;
                        reach = std::max({reach, std::abs(ndc.x), std::abs(ndc.y)});
                    }
                    if (orbit == obliqueOrbit) {
                        EXPECT_GE(reach, fillsAtLeast);
                    }
                }
            }
        }
    }
}

// Zooming out to the farthest distance framing allows keeps the model within the clip planes.
TEST_F(FramingTest, TheFarthestZoomStillSeesTheWholeModel) {
    Model model;
    model.load(sampleModel("OBJ/spider.obj"));
    const Bounds box = model.bounds();
    ASSERT_TRUE(window.frameBounds(box));
    for (int step = 0; step < 10000 && window.getDistance() < window.getDistanceLimits().y; ++step) {
        window.onScroll(0.0, -1.0);
    }
    ASSERT_EQ(window.getDistance(), window.getDistanceLimits().y);
    const glm::mat4 viewProjection = window.projectionMatrix() * window.viewMatrix();
    for (const glm::vec3 corner : cornersOf(box)) {
        const glm::vec4 clip = viewProjection * glm::vec4(corner, 1.0f);
        EXPECT_LE(std::abs(clip.z / clip.w), 1.0f);
    }
}

}  // namespace
