#include "engine/render/RenderNodeParams.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "game/worlds/cCameraBlender.h"

#include <gtest/gtest.h>

#include <cmath>

using Tesk::float3;

namespace
{

constexpr float kEps = 1e-4f;

void expectNear(const float3& actual, const float3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
    EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}

sCameraPose orbit(float x, float y, float z, float distance, float yaw, float pitch, float fov = 60.0f)
{
    sCameraPose pose;
    pose.setOrbit(x, y, z, distance, yaw, pitch);
    pose.fov = fov;
    return pose;
}

sCameraPose lookAt(const float3& eye, const float3& target, const float3& up, float fov = 60.0f)
{
    sCameraPose pose;
    pose.position = eye;
    pose.target = target;
    pose.up = up;
    pose.fov = fov;
    return pose;
}

// Every field, so "nothing changed" can be asserted in one line.
void expectSamePose(const sCameraPose& actual, const sCameraPose& expected)
{
    EXPECT_EQ(actual.position, expected.position);
    EXPECT_EQ(actual.distance, expected.distance);
    EXPECT_EQ(actual.yaw, expected.yaw);
    EXPECT_EQ(actual.pitch, expected.pitch);
    EXPECT_EQ(actual.target, expected.target);
    EXPECT_EQ(actual.up, expected.up);
    EXPECT_EQ(actual.fov, expected.fov);
    EXPECT_EQ(actual.mode, expected.mode);
}

} // namespace

TEST(CameraPoseTest, DefaultLooksFromTheOriginAlongZ)
{
    const sCameraPose pose;
    EXPECT_EQ(pose.mode, sCameraPose::kLookAt);
    EXPECT_EQ(pose.position, (float3{0, 0, 0}));
    EXPECT_EQ(pose.target, (float3{0, 0, 1}));
    EXPECT_EQ(pose.up, (float3{0, 1, 0}));
    EXPECT_EQ(pose.fov, 60.0f);
}

TEST(CameraPoseTest, SetModeAcceptsOnlyTheTwoModesAndKeepsTheFields)
{
    sCameraPose pose = orbit(1, 2, 3, 4, 5, 6);
    const sCameraPose before = pose;
    for (int bad : {2, -1, 100})
    {
        pose.setMode(bad);
        expectSamePose(pose, before);
    }
    pose.setMode(sCameraPose::kLookAt);
    EXPECT_EQ(pose.mode, sCameraPose::kLookAt);
    EXPECT_EQ(pose.position, before.position);
    EXPECT_EQ(pose.distance, before.distance);
    EXPECT_EQ(pose.yaw, before.yaw);
}

// Yaw goes the short way round after both ends are taken into one turn; pitch is not corrected.
TEST(CameraPoseTest, OrbitYawTurnsTheShortWayAndPitchDoesNot)
{
    struct Case
    {
        float fromYaw, toYaw, t, yaw;
    };
    const Case cases[] = {
        {350, 10, 0.5f, 360},  // through 0, not through 180
        {10, 350, 0.5f, 360},  // the same from the other side
        {370, 10, 0.0f, 10},   // one direction after fmod: no turn at all
        {370, 10, 0.5f, 10},   //
        {370, 10, 1.0f, 10},   //
        {90, 180, 0.5f, 135},  // less than half a turn apart: plain lerp
        {-10, 350, 0.5f, 350}, // fmod keeps the sign: -10 and 350 are one direction
        {0, 180, 0.5f, 90},    // exactly half a turn: no correction
        {720, 90, 0.25f, 22.5f},
    };
    for (const Case& c : cases)
    {
        sCameraPose out;
        ASSERT_TRUE(out.blend(orbit(0, 0, 0, 5, c.fromYaw, 0), orbit(0, 0, 0, 5, c.toYaw, 0), c.t));
        EXPECT_NEAR(out.yaw, c.yaw, kEps) << c.fromYaw << " -> " << c.toYaw << " at " << c.t;
    }

    sCameraPose out;
    ASSERT_TRUE(out.blend(orbit(0, 0, 0, 5, 0, 350), orbit(0, 0, 0, 5, 0, 10), 0.5f));
    EXPECT_NEAR(out.pitch, 180.0f, kEps) << "pitch takes the long way";
    ASSERT_TRUE(out.blend(orbit(0, 0, 0, 5, 0, 370), orbit(0, 0, 0, 5, 0, 30), 0.5f));
    EXPECT_NEAR(out.pitch, 20.0f, kEps) << "pitch is still taken into one turn";
}

