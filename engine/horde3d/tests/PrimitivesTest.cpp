#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// Every triangle's normal (counter-clockwise winding) points away from an inner point, so that
// culling one side of a volume keeps the other.
void expectFacingOutwards(const VolumeMesh& mesh, const Vec3& inside)
{
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const Vec3& a = mesh.vertices[mesh.indices[t]];
        const Vec3& b = mesh.vertices[mesh.indices[t + 1]];
        const Vec3& c = mesh.vertices[mesh.indices[t + 2]];
        Vec3 centre = (a + b + c) * (1.0f / 3.0f);
        EXPECT_GT((b - a).cross(c - a).dot(centre - inside), 0.0f) << "triangle " << t / 3;
    }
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
        {"zero box takes the other", box({0, 0, 0}, {0, 0, 0}), box({1, 1, 1}, {2, 2, 2}), box({1, 1, 1}, {2, 2, 2}),
         true},
        {"flat box still extends", box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}),
         box({0, 0, 0}, {3, 1, 1}), true},
        {"point box changes nothing", box({0, 0, 0}, {1, 1, 1}), box({5, 5, 5}, {5, 5, 5}), box({0, 0, 0}, {1, 1, 1}),
         false},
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

TEST(BuiltInVolumes, SphereIsAnOctahedronSubdividedTwice)
{
    const VolumeMesh sphere = buildSphereVolume();
    ASSERT_EQ(sphere.vertices.size(), 126u);
    ASSERT_EQ(sphere.indices.size(), 384u);
    for (uint16_t index : sphere.indices)
        ASSERT_LT(index, 126);

    // The starting six stay as given; the four with 0.707 components fall just short of unit length.
    const Vec3 start[6] = {{0, 1, 0},           {0, -1, 0},           {-0.707f, 0, 0.707f},
                           {0.707f, 0, 0.707f}, {0.707f, 0, -0.707f}, {-0.707f, 0, -0.707f}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(sphere.vertices[size_t(i)].nearlyEquals(start[i])) << i;
        EXPECT_NEAR(sphere.vertices[size_t(i)].length(), i < 2 ? 1.0f : 0.99985f, 1e-5f) << i;
    }
    for (size_t i = 6; i < sphere.vertices.size(); ++i)
        EXPECT_NEAR(sphere.vertices[i].length(), 1.0f, 1e-6f) << i;

    // The first pass splits triangle (2, 3, 0) first: its new vertices are the midpoints of 2
    // and 3, of 3 and 0, of 0 and 2, pushed onto the sphere.
    expectVec(sphere.vertices[6], 0, 0, 1);
    expectVec(sphere.vertices[7], 0.5f, 0.7071f, 0.5f);
    expectVec(sphere.vertices[8], -0.5f, 0.7071f, 0.5f);
    // Triangles are replaced in place by their middle one and their corners appended, pass by pass.
    const struct
    {
        size_t triangle;
        uint16_t a, b, c;
    } cases[] = {
        {0, 30, 31, 32},     // the first triangle's middle after both passes
        {8, 54, 55, 56},     // the first corner appended by the first pass, split again
        {32, 6, 30, 32},     // the first corner appended by the second pass
        {56, 2, 54, 56},     // an original vertex at the corner of a corner
        {127, 124, 29, 125}, // the last corner appended
    };
    for (const auto& c : cases)
    {
        const uint16_t* tri = &sphere.indices[c.triangle * 3];
        EXPECT_EQ((std::vector<uint16_t>{tri[0], tri[1], tri[2]}), (std::vector<uint16_t>{c.a, c.b, c.c}))
            << "triangle " << c.triangle;
    }
    expectFacingOutwards(sphere, Vec3(0, 0, 0));
}

TEST(BuiltInVolumes, ConeHasItsApexAtTheOriginAndTwelveBasePointsClockwiseFromUp)
{
    const VolumeMesh cone = buildConeVolume();
    ASSERT_EQ(cone.vertices.size(), 13u);
    expectVec(cone.vertices[0], 0, 0, 0);
    const struct
    {
        size_t index;
        float x, y;
    } base[] = {{1, 0, 1},  {2, -0.5f, 0.866f}, {3, -0.866f, 0.5f}, {4, -1, 0},
                {7, 0, -1}, {10, 1, 0},         {12, 0.5f, 0.866f}};
    for (const auto& b : base)
        expectVec(cone.vertices[b.index], b.x, b.y, -1);

    std::vector<uint16_t> expected;
    for (uint16_t i = 1; i <= 11; ++i)
        expected.insert(expected.end(), {0, i, uint16_t(i + 1)});
    expected.insert(expected.end(), {0, 12, 1, 10, 6, 2, 10, 8, 6,  10, 9, 8, 8,  7,  6,  6, 4,
                                     2, 6,  5, 4,  4, 3, 2,  2, 12, 10, 2, 1, 12, 12, 11, 10});
    EXPECT_EQ(cone.indices, expected);
    expectFacingOutwards(cone, Vec3(0, 0, -0.5f));
}
