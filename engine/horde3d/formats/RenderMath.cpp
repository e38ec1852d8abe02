/*
 * Quaternion and 4x4 matrix arithmetic written out by component, with matrix element (row, column)
 * at x[column * 4 + row]. Products are built in a local result and returned by value, so an
 * operand may also be the target of the assignment, as translate does with multiply. Matrix
 * inversion rests on cofactor, which serves both the determinant and the adjugate.
 */
#include "engine/horde3d/formats/RenderMath.h"

#include <cmath>

namespace Horde3D
{

Quat Quat::multiply(const Quat& a, const Quat& b)
{
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Quat Quat::inverse(const Quat& q)
{
    float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (len2 == 0.0f)
        return Quat(0, 0, 0, 0);
    float inv = 1.0f / len2;
    return Quat(-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv);
}

Quat Quat::nlerp(const Quat& a, Quat b, float t)
{
    // q and -q are the same rotation, so a negative dot product means the other sign of b is
    // nearer; flipping it keeps the blend on the shorter arc.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    Quat r(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (len > 0.0f)
    {
        float inv = 1.0f / len;
        r = Quat(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
    }
    return r;
}

Mat4 Mat4::scale(float sx, float sy, float sz)
{
    Mat4 m;
    m.x[0] = sx;
    m.x[5] = sy;
    m.x[10] = sz;
    return m;
}

Mat4 Mat4::translation(float tx, float ty, float tz)
{
    Mat4 m;
    m.x[12] = tx;
    m.x[13] = ty;
    m.x[14] = tz;
    return m;
}

// The terms hold only for a unit quaternion, as nothing is normalised here. A quarter turn about z
// has z = w = 0.7071, so zz = wz = 1, x[0] = 0 and x[1] = 1: the x axis turns onto y.
Mat4 Mat4::fromQuat(const Quat& q)
{
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Mat4 m;
    m.x[0] = 1 - (yy + zz);
    m.x[1] = xy + wz;
    m.x[2] = xz - wy;
    m.x[4] = xy - wz;
    m.x[5] = 1 - (xx + zz);
    m.x[6] = yz + wx;
    m.x[8] = xz + wy;
    m.x[9] = yz - wx;
    m.x[10] = 1 - (xx + yy);
    return m;
}

Mat4 Mat4::multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.x[k * 4 + row] * b.x[col * 4 + k];
            r.x[col * 4 + row] = sum;
        }
    return r;
}

Mat4 Mat4::multiplyAffine(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 3; ++row)
        {
            // The bottom row of b is taken as 0, 0, 0, 1 and not read, so the translation of a
            // enters only in column 3.
            float sum = a.x[12 + row] * (col == 3 ? 1.0f : 0.0f);
            for (int k = 0; k < 3; ++k)
                sum += a.x[k * 4 + row] * b.x[col * 4 + k];
            r.x[col * 4 + row] = sum;
        }
    r.x[3] = r.x[7] = r.x[11] = 0;
    r.x[15] = 1;
    return r;
}

// Multiplying from the left leaves the offset unscaled: after scale(2, 2, 2), translate(3, 0, 0)
// gives x[12] = 3, not 6.
void Mat4::translate(float tx, float ty, float tz)
{
    *this = multiply(translation(tx, ty, tz), *this);
}

namespace
{
// Cofactor of element (row r, column c) of a column-major 4x4 matrix.
float cofactor(const float* m, int r, int c)
{
    // The nine elements outside row r and column c, gathered column by column.
    float sub[9];
    int n = 0;
    for (int col = 0; col < 4; ++col)
    {
        if (col == c)
            continue;
        for (int row = 0; row < 4; ++row)
        {
            if (row == r)
                continue;
            sub[n++] = m[col * 4 + row];
        }
    }
    float det = sub[0] * (sub[4] * sub[8] - sub[7] * sub[5]) - sub[3] * (sub[1] * sub[8] - sub[7] * sub[2]) +
                sub[6] * (sub[1] * sub[5] - sub[4] * sub[2]);
    return ((r + c) & 1) ? -det : det;
}
} // namespace

float Mat4::determinant() const
{
    float det = 0;
    for (int c = 0; c < 4; ++c)
        det += x[c * 4] * cofactor(x, 0, c);
    return det;
}

bool Mat4::inverse(Mat4& out) const
{
    float det = determinant();
    if (det == 0.0f)
        return false;
    float inv = 1.0f / det;
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.x[row * 4 + col] = cofactor(x, row, col) * inv; // adjugate is the transposed cofactor matrix
    // Written only after every cofactor is read, so out may be this matrix itself.
    out = r;
    return true;
}

} // namespace Horde3D
