#pragma once

// The renderer's own small quaternion and 4x4 matrix helpers. Matrices are 16 floats in
// column-major order (elements 12, 13, 14 hold the translation); quaternions are x, y, z, w with
// w the scalar part.
namespace Horde3D
{

struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;

    Quat() = default;
    Quat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

    // Hamilton product a * b (b applied first).
    static Quat multiply(const Quat& a, const Quat& b);
    // Conjugate divided by the squared length; the zero quaternion for a zero quaternion.
    static Quat inverse(const Quat& q);
    // Linear interpolation by t along the shorter arc, normalised (no spherical interpolation).
    static Quat nlerp(const Quat& a, Quat b, float t);
};

struct Mat4
{
    float x[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return Mat4(); }
    static Mat4 scale(float sx, float sy, float sz);
    static Mat4 translation(float tx, float ty, float tz);
    // Rotation of a unit quaternion: translation 0, bottom row 0, 0, 0, 1.
    static Mat4 fromQuat(const Quat& q);

    // Full product a * b.
    static Mat4 multiply(const Mat4& a, const Mat4& b);
    // Product of two affine matrices: the 3x4 parts are multiplied, the bottom row is 0, 0, 0, 1.
    static Mat4 multiplyAffine(const Mat4& a, const Mat4& b);
    // Replaces this by T(tx, ty, tz) * this.
    void translate(float tx, float ty, float tz);
    float determinant() const;
    // Writes the inverse into out and answers true; leaves out unwritten and answers false when
    // the determinant is 0.
    bool inverse(Mat4& out) const;
};

} // namespace Horde3D
