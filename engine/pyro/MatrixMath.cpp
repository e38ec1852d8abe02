/*
 * Turns an axis and angle into a rotation matrix by way of a quaternion, and scales, shifts and
 * multiplies 3 x 4 matrices, with no state between calls.
 */
#include "engine/pyro/MatrixMath.h"

#include <cmath>
#include <cstring>

namespace Engine
{

CQuaternion QuatFromAxisAngle(const CAxisAngle& axisAngle)
{
    // A quaternion holds half the angle: a turn of pi about (0, 0, 1) gives w = 0, z = 1, and
    // QuatToMatrix then yields the diagonal -1, -1, 1.
    const float s = std::sin(axisAngle.angle / 2);
    return {std::cos(axisAngle.angle / 2), axisAngle.x * s, axisAngle.y * s, axisAngle.z * s};
}

CMatrix34 QuatToMatrix(const CQuaternion& q)
{
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    return {{{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y, 0},
             {2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x, 0},
             {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0}}};
}

void MatrixZero(CMatrix34& m)
{
    std::memset(m.m, 0, sizeof(m.m));
}

void MatrixCopy(CMatrix34& dst, const CMatrix34& src)
{
    std::memcpy(dst.m, src.m, sizeof(dst.m));
}

void MatrixScale(CMatrix34& m, float sx, float sy, float sz, float sw)
{
    for (auto& row : m.m)
    {
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
        row[3] *= sw;
    }
}

CMatrix34 MatrixMultiply(const CMatrix34& a, const CMatrix34& b)
{
    // Built in a local, so the caller may assign the result to a or b. The implied last row of b
    // adds the translation of a in column 3 only.
    CMatrix34 result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + (j == 3 ? a.m[i][3] : 0.0f);
    return result;
}

void MatrixTranslate(CMatrix34& m, float x, float y, float z)
{
    m.m[0][3] += x;
    m.m[1][3] += y;
    m.m[2][3] += z;
}

} // namespace Engine
