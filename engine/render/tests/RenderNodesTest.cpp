/*
 * Checks camera nodes, and the world that owns nodes, against the running renderer: viewports,
 * frustum planes, mapping between world and screen, transforms, and deletion. The fixture declares
 * one pipeline after the render root has started and releases it before the root goes down; the
 * cameras are built on its handle. Viewports, planes and node types are read back from the
 * renderer by node handle, so these checks cover what the wrapper passed on and not just what it
 * remembers.
 */
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderWorld.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tesk;

namespace
{

class RenderNodesTest : public render_test::RenderRootTest
{
protected:
    void SetUp() override
    {
        RenderRootTest::SetUp();
        // The tests need the pipeline only for its non-zero handle, because a camera made on
        // handle 0 gets no node.
        mPipeline = std::make_unique<cRenderResourcePipeline>("nodes_test.pipeline", 0);
        ASSERT_NE(mPipeline->getHandle(), 0);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, while the render root is still up.
        mPipeline.reset();
        RenderRootTest::TearDown();
    }

    // Gives x, y, width and height in pixels, as the renderer holds them for the camera's node.
    std::array<int, 4> viewport(const cRenderNodeCamera& camera) const
    {
        return {h3dGetNodeParamI(camera.getNode(), 608), h3dGetNodeParamI(camera.getNode(), 609),
                h3dGetNodeParamI(camera.getNode(), 610), h3dGetNodeParamI(camera.getNode(), 611)};
    }

    std::unique_ptr<cRenderResourcePipeline> mPipeline;
};

TEST_F(RenderNodesTest, CameraViewportsFollowTheScreen)
{
    mRoot->setScreenSize(1024, 768);
    // A relative viewport is kept as fractions of the screen and defaults to the whole of it. The
    // camera with flags 0 below takes the screen's pixels once, when it is made.
    cRenderNodeCamera follow(nullptr, mPipeline->getHandle(),
                             cRenderNodeCamera::kRelativeViewport | cRenderNodeCamera::kAspectFromViewport);
    EXPECT_EQ(viewport(follow), (std::array<int, 4>{0, 0, 1024, 768}));
    EXPECT_FLOAT_EQ(follow.getAspect(), 1024.0f / 768.0f);
    cRenderNodeCamera fixed(nullptr, mPipeline->getHandle(), 0);
    EXPECT_EQ(viewport(fixed), (std::array<int, 4>{0, 0, 1024, 768}));
    EXPECT_FLOAT_EQ(fixed.getAspect(), 4.0f / 3.0f);

    mRoot->setScreenSize(2048, 1536);
    EXPECT_EQ(viewport(follow), (std::array<int, 4>{0, 0, 2048, 1536}));
    EXPECT_EQ(viewport(fixed), (std::array<int, 4>{0, 0, 1024, 768})) << "pixel viewports stay";

    mRoot->setScreenSize(1000, 600);
    follow.setViewport(0.25f, 0.5f, 0.5f, 0.5f);
    // On the 1000 by 600 screen: x = 0.25 * 1000, y = 0.5 * 600, width = 0.5 * 1000, height = 0.5
    // * 600.
    EXPECT_EQ(viewport(follow), (std::array<int, 4>{250, 300, 500, 300}));
    EXPECT_FLOAT_EQ(follow.getAspect(), 500.0f / 300.0f);
    mRoot->setScreenSize(1000, 800);
    // Only the height changed, so y and height become 0.5 * 800 = 400. The aspect is now 500 /
    // 400, the value the empty viewport below must leave in place.
    EXPECT_EQ(viewport(follow), (std::array<int, 4>{250, 400, 500, 400}));

    // An empty viewport keeps the last aspect.
    follow.setViewport(0, 0, 1, 0);
    EXPECT_FLOAT_EQ(follow.getAspect(), 500.0f / 400.0f);
}

TEST_F(RenderNodesTest, CameraFrustumFromFieldOfViewAndShift)
{
    cRenderNodeCamera camera(nullptr, mPipeline->getHandle(), 0);
    camera.setProjection(90, 2, 1, 100, 0.5f, -0.5f);
    const H3DNodeId node = camera.getNode();
    // t = near * tan(45 deg) = 1, r = 2.
    EXPECT_NEAR(h3dGetNodeParamF(node, 602, 0), -1.0f, 1e-5f);
    // The shifts are fractions of the half extents: left = -2 + 0.5 * 2 = -1, right = 2 + 0.5 * 2
    // = 3, bottom = -1 - 0.5 * 1 = -1.5, top = 1 - 0.5 * 1 = 0.5.
    EXPECT_NEAR(h3dGetNodeParamF(node, 603, 0), 3.0f, 1e-5f);
    EXPECT_NEAR(h3dGetNodeParamF(node, 604, 0), -1.5f, 1e-5f);
    EXPECT_NEAR(h3dGetNodeParamF(node, 605, 0), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, 606, 0), 1.0f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, 607, 0), 100.0f);
}

