/*
 * Pins down the conventions of the vector, matrix and quaternion functions: column-major storage,
 * products that apply the right-hand factor first, and quaternions with w last. Results are
 * compared with worked values or with a second route to the same answer, such as matrices against
 * quaternions. Rounded results go through the helpers with a tolerance, while exact comparison is
 * kept for values that must come out unchanged. Wrong input is expected to be logged, so some
 * tests also capture the log.
 */
#include "engine/core/VectorMath.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Tesk;
using testing_support::LogCapture;

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute, so it suits the small values used here; larger coordinates would need
// a wider eps.
void expectNear(const float3& a, const float3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Quaternions q and -q are the same rotation.
void expectSameRotation(const float4& a, const float4& b, float eps = 1e-5f)
{
    // A negative dot product means the two lie on opposite sides, so b is flipped before the
    // components are compared.
    float sign = dot(a, b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, eps);
    EXPECT_NEAR(a.y, sign * b.y, eps);
    EXPECT_NEAR(a.z, sign * b.z, eps);
    EXPECT_NEAR(a.w, sign * b.w, eps);
}

void expectNear(const float4x4& a, const float4x4& b, float eps = 1e-5f)
{
    // Storage is by column: element i is row i % 4 of column i / 4, so a mismatch at 12 is the x
    // translation.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

} // namespace

TEST(VectorMath, ComposeLaysOutColumnMajor)
{
    float4x4 m = composeMatrix({0, 0, 0, 1}, {1, 2, 3}, {2, 2, 2});
    // A default matrix is the identity, so m[15] is already 1 and only the scales and the
    // translation need setting.
    float4x4 want;
    want.m[0] = want.m[5] = want.m[10] = 2;
    want.m[12] = 1;
    want.m[13] = 2;
    want.m[14] = 3;
    EXPECT_EQ(m, want);

    // A quarter turn about Z takes x to y; the scale applies along the object's own axes.
    float4x4 r = composeMatrix(quatFromAxisAngle({0, 0, 1}, kPi / 2), {10, 0, 0}, {2, 3, 1});
    // Scale, then rotation, then translation: (1,0,0) becomes (2,0,0), turns to (0,2,0) and moves
    // to (10,2,0). The next point goes through (0,3,0) and (-3,0,0) to (7,0,0).
    expectNear(transformCoord(r, {1, 0, 0}), {10, 2, 0});
    expectNear(transformCoord(r, {0, 1, 0}), {7, 0, 0});
    float4 v = transformVector4(r, {1, 0, 0, 0});
    EXPECT_NEAR(v.y, 2, 1e-5f);
    EXPECT_EQ(v.w, 0) << "directions ignore the translation";

    // A B applies B first.
    float4x4 ab = makeTranslationMatrix(5, 0, 0) * makeRotationMatrix({0, 0, 1}, kPi / 2);
    // The turn gives (0,1,0) and the shift (5,1,0). In the opposite order the result would be
    // (0,6,0).
    expectNear(transformCoord(ab, {1, 0, 0}), {5, 1, 0});
}

TEST(VectorMath, QuaternionConventions)
{
    // A quarter turn about Y takes x to -z; Euler angles apply Z first, then X, then Y.
    expectNear(transformCoord(matrixFromQuat(quatFromEuler(0, kPi / 2, 0)), {1, 0, 0}), {0, 0, -1});
    // The arguments are the angles about x, y and z, whatever the order of application. In the
    // chained product the rightmost factor, Z, acts first.
    float4 euler = quatFromEuler(0.3f, -1.1f, 2.0f);
    float4 chained = quatMultiply(quatFromAxisAngle({0, 1, 0}, -1.1f),
                                  quatMultiply(quatFromAxisAngle({1, 0, 0}, 0.3f), quatFromAxisAngle({0, 0, 1}, 2.0f)));
    expectSameRotation(euler, chained);
    float4x4 ry = makeRotationMatrix({0, 1, 0}, -1.1f), rx = makeRotationMatrix({1, 0, 0}, 0.3f),
             rz = makeRotationMatrix({0, 0, 1}, 2.0f);
    expectNear(matrixFromQuat(euler), ry * rx * rz);

    // The axis of quatFromAxisAngle is normalised; the product matches the matrices' product.
    expectSameRotation(quatFromAxisAngle({0, 0, 5}, 1.0f), quatFromAxisAngle({0, 0, 1}, 1.0f));
    float4 q1 = quatFromAxisAngle({1, 2, 3}, 0.7f), q2 = quatFromAxisAngle({-2, 0, 1}, 2.2f);
    expectNear(matrixFromQuat(quatMultiply(q1, q2)), matrixFromQuat(q1) * matrixFromQuat(q2));

    float4 q = {0, 0, 3, 4};
    // The length is 5, so 3 and 4 become 0.6 and 0.8.
    quatNormalize(q);
    EXPECT_EQ(q, (float4{0, 0, 0.6f, 0.8f}));
}

TEST(VectorMath, UnnormalisedInputsAreReported)
{
    struct Case
    {
        // Used as w with x, y and z at zero, so it is the length itself. The cases put the
        // tolerance between 1.0005, which passes silently, and 1.002, which is logged.
        float lengthOfQ;
        bool logged;
    } cases[] = {{1.0f, false}, {1.0005f, false}, {1.002f, true}, {0.5f, true}};
    for (const Case& c : cases)
    {
        LogCapture log;
        matrixFromQuat({0, 0, 0, c.lengthOfQ});
        EXPECT_EQ(log.count("quaternion is assumed to be normalized"), c.logged ? 1u : 0u) << c.lengthOfQ;
    }

    LogCapture log;
    // Unlike quatFromAxisAngle, this does not normalise the axis. An axis of length 2 at angle 1
    // gives a quaternion of length about 1.3, hence the message.
    makeRotationMatrix({0, 0, 2}, 1.0f);
    EXPECT_EQ(log.count("quaternion is assumed to be normalized"), 1u) << "the rotation axis is taken as given";
    // The point projects onto the origin, so the distance is 3 whatever the length of the
    // direction; the call logs and still returns a result.
    EXPECT_FLOAT_EQ(distancePointToRay({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3.0f);
    EXPECT_EQ(log.count("d must be normalized"), 1u);
}

// Builds a matrix from known parts and expects the same parts back. The cases use positive scales
// because negating two axes gives the same matrix as a half turn, which leaves no unique answer.
// For the half turns the trace is 1 + 2cos(pi) = -1, and the axis decides which diagonal element
// is largest.
TEST(VectorMath, DecomposeInvertsCompose)
{
    struct Case
    {
        float4 q;
        float3 p;
        float3 s;
    } cases[] = {
        {{0, 0, 0, 1}, {1, 2, 3}, {2, 2, 2}},
        {quatFromAxisAngle({1, 2, 3}, 0.9f), {-4, 0.5f, 7}, {2, 2, 2}},
        // Non-uniform scale with a rotation about no single axis.
        {quatFromAxisAngle({1, 2, 3}, 0.9f), {0, 0, 0}, {1, 2, 3}},
        // Rotations that take each branch of the extraction (trace near its minimum).
        {quatFromAxisAngle({1, 0, 0}, kPi), {0, 0, 0}, {1, 1, 1}},
        {quatFromAxisAngle({0, 1, 0}, kPi), {0, 0, 0}, {0.5f, 4, 1}},
        {quatFromAxisAngle({0, 0, 1}, kPi), {0, 0, 0}, {3, 1, 2}},
    };
    for (const Case& c : cases)
    {
        float4 q;
        float3 p, s;
        decomposeMatrix(composeMatrix(c.q, c.p, c.s), q, p, s);
        expectSameRotation(q, c.q);
        expectNear(p, c.p);
        expectNear(s, c.s);
    }

    // A zero axis: position and scale are written, the rotation output is left alone.
    float4x4 flat = composeMatrix({0, 0, 0, 1}, {1, 1, 1}, {1, 0, 1});
    // Nines cannot be a rotation result, so any write would show. A caller that may pass flattened
    // matrices has to initialise the rotation itself.
    float4 untouched = {9, 9, 9, 9};
    float3 p, s;
    decomposeMatrix(flat, untouched, p, s);
    EXPECT_EQ(untouched, (float4{9, 9, 9, 9}));
    EXPECT_EQ(p, (float3{1, 1, 1}));
    EXPECT_EQ(s, (float3{1, 0, 1}));
}

TEST(VectorMath, InverseAndDeterminant)
{
    float4x4 m = composeMatrix(quatFromAxisAngle({1, 1, 0}, 0.4f), {3, -2, 5}, {2, 0.5f, 1});
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f) << "rotation determinant times the scales";
    expectNear(m * m.inverse(), float4x4());
    expectNear(m.inverse() * m, float4x4());

    float4x4 singular = makeTranslationMatrix(1, 2, 3);
    singular.m[5] = 0; // y axis collapsed
    EXPECT_EQ(singular.determinant(), 0.0f);
    // The identity is also a valid inverse, so callers that must detect a singular matrix have to
    // test the determinant.
    EXPECT_EQ(singular.inverse(), float4x4()) << "a defined value: the identity";
}

TEST(VectorMath, NlerpTakesTheShorterArc)
{
    float4 a = quatFromAxisAngle({0, 0, 1}, 0.2f);
    float4 minusA = {-a.x, -a.y, -a.z, -a.w};
    // minusA is the same rotation as a, so every blend of the two must stay at a.
    for (float t : {0.0f, 0.3f, 1.0f})
        expectSameRotation(quatNlerp(a, minusA, t), a);
    float4 b = quatFromAxisAngle({0, 0, 1}, 1.0f);
    expectSameRotation(quatNlerp(a, b, 0.5f), quatFromAxisAngle({0, 0, 1}, 0.6f));
    // With b negated, a plain average would land half a turn away from 0.6; flipping one input
    // first gives the midpoint of 0.2 and 1.0.
    expectSameRotation(quatNlerp(a, {-b.x, -b.y, -b.z, -b.w}, 0.5f), quatFromAxisAngle({0, 0, 1}, 0.6f));
}

TEST(VectorMath, DistancePointToRay)
{
    struct Case
    {
        float3 p;
        float distance;
    } cases[] = {
        {{5, 3, 0}, 3.0f},  // beside the ray
        {{5, 0, 0}, 0.0f},  // on it
        {{-3, 4, 0}, 5.0f}, // behind the origin: measured to the origin
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(distancePointToRay({0, 0, 0}, {1, 0, 0}, c.p), c.distance);
    EXPECT_TRUE(log.empty());
}
