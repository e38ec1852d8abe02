/*
 * Checks quaternion and 4x4 matrix maths against hand-worked values and against each other, so
 * both must share one rotation sense and one product order. Each test builds its own inputs.
 * Matrices are flat arrays of 16 in column order, with the translation starting at element 12.
 */
#include "engine/horde3d/formats/RenderMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Horde3D;

namespace
{
void expectMat(const Mat4& a, const Mat4& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.x[i], b.x[i], eps) << "element " << i;
}
// The axis must have unit length, or the result is not a unit quaternion. The angle is in radians
// and is halved: a quarter turn about z gives (0, 0, 0.707, 0.707).
Quat axisAngle(float ax, float ay, float az, float angle)
{
    float s = std::sin(angle / 2);
    return Quat(ax * s, ay * s, az * s, std::cos(angle / 2));
}
} // namespace

TEST(RenderMath, QuaternionRotationAndProducts)
{
    Quat q = axisAngle(0, 0, 1, float(M_PI / 2));
    Mat4 r = Mat4::fromQuat(q);
    // (1, 0, 0) turns to (0, 1, 0) about z.
    EXPECT_NEAR(r.x[0], 0, 1e-6);
    EXPECT_NEAR(r.x[1], 1, 1e-6);
    EXPECT_NEAR(r.x[4], -1, 1e-6);
    EXPECT_EQ(r.x[15], 1);
    // Two quarter turns make a half turn; a quaternion times its inverse is the identity.
    Quat half = Quat::multiply(q, q);
    EXPECT_NEAR(half.z, 1, 1e-6);
    EXPECT_NEAR(half.w, 0, 1e-6);
    Quat id = Quat::multiply(q, Quat::inverse(q));
    EXPECT_NEAR(id.w, 1, 1e-6);
    Quat zero = Quat::inverse(Quat(0, 0, 0, 0));
    EXPECT_EQ(zero.w, 0);
    // Non-commutative order: rotation about x then z differs from z then x.
    Quat qx = axisAngle(1, 0, 0, 0.5f);
    Quat a = Quat::multiply(q, qx), b = Quat::multiply(qx, q);
    EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), 1e-3);
    expectMat(Mat4::fromQuat(a), Mat4::multiply(Mat4::fromQuat(q), Mat4::fromQuat(qx)));
}

TEST(RenderMath, NlerpTakesTheShorterArcAndNormalises)
{
    Quat a = axisAngle(0, 0, 1, 0.0f);
    Quat b = axisAngle(0, 0, 1, 1.0f);
    // The same rotation as b with all signs turned: blending it with a without a sign flip would
    // give a different z and w.
    Quat negB(-b.x, -b.y, -b.z, -b.w);
    Quat m1 = Quat::nlerp(a, b, 0.5f), m2 = Quat::nlerp(a, negB, 0.5f);
    EXPECT_NEAR(m1.z, m2.z, 1e-6);
    EXPECT_NEAR(m1.w, m2.w, 1e-6);
    EXPECT_NEAR(m1.x * m1.x + m1.y * m1.y + m1.z * m1.z + m1.w * m1.w, 1.0, 1e-6);
    EXPECT_NEAR(Quat::nlerp(a, b, 1.0f).z, b.z, 1e-6);
}

TEST(RenderMath, InverseDeterminantAndAffineProducts)
{
    Mat4 trs = Mat4::multiply(Mat4::translation(1, 2, 3),
                              Mat4::multiply(Mat4::fromQuat(axisAngle(0, 1, 0, 0.7f)), Mat4::scale(2, 3, 4)));
    EXPECT_NEAR(trs.determinant(), 24.0f, 1e-4);
    Mat4 inv;
    ASSERT_TRUE(trs.inverse(inv));
    expectMat(Mat4::multiply(trs, inv), Mat4::identity());
    expectMat(Mat4::multiplyAffine(trs, inv), Mat4::identity());
    Mat4 singular = Mat4::scale(1, 0, 1), untouched = Mat4::translation(9, 9, 9);
    // With determinant 0 the call fails and must leave its output alone.
    EXPECT_FALSE(singular.inverse(untouched));
    EXPECT_EQ(untouched.x[12], 9);
    Mat4 m = Mat4::scale(2, 2, 2);
    // The move is applied after the scale; the other order would leave 2 * 1 = 2 in element 12.
    m.translate(1, 0, 0);
    EXPECT_EQ(m.x[12], 1);
    EXPECT_EQ(m.x[0], 2);
    // The affine product ignores the bottom rows of its inputs.
    Mat4 skewed = Mat4::identity();
    // A full product would carry this 5 into elements 3 and 15, giving 5 and 5 + 1 = 6.
    skewed.x[3] = 5;
    Mat4 affine = Mat4::multiplyAffine(skewed, Mat4::translation(1, 1, 1));
    EXPECT_EQ(affine.x[3], 0);
    EXPECT_EQ(affine.x[15], 1);
    EXPECT_EQ(affine.x[12], 1);
}