TEST_F(RenderNodesTest, CameraMapsBetweenWorldAndScreen)
{
    cRenderNodeCamera camera(nullptr, mPipeline->getHandle(), 0);
    // The camera stands at (0, 5, 10) and looks at the origin, so the origin must land in the
    // middle of the screen, at (0.5, 0.5).
    const float4x4 look = makeLookAtMatrix(float3{0, 5, 10}, float3{0, 0, 0}, float3{0, 1, 0});
    camera.setTransformMatrix(look.m);

    float sx = -1, sy = -1;
    EXPECT_TRUE(camera.worldToScreen(float3{0, 0, 0}, sx, sy));
    EXPECT_NEAR(sx, 0.5f, 1e-5f);
    EXPECT_NEAR(sy, 0.5f, 1e-5f);
    // The point is twice the eye's position, so it lies on the view axis but behind the eye. On
    // failure the outputs are set to 0 and don't keep the 0.5 of the call before.
    EXPECT_FALSE(camera.worldToScreen(float3{0, 10, 20}, sx, sy)) << "behind the camera";
    EXPECT_EQ(sx, 0.0f);
    EXPECT_EQ(sy, 0.0f);

    float o[3], d[3];
    // The ray starts at the eye itself, not on the near plane. Its direction is not normalised, so
    // callers who need a unit vector must divide by the length.
    camera.screenToRay(0.5f, 0.5f, o[0], o[1], o[2], d[0], d[1], d[2]);
    EXPECT_NEAR(o[0], 0, 1e-4f);
    EXPECT_NEAR(o[1], 5, 1e-4f);
    EXPECT_NEAR(o[2], 10, 1e-4f);
    // Towards the target, spanning the frustum's depth (near 1, far 1000).
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(d[1] / len, -5 / std::sqrt(125.0f), 1e-3f);
    EXPECT_NEAR(d[2] / len, -10 / std::sqrt(125.0f), 1e-3f);
    EXPECT_NEAR(len, 999.0f, 1.0f);

    // An orbit at yaw 0 and pitch 0 sits on +Z of the target, looking at it.
    const float4x4 orbit = makeOrbitMatrix(1, 2, 3, 10, 0, 0);
    // The position is in elements 12 to 14: the target (1, 2, 3) plus the distance 10 along Z
    // gives (1, 2, 13).
    EXPECT_FLOAT_EQ(orbit.m[12], 1);
    EXPECT_FLOAT_EQ(orbit.m[13], 2);
    EXPECT_FLOAT_EQ(orbit.m[14], 13);
    const float4x4 yawed = makeOrbitMatrix(0, 0, 0, 10, 90, 0);
    // The orbit takes degrees, and a yaw of 90 moves the camera to -X.
    EXPECT_NEAR(yawed.m[12], -10, 1e-4f);
    EXPECT_NEAR(yawed.m[14], 0, 1e-4f);
}

