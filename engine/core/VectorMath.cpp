/*
 * Builds, combines, inverts and takes apart column-major transforms and the quaternions behind
 * their rotations. A rotation goes from quaternion to matrix through writeRotation, which
 * composeMatrix, matrixFromQuat and makeRotationMatrix all reach; composeMatrix then scales the
 * columns and sets the translation, and decomposeMatrix runs that path backwards. determinant and
 * inverse both work from the adjugate. The unit-length checks do no more than log, and the value
 * is used as given. No state is kept between calls.
 */
#include "engine/core/VectorMath.h"
#include "engine/core/cLogger.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

float length(const float3& v)
{
    return std::sqrt(dot(v, v));
}

// The right-hand matrix acts on a point first: with a translation of 5 along x on the left and a
// scale by 2 on the right, the point (1, 0, 0) goes to 2 and then to 7.
float4x4 float4x4::operator*(const float4x4& b) const
{
    float4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] = m[row] * b.m[c * 4] + m[4 + row] * b.m[c * 4 + 1] + m[8 + row] * b.m[c * 4 + 2] +
                               m[12 + row] * b.m[c * 4 + 3];
    return r;
}

namespace
{

// The transposed cofactors (the adjugate) of a column-major 4x4 matrix.
void adjugate(const float* m, float* inv)
{
    // Each element is the signed 3x3 determinant left after striking one row and one column of m,
    // stored at the transposed place: inv[4] leaves out column 0 and row 1, so it is the cofactor
    // of m[1]. m and inv must not overlap, because later elements still read the original m.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
}

// Rotation part of a quaternion, as columns 0..2 of the upper 3x3 block.
void writeRotation(const float4& q, float* m)
{
    const float len = std::sqrt(dot(q, q));
    // Written as a negated "less than" so that a NaN length is reported too.
    if (!(std::fabs(len - 1.0f) < 0.001f))
        logMessage(kLogError, "quaternion is assumed to be normalized");
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Nine elements are written, so the target must already hold the identity in its last row and
    // column. For a quarter turn about z, q = (0, 0, 0.7071, 0.7071) gives m[0] = 0 and m[1] = 1:
    // the x axis lands on y.
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
}

} // namespace

float float4x4::determinant() const
{
    float inv[16];
    adjugate(m, inv);
    // Expansion along the first column.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

float4x4 float4x4::inverse() const
{
    float4x4 r;
    adjugate(m, r.m);
    // The cofactors of the first column are already in r, so the determinant comes from them
    // without a second adjugate pass.
    const float det = m[0] * r.m[0] + m[1] * r.m[4] + m[2] * r.m[8] + m[3] * r.m[12];
    if (det == 0.0f)
        return float4x4(); // nothing to invert; callers get a usable transform
    const float scale = 1.0f / det;
    for (float& v : r.m)
        v *= scale;
    return r;
}

float4x4 matrixFromQuat(const float4& q)
{
    float4x4 r;
    writeRotation(q, r.m);
    return r;
}

float4x4 composeMatrix(const float4& q, const float3& p, const float3& s)
{
    float4x4 r = matrixFromQuat(q);
    // Scaling whole columns makes the scale act along the object's own axes, before the rotation.
    // The bottom row stays (0, 0, 0, 1).
    for (int row = 0; row < 3; ++row)
    {
        r.m[row] *= s.x;
        r.m[4 + row] *= s.y;
        r.m[8 + row] *= s.z;
    }
    r.m[12] = p.x;
    r.m[13] = p.y;
    r.m[14] = p.z;
    return r;
}

void decomposeMatrix(const float4x4& m, float4& q, float3& p, float3& s)
{
    p = {m[12], m[13], m[14]};
    // Measured on the columns, the axes that composeMatrix scales, so any scale comes back.
    s = {std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]),
         std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10])};
    // A zero scale leaves no axis direction to recover, and R below would divide by it.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
        return;

    const float scale[3] = {s.x, s.y, s.z};
    auto R = [&](int row, int col) { return m[col * 4 + row] / scale[col]; };
    // For a pure rotation this sum equals 4w², so S below is 4w. A quarter turn about z gives 0 +
    // 0 + 1 + 1 = 2, S = 2.828, w = 0.7071 and z = (1 - (-1)) / 2.828 = 0.7071.
    const float trace = R(0, 0) + R(1, 1) + R(2, 2) + 1.0f;
    if (trace > 1e-7f)
    {
        const float S = 2.0f * std::sqrt(trace);
        q = {(R(2, 1) - R(1, 2)) / S, (R(0, 2) - R(2, 0)) / S, (R(1, 0) - R(0, 1)) / S, S / 4.0f};
    }
    else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2))
    {
        // Near a half turn w approaches 0 and cannot serve as divisor, so the largest diagonal
        // entry picks another component. A half turn about x has the diagonal (1, -1, -1), which
        // gives S = 4 and x = 1.
        const float S = 2.0f * std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2));
        q = {S / 4.0f, (R(0, 1) + R(1, 0)) / S, (R(0, 2) + R(2, 0)) / S, (R(2, 1) - R(1, 2)) / S};
    }
    else if (R(1, 1) > R(2, 2))
    {
        // The strict comparisons pass ties on: a half turn about the axis midway between x and y
        // has the diagonal (0, 0, -1) and is solved here, with y = 0.7071 as the divisor's source.
        const float S = 2.0f * std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2));
        q = {(R(0, 1) + R(1, 0)) / S, S / 4.0f, (R(1, 2) + R(2, 1)) / S, (R(0, 2) - R(2, 0)) / S};
    }
    else
    {
        const float S = 2.0f * std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1));
        q = {(R(0, 2) + R(2, 0)) / S, (R(1, 2) + R(2, 1)) / S, S / 4.0f, (R(1, 0) - R(0, 1)) / S};
    }
}

