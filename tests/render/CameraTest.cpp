// Camera matrices: the fixed view, the projection and how a resize changes it.
#include <gtest/gtest.h>

#include "render/Camera.h"

namespace {

using lumivo::CModelViewerCamera;
using lumivo::Matrix4;

TEST(Camera, ViewLooksDownNegativeZFromTwelveHundredTenUnits) {
    CModelViewerCamera camera;
    camera.SetEyeAndTarget({0, 0, 1210}, {0, 0, 0});
    // The matrix is stored row by row for row vectors, with the translation in elements 12 to 14.
    // The camera faces world -z, which makes its right axis world -x, hence the -1 in elements 0
    // and 10. The eye itself maps to depth 1210 * -1 + 1210 = 0.
    const Matrix4 expected{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 1210, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera.ViewMatrix()[i], expected[i]) << i;
    EXPECT_EQ(camera.Radius(), 1210.0f);
}

TEST(Camera, ProjectionFollowsTheAspect) {
    CModelViewerCamera camera;
    camera.SetPerspective(0.7853982f, 800.0f / 600.0f, 10, 500000);
    const Matrix4& p = camera.ProjectionMatrix();
    // This is 1 / tan(fov / 2) for a 45 degree vertical angle; p[0] is the same value divided by
    // the aspect, 2.4142134 / 1.3333.
    EXPECT_NEAR(p[5], 2.4142134f, 1e-6);
    EXPECT_NEAR(p[0], 1.8106600f, 1e-6);
    // Far / (far - near) is 500000 / 499990. Together with p[14], which is -near times this, depth
    // 10 maps to 0 and depth 500000 to 1.
    EXPECT_NEAR(p[10], 1.0000200f, 1e-7);
    EXPECT_EQ(p[11], 1.0f);
    EXPECT_NEAR(p[14], -10.000200f, 1e-5);
    camera.SetPerspective(0.7853982f, 1280.0f / 720.0f, 10, 500000);
    EXPECT_NEAR(camera.ProjectionMatrix()[0], 1.3579950f, 1e-6);
    // Only the horizontal scale reacts to the wider aspect.
    EXPECT_NEAR(camera.ProjectionMatrix()[5], 2.4142134f, 1e-6);
}

TEST(Camera, CanvasPointsProjectInsideTheFrame) {
    CModelViewerCamera camera;
    camera.SetEyeAndTarget({0, 0, 1210}, {0, 0, 0});
    camera.SetPerspective(0.7853982f, 800.0f / 600.0f, 10, 500000);
    const Matrix4 vp = lumivo::MatrixMultiply(camera.ViewMatrix(), camera.ProjectionMatrix());
    auto project_y = [&](float x, float y, float z) {
        const float cy = x * vp[1] + y * vp[5] + z * vp[9] + vp[13];
        const float cw = x * vp[3] + y * vp[7] + z * vp[11] + vp[15];
        return cy / cw;
    };
    EXPECT_EQ(project_y(0, 0, 0), 0.0f);
    // 500 * 2.4142134 / 1210 is about 0.9976, just below the frame's top edge at 1.
    EXPECT_NEAR(project_y(0, 500, 0), 0.9976, 1e-4);
}

TEST(Camera, InverseOfTheViewGivesTheCameraAxes) {
    CModelViewerCamera camera;
    camera.SetEyeAndTarget({0, 0, 1210}, {0, 0, 0});
    const Matrix4 inv = lumivo::MatrixInverse(camera.ViewMatrix());
    EXPECT_EQ(inv[0], -1.0f); // right axis is world -x
    EXPECT_EQ(inv[5], 1.0f);  // up axis is world +y
    const Matrix4 id = lumivo::MatrixMultiply(camera.ViewMatrix(), inv);
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << i;
}

} // namespace