TEST_F(RenderNodesTest, TransformsTakeRadiansAndQuaternions)
{
    cRenderNodeCamera camera(nullptr, mPipeline->getHandle(), 0);
    camera.setTransform(1, 2, 3, 0.5f, 0, 0, 1, 1, 1);
    float rx = 0, tz = 0;
    camera.getTransform(nullptr, nullptr, &tz, &rx, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(rx, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(tz, 3);

    // An unnormalised quaternion is normalised first.
    const float s = std::sqrt(0.5f);
    // The length of (0, 2s, 0, 2s) is 2, so normalising gives (0, s, 0, s), a quarter turn about
    // Y.
    camera.setTransformComponents(4, 5, 6, 0, 2 * s, 0, 2 * s, 1, 1, 1);
    float p[3], q[4], sc[3];
    camera.getTransformComponents(&p[0], &p[1], &p[2], &q[0], &q[1], &q[2], &q[3], &sc[0], &sc[1], &sc[2]);
    EXPECT_FLOAT_EQ(p[0], 4);
    // Compared without signs, since a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(q[1]), s, 1e-5f);
    EXPECT_NEAR(std::fabs(q[3]), s, 1e-5f);
    EXPECT_NEAR(sc[0], 1, 1e-5f);

    const float* relative = nullptr;
    camera.getTransformMatrices(&relative, nullptr);
    ASSERT_NE(relative, nullptr);
    float before[16];
    // Copied by value, because a comparison through the pointer alone could compare the matrix
    // with itself after getLocalAABB has run.
    std::copy(relative, relative + 16, before);
    float box[6];
    camera.getLocalAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    camera.getTransformMatrices(&relative, nullptr);
    EXPECT_TRUE(std::equal(before, before + 16, relative)) << "the relative matrix comes back";
}

TEST_F(RenderNodesTest, WorldDeletesTheNodesStillAlive)
{
    // Handles are kept because the pointers to a, c and d dangle once the world is gone.
    H3DNodeId handles[3] = {};
    {
        cSmartPtr<cRenderWorld> world(new cRenderWorld());
        auto* a = new cRenderNodeCamera(world.get(), mPipeline->getHandle(), 0);
        auto* b = new cRenderNodeCamera(world.get(), mPipeline->getHandle(), 0);
        auto* c = new cRenderNodeCamera(world.get(), mPipeline->getHandle(), 0);
        auto* d = new cRenderNodeCamera(world.get(), mPipeline->getHandle(), 0);
        handles[0] = a->getNode();
        handles[1] = c->getNode();
        handles[2] = d->getNode();
        // A node deleted by hand must leave the world's list, or the world would delete it a
        // second time. The others keep their order of creation.
        delete b;
        EXPECT_EQ(world->getNodes(), (std::vector<cRenderNode*>{a, c, d}));
        EXPECT_EQ(world->getRoot(), H3DRootNode);
    }
    // Type 0 means that the renderer no longer knows the node.
    for (H3DNodeId node : handles)
        EXPECT_EQ(h3dGetNodeType(node), 0) << node;
    render_test::drainRendererMessages();
}

TEST_F(RenderNodesTest, NodesOfHandleZeroStayQuiet)
{
    testing_support::LogCapture log;
    // A pipeline handle of 0 makes no camera.
    cRenderNodeCamera camera(nullptr, 0, cRenderNodeCamera::kResizePipeline);
    EXPECT_EQ(camera.getNode(), 0);
    // Counted right after construction, before the calls below can add messages of their own.
    EXPECT_EQ(log.count("Invalid h3dNode id: 0"), 1u);
    float sx = 1, sy = 1;
    EXPECT_FALSE(camera.worldToScreen(float3{0, 0, -5}, sx, sy));
    float o[3] = {1, 1, 1}, d[3] = {1, 1, 1};
    camera.screenToRay(0.5f, 0.5f, o[0], o[1], o[2], d[0], d[1], d[2]);
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(d[2], 0);
    // A junk pointer that is never followed; it shows that the call writes null and doesn't just
    // leave the output alone.
    const float* rel = reinterpret_cast<const float*>(1);
    camera.getTransformMatrices(&rel, nullptr);
    EXPECT_EQ(rel, nullptr);
    // These calls have no result to compare; they only have to return without a node behind them.
    camera.setTransform(1, 2, 3, 0, 0, 0, 1, 1, 1);
    camera.render();
    render_test::drainRendererMessages();
}

} // namespace