float4 transformVector4(const float4x4& m, const float4& v)
{
    // With v.w = 0 the translation column drops out, which is how a direction is transformed; 1
    // transforms a position.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

float3 transformCoord(const float4x4& m, const float3& p)
{
    const float4 r = transformVector4(m, {p.x, p.y, p.z, 1.0f});
    // w stays 1 for matrices from composeMatrix, and the division matters for projections. A point
    // whose w comes out as 0 yields infinities or NaNs.
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

float4x4 makeTranslationMatrix(float x, float y, float z)
{
    float4x4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

float4x4 makeRotationMatrix(const float3& axis, float angle)
{
    // Half the angle, because q v q^-1 applies the quaternion twice.
    const float s = std::sin(angle * 0.5f);
    return matrixFromQuat({axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)});
}

float4 quatFromAxisAngle(const float3& axis, float angle)
{
    // The axis must not be zero: its inverse length would be infinite and the components NaN.
    const float3 n = axis * (1.0f / length(axis));
    const float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

float4 quatFromEuler(float angleX, float angleY, float angleZ)
{
    const float4 qx = quatFromAxisAngle({1, 0, 0}, angleX);
    const float4 qy = quatFromAxisAngle({0, 1, 0}, angleY);
    const float4 qz = quatFromAxisAngle({0, 0, 1}, angleZ);
    return quatMultiply(quatMultiply(qy, qx), qz);
}

float4 quatMultiply(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void quatNormalize(float4& q)
{
    const float inv = 1.0f / std::sqrt(dot(q, q));
    q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

float4 quatNlerp(const float4& q1, const float4& q2In, float t)
{
    float4 q2 = q2In;
    // q and -q are the same rotation, and a negative dot product means the blend would take the
    // long way round, so one end is flipped.
    if (dot(q1, q2) < 0.0f)
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
    float4 r = {q1.x + (q2.x - q1.x) * t, q1.y + (q2.y - q1.y) * t, q1.z + (q2.z - q1.z) * t, q1.w + (q2.w - q1.w) * t};
    // The straight blend cuts inside the unit sphere: halfway between unit quaternions with dot
    // product 0 its length is 0.7071. After the flip above it cannot shrink further for t in 0..1,
    // so there is no division by zero.
    quatNormalize(r);
    return r;
}

float distancePointToRay(const float3& o, const float3& d, const float3& p)
{
    if (!(std::fabs(length(d) - 1.0f) < 0.01f))
        logMessage(kLogError, "d must be normalized");
    // The clamp makes this a ray and not a line: from the origin along x, the point (-3, 4, 0)
    // gets t = 0 and distance 5, where the full line would give 4.
    const float t = std::max(0.0f, dot(p - o, d));
    return length(p - (o + d * t));
}

} // namespace Tesk
