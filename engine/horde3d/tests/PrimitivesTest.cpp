#include "engine/horde3d/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Horde3D;

namespace
{

void expectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

BoundingBox box(Vec3 min, Vec3 max)
{
    BoundingBox b;
    b.min = min;
    b.max = max;
    return b;
}

// A camera at the origin looking down -z: 90 degrees, aspect 1, near 1, far 10.
Frustum unitFrustum()
{
    Frustum f;
    f.buildViewFrustum(Mat4(), 90.0f, 1.0f, 1.0f, 10.0f);
    return f;
}

} // namespace

TEST(Frustum, PerspectiveCullsBoxesOutsideAnyPlane)
{
    Frustum f = unitFrustum();
    expectVec(f.getOrigin(), 0, 0, 0);
    expectVec(f.getCorner(0), -1, -1, -1);
    expectVec(f.getCorner(6), 10, 10, -10);

    struct Case
    {
        const char* what;
        BoundingBox b;
        bool culled;
    };
    const Case cases[] = {
        {"in front", box({-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4}), false},
        {"behind the viewer", box({-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}), true},
        {"beyond far", box({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -11}), true},
        {"left of the cone", box({-9, -0.5f, -5}, {-6, 0.5f, -4}), true},
        {"between viewer and near", box({-0.5f, -0.5f, -0.9f}, {0.5f, 0.5f, -0.5f}), true},
        // Only touching the near plane: its deepest corner has n.p + d = 0.
        {"touching near", box({-0.5f, -0.5f, -1}, {0.5f, 0.5f, 0}), false},
        {"straddling the far plane", box({-1, -1, -11}, {1, 1, -9}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.cullBox(c.b), c.culled) << c.what;
}

TEST(Frustum, SphereAndFrustumTests)
{
    Frustum f = unitFrustum();
    EXPECT_FALSE(f.cullSphere(Vec3(0, 0, -5), 0.1f));
    EXPECT_TRUE(f.cullSphere(Vec3(0, 0, 3), 1.0f));
    EXPECT_FALSE(f.cullSphere(Vec3(0, 0, -0.5f), 1.0f)); // reaches past the near plane

    Frustum inside;
    inside.buildBoxFrustum(Mat4::translation(0, 0, -5), -1, 1, -1, 1, 1, -1);
    Frustum behind;
    behind.buildBoxFrustum(Mat4::translation(0, 0, 5), -1, 1, -1, 1, 1, -1);
    EXPECT_FALSE(f.cullFrustum(inside));
    EXPECT_TRUE(f.cullFrustum(behind));
}

TEST(Frustum, FromMatricesMatchesThePerspectiveVolume)
{
    // The projection of a 90 degree, aspect 1 camera with near 1 and far 10, moved to (3, 0, 0).
    Mat4 proj;
    for (float& v : proj.x)
        v = 0;
    proj.x[0] = 1;
    proj.x[5] = 1;
    proj.x[10] = -11.0f / 9.0f;
    proj.x[11] = -1;
    proj.x[14] = -20.0f / 9.0f;
    Mat4 camera = Mat4::translation(3, 0, 0);
    Mat4 view;
    ASSERT_TRUE(camera.inverse(view));

    Frustum fromMatrices;
    fromMatrices.buildViewFrustum(view, proj);
    Frustum direct;
    direct.buildViewFrustum(camera, 90.0f, 1.0f, 1.0f, 10.0f);
    expectVec(fromMatrices.getOrigin(), 3, 0, 0);
    for (int i = 0; i < 6; ++i)
    {
        expectVec(fromMatrices.getPlane(i).normal, direct.getPlane(i).normal.x, direct.getPlane(i).normal.y,
                  direct.getPlane(i).normal.z);
        EXPECT_NEAR(fromMatrices.getPlane(i).dist, direct.getPlane(i).dist, 1e-4f) << "plane " << i;
    }
    for (int i = 0; i < 8; ++i)
        expectVec(fromMatrices.getCorner(i), direct.getCorner(i).x, direct.getCorner(i).y, direct.getCorner(i).z,
                  1e-3f);

    // An offset of 1 on the near plane moves it one unit toward the viewer.
    const float offsets[6] = {0, 0, 0, 0, 1, 0};
    Frustum widened;
    widened.buildViewFrustum(view, proj, offsets);
    BoundingBox justBehindNear = box({2.9f, -0.1f, -0.8f}, {3.1f, 0.1f, -0.5f});
    EXPECT_TRUE(fromMatrices.cullBox(justBehindNear));
    EXPECT_FALSE(widened.cullBox(justBehindNear));
}

TEST(BoundingBox, TransformGivesTheAxisAlignedImage)
{
    BoundingBox b = box({-1, -2, -3}, {1, 2, 3});
    // 90 degrees about y: x takes -z, z takes x; then moved by (10, 0, 0).
    Mat4 m = composeTransform(Vec3(10, 0, 0), Vec3(0, 90, 0), Vec3(1, 1, 1));
    b.transform(m);
    expectVec(b.min, 7, -2, -1);
    expectVec(b.max, 13, 2, 1);
}

TEST(BoundingBox, UnionFollowsThePointBoxRules)
{
    struct Case
    {
        const char* what;
        BoundingBox a, b, expected;
        bool changed;
    };
    const Case cases[] = {
        {"zero box takes the other", box({0, 0, 0}, {0, 0, 0}), box({1, 1, 1}, {2, 2, 2}),
         box({1, 1, 1}, {2, 2, 2}), true},
        {"flat box still extends", box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}),
         box({0, 0, 0}, {3, 1, 1}), true},
        {"point box changes nothing", box({0, 0, 0}, {1, 1, 1}), box({5, 5, 5}, {5, 5, 5}),
         box({0, 0, 0}, {1, 1, 1}), false},
        {"contained box changes nothing", box({0, 0, 0}, {4, 4, 4}), box({1, 1, 1}, {2, 2, 2}),
         box({0, 0, 0}, {4, 4, 4}), false},
    };
    for (const Case& c : cases)
    {
        BoundingBox a = c.a;
        EXPECT_EQ(a.makeUnion(c.b), c.changed) << c.what;
        EXPECT_TRUE(a.min.nearlyEquals(c.expected.min) && a.max.nearlyEquals(c.expected.max)) << c.what;
    }
}

TEST(Transform, DecomposeRecoversWhatComposeBuilt)
{
    struct Case
    {
        Vec3 t, r, s;
    };
    const Case cases[] = {
        {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
        {{-4, 0, 7}, {30, -45, 60}, {2, 3, 0.5f}},
        {{0, 0, 0}, {90, 0, 0}, {1, 1, 1}}, // gimbal lock: y folds into z
        {{0, 0, 0}, {0, 0, 0}, {-1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        Mat4 m = composeTransform(c.t, c.r, c.s);
        Vec3 t, r, s;
        decomposeTransform(m, t, r, s);
        expectVec(t, c.t.x, c.t.y, c.t.z);
        expectVec(s, c.s.x, c.s.y, c.s.z);
        Mat4 again = composeTransform(t, r, s);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(again.x[i], m.x[i], 1e-4f) << "element " << i;
    }

    Mat4 flat = Mat4::scale(1, 0, 1);
    flat.x[12] = 5;
    Vec3 t, r, s;
    decomposeTransform(flat, t, r, s);
    expectVec(t, 5, 0, 0);
    expectVec(r, 0, 0, 0);
    expectVec(s, 1, 0, 1);
}
