#pragma once

namespace Engine
{

struct CQuaternion
{
    float w, x, y, z;
};

// A rotation by angle (radians) about the axis (x, y, z), which need not be normalised.
struct CAxisAngle
{
    float angle, x, y, z;
};

// Three rows of four, row-major; the fourth column is the translation and vectors are columns on
// the right. Read as a 4 x 4 matrix whose last row is (0, 0, 0, 1).
struct CMatrix34
{
    float m[3][4];
};

CQuaternion QuatFromAxisAngle(const CAxisAngle& axisAngle);
CMatrix34 QuatToMatrix(const CQuaternion& q);
void MatrixZero(CMatrix34& m);
void MatrixCopy(CMatrix34& dst, const CMatrix34& src);
// Multiplies columns 0 ... 3 of every row by sx, sy, sz, sw.
void MatrixScale(CMatrix34& m, float sx, float sy, float sz, float sw);
// a b: b applies first.
CMatrix34 MatrixMultiply(const CMatrix34& a, const CMatrix34& b);
void MatrixTranslate(CMatrix34& m, float x, float y, float z);

} // namespace Engine
