/*
 * Draws voxel models into a rectangle of a canvas with a parallel projection, sunlight, cast
 * shadows and glass. frameOf() settles scale and centre, collectFaces() turns voxels into faces
 * seen by the camera, and a second collection seen from the sun fills the shadow map, which must
 * be finished before faces are drawn. rasterFace() serves both passes. Opaque faces go first
 * against a depth buffer, then glass from far to near, and the supersampled buffer is averaged
 * down onto the canvas last.
 */
#include "tools/gui_images/VoxelScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tools
{

namespace
{
const float kDegrees = 3.14159265358979f / 180.0f;
// The low three bytes of a voxel word hold red, green and blue, red lowest; a nonzero top byte
// makes it solid and the top bit makes it glass. 0x010000FF is opaque red, 0x810000FF is red
// glass, and 0x000000FF is empty.
const uint32_t kGlassBit = 0x80000000u;
const uint32_t kFlagBits = 0xFF000000u;

struct sVec
{
    float x = 0, y = 0, z = 0;
};
sVec operator-(sVec a, sVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
sVec operator+(sVec a, sVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
sVec operator*(sVec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float dot(sVec a, sVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right, up and towards-the-viewer axes of a direction given as yaw and pitch.
struct sBasis
{
    sVec right, up, toward;
};
// The axes have unit length and stand at right angles. Yaw 0 and pitch 0 look along -z with right
// = +x and up = +y; pitch 90 puts toward at +y, a view from above with -z upwards.
sBasis basisOf(float yaw, float pitch)
{
    const float t = yaw * kDegrees, p = pitch * kDegrees;
    return {{std::cos(t), 0, -std::sin(t)},
            {-std::sin(t) * std::sin(p), std::cos(p), -std::cos(t) * std::sin(p)},
            {std::sin(t) * std::cos(p), std::sin(p), std::cos(t) * std::cos(p)}};
}

float hash01(int a, int b, int c, int d)
{
    // Unsigned arithmetic wraps, so overflow is well defined and negative cells work. The same
    // cell and colour give the same value, which keeps pictures repeatable.
    uint32_t h =
        uint32_t(a) * 374761393u + uint32_t(b) * 668265263u + uint32_t(c) * 2246822519u + uint32_t(d) * 3266489917u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFu) / 65535.0f;
}

bool solid(uint32_t w)
{
    return (w & kFlagBits) != 0;
}
bool opaque(uint32_t w)
{
    return solid(w) && (w & kGlassBit) == 0;
}

// A model's transform from cell coordinates to the world.
struct sPlacement
{
    const sVoxelModel* model;
    float c, s;
    sVec toWorld(sVec q) const
    {
        // The order matters: mirror, turn about y, scale, then offset, so the offset is in world
        // units and is not turned. A turn of 90 sends +x to -z.
        const float x = model->mirrorX ? -q.x : q.x;
        const sVec r{x * c + q.z * s, q.y, -x * s + q.z * c};
        return sVec{r.x * model->scale + model->offsetX, r.y * model->scale + model->offsetY,
                    r.z * model->scale + model->offsetZ};
    }
    sVec normalToWorld(sVec n) const
    {
        // The same mirror and turn without scale or offset, so a unit normal stays one and still
        // points outwards on a mirrored model.
        const float x = model->mirrorX ? -n.x : n.x;
        return {x * c + n.z * s, n.y, -x * s + n.z * c};
    }
};

sPlacement placementOf(const sVoxelModel& m)
{
    return {&m, std::cos(m.turn * kDegrees), std::sin(m.turn * kDegrees)};
}

// One visible face, ready to draw: its world corners at (u, v) = (0,0), (1,0), (0,1), the normal,
// the colour lit without shadows and the corner occlusion.
struct sFace
{
    // e1 and e2 are edge vectors from p0, so the opposite corner is p0 + e1 + e2.
    sVec p0, e1, e2;
    sVec normal;
    sRgba colour;
    float ao[4]; // at (0,0), (1,0), (0,1), (1,1)
    bool glass;
    // Set in renderVoxelScene() just before sorting, and only for glass faces.
    float depth; // of its centre, for sorting glass
};

// The order is relied on: f / 2 is the axis and an even f is its positive side.
const int kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

template <typename Visit>
void forEachFace(const sVoxelModel& m, const sPlacement& place, const sVec& toward, float glassAlpha, Visit visit)
{
    for (int k = 0; k < m.sizeZ; ++k)
        for (int j = 0; j < m.sizeY; ++j)
            for (int i = 0; i < m.sizeX; ++i)
            {
                const uint32_t w = m.word(i, j, k);
                if (!solid(w))
                    continue;
                const bool glass = (w & kGlassBit) != 0;
                // Varies brightness from voxel to voxel between 0.96 and 1.04. The model's origin
                // enters the hash, so the pattern follows cell coordinates rather than array
                // indices.
                const float grain =
                    0.96f + 0.08f * hash01(i + m.originX, j + m.originY, k + m.originZ, int(w & 0xFFFFFF));
                const sRgba base{float(w & 0xFF) / 255.0f * grain, float((w >> 8) & 0xFF) / 255.0f * grain,
                                 float((w >> 16) & 0xFF) / 255.0f * grain, glass ? glassAlpha : 1.0f};
                for (int f = 0; f < 6; ++f)
                {
                    const int* a = kAxes[f];
                    // word() returns 0 beyond the model, so border faces show. Only the same model
                    // is looked at; where two models touch, the depth test settles which surface
                    // is seen.
                    const uint32_t n = m.word(i + a[0], j + a[1], k + a[2]);
                    // A face shows where the neighbour lets light through: empty, or glass next to
                    // an opaque voxel.
                    if (glass ? solid(n) : opaque(n))
                        continue;
                    const sVec normal = place.normalToWorld({float(a[0]), float(a[1]), float(a[2])});
                    if (dot(normal, toward) <= 1e-4f)
                        continue;
                    // Tangent axes of the face and its corner cells.
                    const int axis = f / 2, t1 = (axis + 1) % 3, t2 = (axis + 2) % 3;
                    int cell[3] = {i, j, k};
                    float corner[3] = {float(i + m.originX), float(j + m.originY), float(k + m.originZ)};
                    // A cell spans from its index to index + 1, so a face on the positive side
                    // lies one unit further.
                    if (f % 2 == 0)
                        corner[axis] += 1.0f;
                    auto at = [&](float du, float dv) {
                        float q[3] = {corner[0], corner[1], corner[2]};
                        q[t1] += du;
                        q[t2] += dv;
                        return place.toWorld({q[0], q[1], q[2]});
                    };
                    sFace face;
                    face.p0 = at(0, 0);
                    face.e1 = at(1, 0) - face.p0;
                    face.e2 = at(0, 1) - face.p0;
                    face.normal = normal;
                    face.colour = base;
                    face.glass = glass;
                    auto occupied = [&](int d1, int d2) {
                        int c[3] = {cell[0], cell[1], cell[2]};
                        c[axis] += a[axis];
                        c[t1] += d1;
                        c[t2] += d2;
                        return opaque(m.word(c[0], c[1], c[2])) ? 1 : 0;
                    };
                    for (int corner2 = 0; corner2 < 4; ++corner2)
                    {
                        const int du = (corner2 & 1) ? 1 : -1, dv = (corner2 & 2) ? 1 : -1;
                        const int s1 = occupied(du, 0), s2 = occupied(0, dv), sc = occupied(du, dv);
                        // Two filled sides close the corner whatever the diagonal holds, giving
                        // 0.62. With one side and the diagonal filled, open is 1 and the factor is
                        // 0.62 + 0.38 / 3, about 0.75; a free corner gets 1.
                        const int open = (s1 && s2) ? 0 : 3 - (s1 + s2 + sc);
                        face.ao[corner2] = 0.62f + 0.38f * float(open) / 3.0f;
                    }
                    visit(face);
                }
            }
}

struct sFrame
{
    sBasis camera;
    sVec centre;
    float ppu;
    float originX, originY; // pixel of the centre in the (supersampled) buffer
};

sFrame frameOf(const sRect& rect, const std::vector<sVoxelModel>& models, const sVoxelView& view, int ss)
{
    sFrame fr;
    fr.camera = basisOf(view.yaw, view.pitch);
    fr.centre = {view.centreX, view.centreY, view.centreZ};
    fr.ppu = view.pixelsPerUnit;
    // A positive fit replaces both the scale and the centre of the view; without solid voxels the
    // view's own values stay.
    if (view.fit > 0)
    {
        float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
        bool any = false;
        for (const sVoxelModel& m : models)
        {
            const sPlacement place = placementOf(m);
            for (int k = 0; k < m.sizeZ; ++k)
                for (int j = 0; j < m.sizeY; ++j)
                    for (int i = 0; i < m.sizeX; ++i)
                    {
                        if (!solid(m.word(i, j, k)))
                            continue;
                        any = true;
                        for (int c = 0; c < 8; ++c)
                        {
                            const sVec p =
                                place.toWorld({float(i + m.originX + (c & 1)), float(j + m.originY + ((c >> 1) & 1)),
                                               float(k + m.originZ + ((c >> 2) & 1))});
                            const float sx = dot(p, fr.camera.right), sy = dot(p, fr.camera.up);
                            x0 = std::min(x0, sx);
                            x1 = std::max(x1, sx);
                            y0 = std::min(y0, sy);
                            y1 = std::max(y1, sy);
                        }
                    }
        }
        if (any)
        {
            const float w = std::max(x1 - x0, 1e-3f), h = std::max(y1 - y0, 1e-3f);
            // The tighter direction decides: a 200 x 100 rectangle, a 10 x 10 extent and fit 0.9
            // give 0.9 * min(20, 10) = 9 pixels per unit.
            fr.ppu = view.fit * std::min(float(rect.w) / w, float(rect.h) / h);
            const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            // The centre has no part along toward: that would shift the depths alike and leave the
            // picture unchanged.
            fr.centre = fr.camera.right * mx + fr.camera.up * my;
        }
    }
    fr.ppu *= float(ss);
    fr.originX = (float(rect.w) / 2 + view.panX) * float(ss);
    fr.originY = (float(rect.h) / 2 + view.panY) * float(ss);
    return fr;
}

// A depth map seen from the sun, for cast shadows.
struct sShadowMap
{
    sBasis basis;
    float ppu = 1, x0 = 0, y0 = 0;
    int w = 0, h = 0;
    std::vector<float> depth;

    float sample(sVec p) const
    {
        const int x = int(std::floor((dot(p, basis.right) - x0) * ppu));
        const int y = int(std::floor((y0 - dot(p, basis.up)) * ppu));
        // A point outside the map has no blocker; the largest float reads as lit.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return std::numeric_limits<float>::max();
        return depth[size_t(y) * size_t(w) + size_t(x)];
    }
};

// Fills the pixels of the parallelogram p0 + u e1 + v e2 (screen space, 0 <= u, v < 1) in a
// w x h buffer, calling take(index, u, v).
template <typename Take>
void rasterFace(float p0x, float p0y, float e1x, float e1y, float e2x, float e2y, int w, int h, Take take)
{
    // det is the signed area; dividing by it cancels the sign, so both windings fill. With p0 (0,
    // 0), e1 (4, 0) and e2 (0, 2), the pixel centre (1.5, 0.5) gives det 8, u = 3 / 8 and v = 2 /
    // 8.
    const float det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1e-4f)
        return;
    const float xs[4] = {p0x, p0x + e1x, p0x + e2x, p0x + e1x + e2x};
    const float ys[4] = {p0y, p0y + e1y, p0y + e2y, p0y + e1y + e2y};
    const int bx0 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
    const int bx1 = std::min(w - 1, int(std::ceil(*std::max_element(xs, xs + 4))));
    const int by0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
    const int by1 = std::min(h - 1, int(std::ceil(*std::max_element(ys, ys + 4))));
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
        {
            const float dx = float(x) + 0.5f - p0x, dy = float(y) + 0.5f - p0y;
            const float u = (dx * e2y - dy * e2x) / det, v = (e1x * dy - e1y * dx) / det;
            if (u >= 0 && u < 1 && v >= 0 && v < 1)
                take(size_t(y) * size_t(w) + size_t(x), u, v);
        }
}

sShadowMap makeShadowMap(const std::vector<sFace>& faces, const sVoxelView& view, float ppu)
{
    sShadowMap map;
    map.basis = basisOf(view.sunYaw, view.sunPitch);
    map.ppu = std::max(1.0f, ppu);
    float x0 = std::numeric_limits<float>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const sFace& f : faces)
        for (sVec p : {f.p0, f.p0 + f.e1, f.p0 + f.e2, f.p0 + f.e1 + f.e2})
        {
            x0 = std::min(x0, dot(p, map.basis.right));
            x1 = std::max(x1, dot(p, map.basis.right));
            y0 = std::min(y0, dot(p, map.basis.up));
            y1 = std::max(y1, dot(p, map.basis.up));
        }
    // Without faces the bounds are meaningless; the map stays 0 x 0 and sample() reports lit
    // everywhere.
    if (faces.empty())
        return map;
    // Keep the map within 2048 texels a side.
    map.ppu = std::min(map.ppu, 2048.0f / std::max(x1 - x0, y1 - y0));
    map.x0 = x0;
    // Rows count downwards from the highest point, so y0 takes the maximum. The extra texel in w
    // and h catches points exactly on the far edge.
    map.y0 = y1;
    map.w = int(std::ceil((x1 - x0) * map.ppu)) + 1;
    map.h = int(std::ceil((y1 - y0) * map.ppu)) + 1;
    map.depth.assign(size_t(map.w) * size_t(map.h), std::numeric_limits<float>::max());
    auto sx = [&](sVec p) { return (dot(p, map.basis.right) - map.x0) * map.ppu; };
    auto sy = [&](sVec p) { return (map.y0 - dot(p, map.basis.up)) * map.ppu; };
    for (const sFace& f : faces)
    {
        // Glass counts towards the bounds but casts no shadow.
        if (f.glass)
            continue;
        // Depth grows away from the sun and is linear over the face, so the value at p0 and two
        // steps describe it. The map keeps the nearest.
        const float d0 = -dot(f.p0, map.basis.toward), d1 = -dot(f.e1, map.basis.toward),
                    d2 = -dot(f.e2, map.basis.toward);
        const float p0x = sx(f.p0), p0y = sy(f.p0);
        rasterFace(p0x, p0y, sx(f.p0 + f.e1) - p0x, sy(f.p0 + f.e1) - p0y, sx(f.p0 + f.e2) - p0x, sy(f.p0 + f.e2) - p0y,
                   map.w, map.h,
                   [&](size_t at, float u, float v) { map.depth[at] = std::min(map.depth[at], d0 + u * d1 + v * d2); });
    }
    return map;
}

// All faces of all models, facing the camera or (for the shadow map) the sun.
std::vector<sFace> collectFaces(const std::vector<sVoxelModel>& models, const sVec& toward, float glassAlpha)
{
    std::vector<sFace> faces;
    for (const sVoxelModel& m : models)
        forEachFace(m, placementOf(m), toward, glassAlpha, [&](const sFace& f) { faces.push_back(f); });
    return faces;
}
} // namespace

uint32_t sVoxelModel::word(int i, int j, int k) const
{
    if (i < 0 || j < 0 || k < 0 || i >= sizeX || j >= sizeY || k >= sizeZ)
        return 0;
    // x runs fastest, then y, then z: with sizeX 4 and sizeY 3, cell (1, 2, 1) is 1 + 4 * (2 + 3 *
    // 1) = 21.
    return words[size_t(i) + size_t(sizeX) * (size_t(j) + size_t(sizeY) * size_t(k))];
}

void renderVoxelScene(cCanvas& canvas, const sRect& rect, const std::vector<sVoxelModel>& models,
                      const sVoxelView& view)
{
    const int ss = std::clamp(view.supersample, 1, 4);
    const int w = rect.w * ss, h = rect.h * ss;
    if (w <= 0 || h <= 0)
        return;
    const sFrame fr = frameOf(rect, models, view, ss);
    const sBasis sun = basisOf(view.sunYaw, view.sunPitch);
    // A shadow factor of 1 would leave the light as it is, so the map is skipped.
    const bool shadows = view.shadow < 1.0f;

    std::vector<sFace> faces = collectFaces(models, fr.camera.toward, view.glass);
    sShadowMap shadowMap;
    // The sun can see faces the camera does not, so they are collected anew. Dividing by ss takes
    // the supersampling out of the map's density.
    if (shadows)
        shadowMap = makeShadowMap(collectFaces(models, sun.toward, view.glass), view, fr.ppu / float(ss));

    std::vector<sRgba> colour(size_t(w) * size_t(h));
    std::vector<float> depth(size_t(w) * size_t(h), std::numeric_limits<float>::max());
    auto screenX = [&](sVec p) { return fr.originX + dot(p - fr.centre, fr.camera.right) * fr.ppu; };
    auto screenY = [&](sVec p) { return fr.originY - dot(p - fr.centre, fr.camera.up) * fr.ppu; };
    auto depthOf = [&](sVec p) { return -dot(p - fr.centre, fr.camera.toward); };

    auto drawFace = [&](const sFace& f) {
        const float p0x = screenX(f.p0), p0y = screenY(f.p0);
        const float e1x = screenX(f.p0 + f.e1) - p0x, e1y = screenY(f.p0 + f.e1) - p0y;
        const float e2x = screenX(f.p0 + f.e2) - p0x, e2y = screenY(f.p0 + f.e2) - p0y;
        const float d0 = depthOf(f.p0), d1 = depthOf(f.p0 + f.e1) - d0, d2 = depthOf(f.p0 + f.e2) - d0;
        const float det = std::fabs(e1x * e2y - e1y * e2x);
        const float len1 = std::hypot(e1x, e1y), len2 = std::hypot(e2x, e2y);
        if (len1 < 1e-3f || len2 < 1e-3f)
            return;
        // Pixel distances across the face, for its rim.
        const float acrossU = det / len2, acrossV = det / len1;
        const float rim = float(ss);
        const bool showRim = acrossU >= 4 * rim && acrossV >= 4 * rim;
        const float lambert = std::max(0.0f, dot(f.normal, sun.toward));
        // Shadow look-ups step off the face along its normal so it does not shade itself.
        const sVec lift = f.normal * 0.3f;
        rasterFace(p0x, p0y, e1x, e1y, e2x, e2y, w, h, [&](size_t at, float u, float v) {
            const float d = d0 + u * d1 + v * d2;
            // Depth is smaller nearer the viewer; on a tie the face drawn first stays. Glass is
            // tested here too but does not write depth.
            if (d >= depth[at])
                return;
            float lit = lambert;
            if (shadows && lit > 0)
            {
                const sVec p = f.p0 + f.e1 * u + f.e2 * v + lift;
                // In shadow when the map holds something nearer to the sun by more than the 0.05
                // margin.
                if (shadowMap.sample(p) < -dot(p, shadowMap.basis.toward) - 0.05f)
                    lit *= view.shadow;
            }
            const float ao = (f.ao[0] * (1 - u) + f.ao[1] * u) * (1 - v) + (f.ao[2] * (1 - u) + f.ao[3] * u) * v;
            float k = (view.ambient + view.diffuse * lit) * ao;
            if (showRim && (std::min(u, 1 - u) * acrossU < rim || std::min(v, 1 - v) * acrossV < rim))
                k *= 0.84f;
            const sRgba c{std::min(1.0f, f.colour.r * k), std::min(1.0f, f.colour.g * k),
                          std::min(1.0f, f.colour.b * k), f.colour.a};
            if (f.glass)
            {
                // Glass is drawn after everything opaque, far to near, over what is behind it.
                sRgba& dst = colour[at];
                // Colours are stored without alpha multiplied in, hence the division by a. Glass
                // of alpha 0.4 over an empty sample stays at 0.4; over an opaque one the result is
                // 1.
                const float a = c.a + dst.a * (1 - c.a);
                dst = {(c.r * c.a + dst.r * dst.a * (1 - c.a)) / a, (c.g * c.a + dst.g * dst.a * (1 - c.a)) / a,
                       (c.b * c.a + dst.b * dst.a * (1 - c.a)) / a, a};
                return;
            }
            depth[at] = d;
            colour[at] = c;
        });
    };

    // Pointers into faces stay valid because nothing is added to it from here on.
    std::vector<const sFace*> glass;
    for (const sFace& f : faces)
    {
        if (f.glass)
            glass.push_back(&f);
        else
            drawFace(f);
    }
    for (const sFace* f : glass)
        const_cast<sFace*>(f)->depth = depthOf(f->p0 + f->e1 * 0.5f + f->e2 * 0.5f);
    // Equal depths keep their collection order, so the blending order does not vary between runs.
    std::stable_sort(glass.begin(), glass.end(), [](const sFace* a, const sFace* b) { return a->depth > b->depth; });
    for (const sFace* f : glass)
        drawFace(*f);

    // Down to the canvas, averaging the samples of each pixel.
    const float n = float(ss * ss);
    for (int y = 0; y < rect.h; ++y)
        for (int x = 0; x < rect.w; ++x)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i)
                {
                    const sRgba& s = colour[size_t(y * ss + j) * size_t(w) + size_t(x * ss + i)];
                    // Colours are weighted by alpha, so empty samples lower the coverage but do
                    // not darken the colour: with ss 2, one opaque red sample of four gives full
                    // red at alpha 0.25.
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            if (a <= 0)
                continue;
            canvas.blend(rect.x + x, rect.y + y, {r / a, g / a, b / a, a / n});
        }
}

} // namespace tools