TEST(CameraPoseTest, BlendLerpsEachModesOwnFields)
{
    sCameraPose out;
    ASSERT_TRUE(out.blend(orbit(0, 10, -4, 8, 0, 20, 40), orbit(4, 2, 0, 16, 0, 40, 80), 0.25f));
    EXPECT_EQ(out.mode, sCameraPose::kOrbit);
    expectNear(out.position, {1, 8, -3}, "orbit target");
    EXPECT_NEAR(out.distance, 10, kEps);
    EXPECT_NEAR(out.pitch, 25, kEps);
    EXPECT_NEAR(out.fov, 50, kEps);

    sCameraPose look = orbit(9, 9, 9, 9, 9, 9); // the result takes the mode of the blend
    ASSERT_TRUE(
        look.blend(lookAt({0, 0, 0}, {0, 0, 10}, {0, 1, 0}, 30), lookAt({2, 4, 6}, {10, 0, 0}, {1, 0, 0}, 90), 0.5f));
    EXPECT_EQ(look.mode, sCameraPose::kLookAt);
    expectNear(look.position, {1, 2, 3}, "eye");
    expectNear(look.target, {5, 0, 5}, "look-at target");
    expectNear(look.up, {0.5f, 0.5f, 0}, "up, not normalised");
    EXPECT_NEAR(look.fov, 60, kEps);
}

TEST(CameraPoseTest, BlendAcrossModesWritesNothing)
{
    sCameraPose out = orbit(1, 2, 3, 4, 5, 6, 70);
    const sCameraPose before = out;
    EXPECT_FALSE(out.blend(orbit(0, 0, 0, 5, 0, 0), lookAt({1, 1, 1}, {0, 0, 0}, {0, 1, 0}), 0.5f));
    expectSamePose(out, before);
    EXPECT_FALSE(out.blend(lookAt({1, 1, 1}, {0, 0, 0}, {0, 1, 0}), orbit(0, 0, 0, 5, 0, 0), 0.5f));
    expectSamePose(out, before);
}

// Duration 2 s: a quarter (0.5 s) eases to 0.125, half to 0.5, three quarters to 0.875, the end to 1.
TEST(CameraBlenderTest, TransitionEasesInAndOutAndStopsAtTheTarget)
{
    cCameraBlender blender;
    blender.setPose(orbit(0, 0, 0, 0, 0, 0, 40));
    blender.startTransition(orbit(8, 0, 0, 80, 0, 0, 80), 2.0f);
    EXPECT_EQ(blender.getCurrent().distance, 0.0f) << "nothing moves before the first advance";

    const float expected[] = {0.125f, 0.5f, 0.875f, 1.0f, 1.0f};
    for (float eased : expected)
    {
        blender.advance(0.5f);
        EXPECT_NEAR(blender.getCurrent().distance, 80 * eased, kEps);
        EXPECT_NEAR(blender.getCurrent().position.x, 8 * eased, kEps);
        EXPECT_NEAR(blender.getCurrent().fov, 40 + 40 * eased, kEps);
    }
    EXPECT_EQ(blender.getCurrent().distance, 80.0f) << "exactly the target, however long past the end";
    EXPECT_EQ(blender.getElapsed(), blender.getDuration()) << "settled";

    // A long frame is cut at the end of the transition.
    blender.startTransition(orbit(0, 0, 0, 0, 0, 0, 40), 1.0f);
    blender.advance(5.0f);
    EXPECT_EQ(blender.getCurrent().distance, 0.0f);
}

TEST(CameraBlenderTest, TransitionStartsFromWhereTheCameraIs)
{
    cCameraBlender blender;
    blender.setPose(orbit(0, 0, 0, 10, 0, 0));
    blender.startTransition(orbit(0, 0, 0, 20, 0, 0), 1.0f);
    blender.advance(0.5f);
    ASSERT_NEAR(blender.getCurrent().distance, 15, kEps);
    // Redirected half way: the new glide starts at 15, not at 10 or 20.
    blender.startTransition(orbit(0, 0, 0, 35, 0, 0), 1.0f);
    blender.advance(0.25f);
    EXPECT_NEAR(blender.getCurrent().distance, 15 + 20 * 0.125f, kEps);
    // setPose jumps at once and ends the glide.
    blender.setPose(orbit(0, 0, 0, 50, 0, 0));
    blender.advance(0.5f);
    EXPECT_EQ(blender.getCurrent().distance, 50.0f);
}

