#pragma once

#include "engine/horde3d/formats/RenderMath.h"

#include <cstdint>

namespace Horde3D
{

struct Vec3
{
    float x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float f) const { return {x * f, y * f, z * f}; }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const;
    Vec3 normalized() const;
    // Componentwise equality within 1e-6.
    bool nearlyEquals(const Vec3& o) const;
};

// Column-major matrix applied to a point (w = 1), without the projective divide.
Vec3 transformPoint(const Mat4& m, const Vec3& p);
// translation(t) * rotation(r, degrees; Y*X*Z order) * scale(s).
Mat4 composeTransform(const Vec3& t, const Vec3& rDegrees, const Vec3& s);
// The inverse of composeTransform for a matrix without shear; rotation in degrees. A matrix with
// a zero-length column keeps rotation 0; a negative determinant flips the sign of scale x.
void decomposeTransform(const Mat4& m, Vec3& t, Vec3& rDegrees, Vec3& s);
// The inverse, or the identity for a singular matrix.
Mat4 inverseOrIdentity(const Mat4& m);

// Axis-aligned box in world space.
struct BoundingBox
{
    Vec3 min, max;

    void clear() { min = max = Vec3(); }
    // Two boxes are equal when min and max are equal within 1e-6; a point box has min == max.
    bool isPoint() const { return min.nearlyEquals(max); }
    // Replaces the box by the axis-aligned box of its image under m.
    void transform(const Mat4& m);
    // Grows the box to hold other; a point box is replaced by other. A point box other changes
    // nothing. Answers whether the box changed.
    bool makeUnion(const BoundingBox& other);
    Vec3 corner(int i) const;
};

struct Plane
{
    Vec3 normal; // points out of the volume
    float dist = 0;

    Plane() = default;
    // Through three points, normal = normalise((b - a) x (c - a)).
    Plane(const Vec3& a, const Vec3& b, const Vec3& c);
    float distance(const Vec3& p) const { return normal.dot(p) + dist; }
};

// Six planes (left, right, bottom, top, near, far) that keep n.p + d <= 0 inside, with the
// viewer's position and the eight corners (near plane: left-bottom, right-bottom, right-top,
// left-top; then the far plane in the same order). A value type.
class Frustum
{
public:
    // Perspective volume: fov is the vertical field of view in degrees.
    void buildViewFrustum(const Mat4& transform, float fov, float aspect, float nearPlane, float farPlane);
    void buildViewFrustum(const Mat4& transform, float left, float right, float bottom, float top, float nearPlane,
                          float farPlane);
    // Box volume (orthographic; light and shadow volumes).
    void buildBoxFrustum(const Mat4& transform, float left, float right, float bottom, float top, float front,
                         float back);
    // From view and projection; planeOffsets (six values or null) move each plane outward.
    void buildViewFrustum(const Mat4& viewMat, const Mat4& projMat, const float* planeOffsets = nullptr);

    // True when the volume lies certainly outside.
    bool cullBox(const BoundingBox& box) const;
    bool cullSphere(const Vec3& centre, float radius) const;
    bool cullFrustum(const Frustum& other) const;

    const Plane& getPlane(int i) const { return _planes[i]; }
    const Vec3& getOrigin() const { return _origin; }
    const Vec3& getCorner(int i) const { return _corners[i]; }

private:
    Plane _planes[6];
    Vec3 _origin;
    Vec3 _corners[8];
};

} // namespace Horde3D
