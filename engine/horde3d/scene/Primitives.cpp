/*
 * Vector, matrix, box and frustum arithmetic for placing and culling scene nodes. composeTransform
 * and decomposeTransform are a pair and must agree on the rotation order. A frustum is filled from
 * a perspective, a box or a pair of matrices, and each way sets the same planes, corners and
 * origin with normals pointing outward. The cull tests can therefore ignore how the volume was
 * made: a positive distance is outside. They answer true only if a single plane shuts the object
 * out, so false does not prove that it is visible.
 */
#include "engine/horde3d/scene/Primitives.h"

#include <algorithm>
#include <cmath>

namespace Horde3D
{

namespace
{
const float DegToRad = 0.017453292f;
const float RadToDeg = 57.29578f;
} // namespace

float Vec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 Vec3::normalized() const
{
    float len = length();
    if (len == 0)
        return *this;
    return *this * (1.0f / len);
}

bool Vec3::nearlyEquals(const Vec3& o) const
{
    // The test is a negated "within range", so a NaN component makes the vectors unequal.
    for (int i = 0; i < 3; ++i)
        if (!((*this)[i] >= o[i] - 1e-6f && (*this)[i] <= o[i] + 1e-6f))
            return false;
    return true;
}

Vec3 transformPoint(const Mat4& m, const Vec3& p)
{
    const float* x = m.x;
    return {x[0] * p.x + x[4] * p.y + x[8] * p.z + x[12], x[1] * p.x + x[5] * p.y + x[9] * p.z + x[13],
            x[2] * p.x + x[6] * p.y + x[10] * p.z + x[14]};
}

Mat4 composeTransform(const Vec3& t, const Vec3& r, const Vec3& s)
{
    // Quaternions take half the angle, hence the factor 0.5 after the change to radians.
    float hx = r.x * DegToRad * 0.5f, hy = r.y * DegToRad * 0.5f, hz = r.z * DegToRad * 0.5f;
    Quat qx(std::sin(hx), 0, 0, std::cos(hx));
    Quat qy(0, std::sin(hy), 0, std::cos(hy));
    Quat qz(0, 0, std::sin(hz), std::cos(hz));
    Mat4 rot = Mat4::fromQuat(Quat::multiply(Quat::multiply(qy, qx), qz));
    Mat4 m = Mat4::multiply(rot, Mat4::scale(s.x, s.y, s.z));
    // Writing the translation into the last column equals multiplying by a translation matrix from
    // the left, so t is neither rotated nor scaled.
    m.x[12] = t.x;
    m.x[13] = t.y;
    m.x[14] = t.z;
    return m;
}

void decomposeTransform(const Mat4& mat, Vec3& t, Vec3& r, Vec3& s)
{
    const float* m = mat.x;
    t = Vec3(m[12], m[13], m[14]);
    // Column lengths carry no sign; a mirrored matrix is recognised by its determinant below.
    s = Vec3(Vec3(m[0], m[1], m[2]).length(), Vec3(m[4], m[5], m[6]).length(), Vec3(m[8], m[9], m[10]).length());
    r = Vec3();
    // The angles are found by dividing by the scales, so a zero scale has to stop here.
    if (s.x == 0 || s.y == 0 || s.z == 0)
        return;
    // The matrix does not tell which axis was mirrored, so x takes the sign. A scale of (1, -1, 1)
    // comes back as (-1, 1, 1) with half a turn about z, which is the same matrix.
    if (mat.determinant() < 0)
        s.x = -s.x;
    float sinX = -m[9] / s.z;
    // Rounding can push the sine just past 1, where asin would give NaN.
    r.x = std::asin(std::clamp(sinX, -1.0f, 1.0f));
    float a = std::fabs(sinX);
    // From about 87.4 degrees of pitch the cosine of x nears zero and the terms for y and z fade
    // out. Only their combined turn can still be told, so y is set to 0 and z takes all of it.
    if (a > 0.999f && a < 1.001f)
    {
        r.y = 0;
        r.z = std::atan2(-m[4] / s.y, m[0] / s.x);
    }
    else
    {
        r.y = std::atan2(m[8] / s.z, m[10] / s.z);
        r.z = std::atan2(m[1] / s.x, m[5] / s.y);
    }
    r = r * RadToDeg;
}

Mat4 inverseOrIdentity(const Mat4& m)
{
    Mat4 out;
    if (!m.inverse(out))
        return Mat4();
    return out;
}

// Works without the eight corners: each output axis starts at the translation and adds the smaller
// and the larger product per input axis. With a factor of -3 and a range of -1 to 2 the products
// are 3 and -6, so min gains -6 and max gains 3. The result is built apart because min and max are
// read until the end.
void BoundingBox::transform(const Mat4& m)
{
    BoundingBox out;
    for (int i = 0; i < 3; ++i)
    {
        out.min[i] = out.max[i] = m.x[12 + i];
        for (int j = 0; j < 3; ++j)
        {
            float a = m.x[j * 4 + i] * min[j];
            float b = m.x[j * 4 + i] * max[j];
            out.min[i] += std::min(a, b);
            out.max[i] += std::max(a, b);
        }
    }
    *this = out;
}

bool BoundingBox::makeUnion(const BoundingBox& other)
{
    // A box that is flat along one axis is no point, as all three axes have to match.
    if (isPoint())
    {
        *this = other;
        return true;
    }
    if (other.isPoint())
        return false;
    bool changed = false;
    for (int i = 0; i < 3; ++i)
    {
        if (other.min[i] < min[i])
        {
            min[i] = other.min[i];
            changed = true;
        }
        if (other.max[i] > max[i])
        {
            max[i] = other.max[i];
            changed = true;
        }
    }
    return changed;
}

// Bits 0, 1 and 2 of i choose max for x, y and z: 5 gives max x, min y, max z.
Vec3 BoundingBox::corner(int i) const
{
    return {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
}

Plane::Plane(const Vec3& a, const Vec3& b, const Vec3& c)
{
    normal = (b - a).cross(c - a).normalized();
    // Chosen so that a itself has distance 0.
    dist = -normal.dot(a);
}

void Frustum::buildViewFrustum(const Mat4& transform, float fov, float aspect, float nearPlane, float farPlane)
{
    // With 90 degrees, a near plane of 0.5 and an aspect of 2, ymax is 0.5 and xmax is 1.
    float ymax = nearPlane * std::tan(fov * DegToRad * 0.5f);
    float xmax = ymax * aspect;
    buildViewFrustum(transform, -xmax, xmax, -ymax, ymax, nearPlane, farPlane);
}

void Frustum::buildViewFrustum(const Mat4& transform, float left, float right, float bottom, float top, float nearPlane,
                               float farPlane)
{
    // The sides spread in proportion to depth: near 1 and far 100 turn a right edge of 0.5 into
    // 50. The near distance must not be zero.
    float f = farPlane / nearPlane;
    Vec3 view[8] = {{left, bottom, -nearPlane},        {right, bottom, -nearPlane},
                    {right, top, -nearPlane},          {left, top, -nearPlane},
                    {left * f, bottom * f, -farPlane}, {right * f, bottom * f, -farPlane},
                    {right * f, top * f, -farPlane},   {left * f, top * f, -farPlane}};
    _origin = transformPoint(transform, Vec3());
    for (int i = 0; i < 8; ++i)
        _corners[i] = transformPoint(transform, view[i]);
    const Vec3* c = _corners;
    // The order of the points decides which way a normal faces; swapping two of them would turn
    // the plane inside out. The four side planes all pass through the viewer.
    _planes[0] = Plane(_origin, c[3], c[0]);
    _planes[1] = Plane(_origin, c[1], c[2]);
    _planes[2] = Plane(_origin, c[0], c[1]);
    _planes[3] = Plane(_origin, c[2], c[3]);
    _planes[4] = Plane(c[0], c[1], c[2]);
    _planes[5] = Plane(c[5], c[4], c[7]);
}

// The sides are parallel, so the planes come from the corners alone and the origin is just the
// transform's position. The normals face outward only if front is greater than back, since local z
// falls with depth.
void Frustum::buildBoxFrustum(const Mat4& transform, float left, float right, float bottom, float top, float front,
                              float back)
{
    Vec3 local[8] = {{left, bottom, front}, {right, bottom, front}, {right, top, front}, {left, top, front},
                     {left, bottom, back},  {right, bottom, back},  {right, top, back},  {left, top, back}};
    for (int i = 0; i < 8; ++i)
        _corners[i] = transformPoint(transform, local[i]);
    _origin = transformPoint(transform, Vec3());
    const Vec3* c = _corners;
    _planes[0] = Plane(c[0], c[3], c[7]);
    _planes[1] = Plane(c[2], c[1], c[6]);
    _planes[2] = Plane(c[0], c[4], c[5]);
    _planes[3] = Plane(c[3], c[2], c[6]);
    _planes[4] = Plane(c[0], c[1], c[2]);
    _planes[5] = Plane(c[4], c[7], c[6]);
}

void Frustum::buildViewFrustum(const Mat4& viewMat, const Mat4& projMat, const float* planeOffsets)
{
    Mat4 m = Mat4::multiply(projMat, viewMat);
    auto row = [&m](int i, float out[4]) {
        for (int k = 0; k < 4; ++k)
            out[k] = m.x[k * 4 + i];
    };
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        row(i, r[i]);
    // left, right, bottom, top, near, far: -(r3 + ri) and -(r3 - ri)
    for (int p = 0; p < 6; ++p)
    {
        int axis = p / 2;
        float sign = (p % 2 == 0) ? 1.0f : -1.0f;
        float v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = -(r[3][k] + sign * r[axis][k]);
        // Scaling the offset along with the normal makes distances true lengths, which cullSphere
        // needs to compare them with a radius.
        Vec3 n(v[0], v[1], v[2]);
        float len = n.length();
        if (len != 0)
        {
            n = n * (1.0f / len);
            v[3] /= len;
        }
        _planes[p].normal = n;
        // Lowering dist by 1 lets points up to one unit outside count as inside.
        _planes[p].dist = v[3] - (planeOffsets ? planeOffsets[p] : 0.0f);
    }
    _origin = transformPoint(inverseOrIdentity(viewMat), Vec3());
    Mat4 inv = inverseOrIdentity(m);
    const float ndc[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        Vec3 p(ndc[i][0], ndc[i][1], ndc[i][2]);
        Vec3 q = transformPoint(inv, p);
        // transformPoint leaves out the projective divide, so w is worked out here to bring the
        // corners of the clip cube back to world space.
        float w = inv.x[3] * p.x + inv.x[7] * p.y + inv.x[11] * p.z + inv.x[15];
        _corners[i] = w != 0 ? q * (1.0f / w) : q;
    }
}

bool Frustum::cullBox(const BoundingBox& box) const
{
    for (const Plane& plane : _planes)
    {
        // The corner deepest inside this plane.
        Vec3 p(plane.normal.x > 0 ? box.min.x : box.max.x, plane.normal.y > 0 ? box.min.y : box.max.y,
               plane.normal.z > 0 ? box.min.z : box.max.z);
        // If even the deepest corner is outside, the whole box is. A box that only touches the
        // plane is kept.
        if (plane.distance(p) > 0)
            return true;
    }
    return false;
}

bool Frustum::cullSphere(const Vec3& centre, float radius) const
{
    for (const Plane& plane : _planes)
        if (plane.distance(centre) > radius)
            return true;
    return false;
}

// Tests the other volume's corners against these planes, not the reverse. Unlike in cullBox, a
// corner lying exactly on a plane counts as outside.
bool Frustum::cullFrustum(const Frustum& other) const
{
    for (const Plane& plane : _planes)
    {
        bool allOutside = true;
        for (const Vec3& c : other._corners)
            if (plane.distance(c) < 0)
            {
                allOutside = false;
                break;
            }
        if (allOutside)
            return true;
    }
    return false;
}

} // namespace Horde3D