TEST(CameraBlenderTest, OrbitToLookAtOnlySwitchesTheMode)
{
    cCameraBlender blender;
    const sCameraPose start = orbit(1, 2, 3, 10, 45, 20, 50);
    blender.setPose(start);
    blender.startTransition(lookAt({5, 5, 5}, {0, 0, 0}, {0, 1, 0}, 90), 1.0f);
    sCameraPose expected = start;
    expected.mode = sCameraPose::kLookAt;
    expectSamePose(blender.getCurrent(), expected);
    for (int i = 0; i < 5; ++i)
    {
        blender.advance(0.3f);
        expectSamePose(blender.getCurrent(), expected);
    }
}

TEST(CameraBlenderTest, ZeroDurationLeavesTheCameraWhereItIs)
{
    cCameraBlender blender;
    const sCameraPose start = orbit(1, 2, 3, 10, 45, 20, 50);
    blender.setPose(start);
    blender.startTransition(orbit(9, 9, 9, 30, 90, 40, 70), 0.0f);
    for (float dt : {0.0f, 0.016f, 1.0f, 100.0f})
    {
        blender.advance(dt);
        expectSamePose(blender.getCurrent(), start);
    }
    // A later transition still works from there.
    blender.startTransition(orbit(1, 2, 3, 20, 45, 20, 50), 1.0f);
    blender.advance(1.0f);
    EXPECT_EQ(blender.getCurrent().distance, 20.0f);
}

namespace
{

class CameraNodeTest : public render_test::RenderRootTest
{
protected:
    void SetUp() override
    {
        RenderRootTest::SetUp();
        mPipeline = std::make_unique<Tesk::cRenderResourcePipeline>("camera_pose_test.pipeline", 0);
        ASSERT_NE(mPipeline->getHandle(), 0);
        mCamera = std::make_unique<Tesk::cRenderNodeCamera>(nullptr, mPipeline->getHandle(), 0);
    }
    void TearDown() override
    {
        mCamera.reset();
        mPipeline.reset();
        RenderRootTest::TearDown();
    }

    // Column c of the node's relative matrix: 0..2 the camera's axes, 3 the eye.
    float3 column(int c) const
    {
        const float* relative = nullptr;
        mCamera->getTransformMatrices(&relative, nullptr);
        return {relative[c * 4], relative[c * 4 + 1], relative[c * 4 + 2]};
    }

    std::unique_ptr<Tesk::cRenderResourcePipeline> mPipeline;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
};

} // namespace

// Target (1, 2, 3), 10 away, yaw 90, pitch 30: tilting by -30 about x lifts the eye to
// (0, 10 sin 30, 10 cos 30); turning by -90 about y carries +z to -x. The camera looks back at the
// target along its -z axis.
TEST_F(CameraNodeTest, OrbitPosePlacesTheCameraOnItsSphere)
{
    const float c30 = std::cos(30.0f * 3.14159265f / 180.0f);
    orbit(1, 2, 3, 10, 90, 30, 45).applyToNode(*mCamera);
    expectNear(column(3), {1 - 10 * c30, 2 + 5, 3}, "eye");
    expectNear(column(0), {0, 0, 1}, "x axis");
    expectNear(column(1), {0.5f, c30, 0}, "y axis");
    expectNear(column(2), {-c30, 0.5f, 0}, "z axis, from the target to the eye");
    EXPECT_EQ(mCamera->getFov(), 45.0f);
    // Near plane 1: the top of the frustum is tan(22.5 degrees).
    EXPECT_NEAR(h3dGetNodeParamF(mCamera->getNode(), Tesk::render_node::kCamTopPlaneF, 0), 0.41421356f, kEps);
}

// Eye (0, 5, 10) looking at the origin with y up: z = (0, 1, 2) / sqrt 5, x = up x z = (1, 0, 0),
// y = z x x = (0, 2, -1) / sqrt 5.
TEST_F(CameraNodeTest, LookAtPosePlacesTheEyeAndAimsAtTheTarget)
{
    const float r5 = 1.0f / std::sqrt(5.0f);
    lookAt({0, 5, 10}, {0, 0, 0}, {0, 2, 0}, 75).applyToNode(*mCamera);
    expectNear(column(3), {0, 5, 10}, "eye");
    expectNear(column(0), {1, 0, 0}, "x axis");
    expectNear(column(1), {0, 2 * r5, -r5}, "y axis");
    expectNear(column(2), {0, r5, 2 * r5}, "z axis");
    EXPECT_EQ(mCamera->getFov(), 75.0f);
    float sx = 0, sy = 0;
    EXPECT_TRUE(mCamera->worldToScreen({0, 0, 0}, sx, sy));
    EXPECT_NEAR(sx, 0.5f, kEps);
    EXPECT_NEAR(sy, 0.5f, kEps);
}
