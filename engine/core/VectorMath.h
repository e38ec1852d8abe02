#pragma once

namespace Tesk
{

// Plain vectors of 32-bit floats, zero by default.
struct float2
{
    float x = 0.0f, y = 0.0f;
    bool operator==(const float2&) const = default;
};

struct float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const float3&) const = default;
};

// Also the quaternion type: vector part in x, y, z, scalar part in w; the identity is (0, 0, 0, 1).
// q1 * q2 (quatMultiply) rotates by q2 first, then by q1; a rotation applies to column vectors as
// q v q^-1.
struct float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    bool operator==(const float4&) const = default;
};

inline float3 operator+(const float3& a, const float3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline float3 operator-(const float3& a, const float3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float3 operator-(const float3& a)
{
    return {-a.x, -a.y, -a.z};
}
inline float3 operator*(const float3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float3 operator*(float s, const float3& a)
{
    return a * s;
}
inline float dot(const float3& a, const float3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float3 cross(const float3& a, const float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const float3& v);

// 4x4 matrix of floats, column-major: element index = column * 4 + row, so the first three columns
// are the transformed x, y and z axes and elements 12..14 hold the translation. The renderer takes
// the 16 floats as they are. A point p transforms as M (p, 1). Identity by default.
struct float4x4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    bool operator==(const float4x4&) const = default;

    // A B: column i of the result is A times column i of B.
    float4x4 operator*(const float4x4& b) const;
    float determinant() const;
    // Adjugate over the determinant; the identity for a singular matrix (determinant exactly 0).
    float4x4 inverse() const;
};

// Rotation of q, columns scaled by s.x, s.y, s.z, translation p.
float4x4 composeMatrix(const float4& q, const float3& p, const float3& s);
// Rotation of q without translation. Like every rotation built from a quaternion here, logs
// "quaternion is assumed to be normalized" when q is not of unit length (within 0.001) and uses it
// as it is.
float4x4 matrixFromQuat(const float4& q);
// Inverts composeMatrix: p from the translation, s from the lengths of the first three columns, q
// from the normalised columns. Position and scale are always written; q is left alone when a scale
// is 0. A negative scale comes back positive with the reflection left in the rotation.
void decomposeMatrix(const float4x4& m, float4& q, float3& p, float3& s);

float4 transformVector4(const float4x4& m, const float4& v);
// (M (p, 1)).xyz divided by its w.
float3 transformCoord(const float4x4& m, const float3& p);

float4x4 makeTranslationMatrix(float x, float y, float z);
// Rotation of the quaternion (axis sin(angle/2), cos(angle/2)); the axis is taken as given, so it
// must be of unit length. Radians.
float4x4 makeRotationMatrix(const float3& axis, float angle);

// The axis is normalised first. Radians.
float4 quatFromAxisAngle(const float3& axis, float angle);
// qY * qX * qZ, i.e. the matrix Ry Rx Rz: the rotation about Z applies first, then X, then Y. Radians.
float4 quatFromEuler(float angleX, float angleY, float angleZ);
// Hamilton product q1 * q2.
float4 quatMultiply(const float4& q1, const float4& q2);
// Divides by the length (a zero quaternion gives NaNs).
void quatNormalize(float4& q);
// Normalised linear interpolation along the shorter arc.
float4 quatNlerp(const float4& q1, const float4& q2, float t);

// Distance from p to the ray from o along the unit direction d; a point behind the origin measures
// to the origin. Logs "d must be normalized" when d is not of unit length (within 0.01).
float distancePointToRay(const float3& o, const float3& d, const float3& p);

} // namespace Tesk
