/*
 * Draws the contribution of each light in the light queue, with shadow maps where the light can
 * have them. runLightLoop() picks a forward or deferred loop; for each light that loop sets
 * _curLight, draws or substitutes the shadow map, restores the camera's matrices and then draws
 * geometry or a light volume. renderShadowMaps() fills the shadow buffer and leaves its results in
 * _splitPlanes and _lightMats, from which applyFrameUniforms() sends them to the shaders. The
 * shadow pass reuses the scene graph's render queue and the renderer's view matrices, so both must
 * be set again before a light's own drawing.
 */
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Horde3D
{

namespace
{
const float kDegToRad = 0.017453292f;
// Bilinear, no anisotropy, clamped on every axis, depth comparison: the shadow map's sampling.
const uint32_t kShadowSamplerState = 0x0D40;
// Shadow casters: everything but nodes that are not drawn or cast no shadow.
const int kCasterMask = SceneNodeFlags::NoDraw | SceneNodeFlags::NoCastShadow;
// Lit geometry: everything but nodes that are not drawn or are inactive.
const int kLitMask = SceneNodeFlags::NoDraw | SceneNodeFlags::Inactive;

// In a chain the rightmost matrix is applied to a point first.
Mat4 operator*(const Mat4& a, const Mat4& b)
{
    return Mat4::multiply(a, b);
}

// Dividing by the absolute w keeps a point behind the light on its own side: x = 4 with w = -2
// gives 2, where a plain division would mirror it to -2. A w of 0 returns the point undivided.
Vec3 projectDivAbsW(const Mat4& m, const Vec3& p)
{
    const float* x = m.x;
    const float w = std::fabs(x[3] * p.x + x[7] * p.y + x[11] * p.z + x[15]);
    const Vec3 q = transformPoint(m, p);
    return w != 0 ? q * (1.0f / w) : q;
}

// Grows the corner pair lo .. hi to hold p.
void growBounds(Vec3& lo, Vec3& hi, const Vec3& p)
{
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
    }
}

// The camera's view volume between two distances along its view direction.
Frustum sliceFrustum(const CameraNode& camera, float nearDist, float farDist)
{
    Frustum slice;
    // An orthographic volume has the same cross-section at each distance, so only the depth range
    // changes. The distances are negated because the view looks along negative z.
    if (camera.isOrthographic())
        slice.buildBoxFrustum(camera.getAbsTrans(), camera.getLeft(), camera.getRight(), camera.getBottom(),
                              camera.getTop(), -nearDist, -farDist);
    else
    {
        // The camera's extents are given at its near plane and widen in proportion to the
        // distance. With near at 0.1, a slice starting at 10 has them scaled by 100.
        const float s = nearDist / camera.getNear();
        slice.buildViewFrustum(camera.getAbsTrans(), camera.getLeft() * s, camera.getRight() * s,
                               camera.getBottom() * s, camera.getTop() * s, nearDist, farDist);
    }
    return slice;
}

// The shadow-map quadrant of each split when a light has several: bottom left, bottom right, top
// right, top left.
const int kSplitCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// A split without casters draws nothing, so its part of the map keeps the cleared depth 1.0. Its
// matrix sends every receiver to the middle of that part at the nearest depth, where each one is
// lit; the identity would compare world z with the map and shadow all that lies above z = 1.
Mat4 emptySplitMatrix(int split, int splitCount)
{
    // All but the last column is zero, so the receiver's position drops out. For split 2 of 4 the
    // column is (0.5, 0.5, -1, 1), and the bias added at the end of renderShadowMaps() turns x and
    // y into 0.75, the middle of the top right quarter.
    Mat4 m;
    std::fill(m.x, m.x + 16, 0.0f);
    if (splitCount > 1)
    {
        m.x[12] = float(kSplitCorner[split][0]) - 0.5f;
        m.x[13] = float(kSplitCorner[split][1]) - 0.5f;
    }
    m.x[14] = -1;
    m.x[15] = 1;
    return m;
}

// The split path needs a perspective projection, which a cone of 0 or 180 degrees and more (or a
// negative one) cannot give: such a light gets no shadow map.
bool castsShadows(const LightNode& light)
{
    if (light.getShadowMapCount() <= 0)
        return false;
    const float cone = light.getConeAngle();
    // A cone of 0 counts as directional only with a single map. A light with one map and a cone of
    // 0 passes, one with four maps and a cone of 0 does not, and four maps with a cone of 60 do.
    const bool directional = light.getShadowMapCount() == 1 && cone == 0;
    return directional || (cone > 0 && cone < 180);
}
} // namespace

// Gives shaders a map in which everything is lit, so they can sample "shadowMap" whether or not
// the light has shadows. The size of 4 is that of the texture made in init().
void SceneRenderer::bindNeutralShadowMap()
{
    GpuDevice& device = Modules::device();
    device.setTexture(device.getCaps().numTexUnits - 1, _defShadowMap, kShadowSamplerState);
    _smSize = 4.0f;
}

// Sets _smSize along with the texture. The new size reaches the shaders only after the uniform
// stamp moves on, so the loops call setViewMatrices() after this.
void SceneRenderer::bindShadowMap(bool forceNeutral)
{
    if (forceNeutral || _curLight == nullptr || _curLight->getShadowMapCount() == 0 || _shadowRB == 0)
    {
        bindNeutralShadowMap();
        return;
    }
    GpuDevice& device = Modules::device();
    device.setTexture(device.getCaps().numTexUnits - 1, device.getRenderBufferTex(_shadowRB, DepthBufferIndex),
                      kShadowSamplerState);
    _smSize = float(Modules::options().shadowMapSize);
}

// Finds the part of the light's projection worth spending shadow texels on, by intersecting the
// bounds of the casters with those of the split. It refills the render queue with the casters in
// the slice, so the caller must query again before drawing. crop is written only when the result
// is true.
bool SceneRenderer::cropMatrix(const Frustum& slice, const Vec3& lightPos, const Mat4& lightViewProj, Mat4& crop)
{
    SceneGraph& graph = Modules::sceneGraph();
    graph.updateQueues(slice, nullptr, 0, kCasterMask);

    // The bounds start inverted, so the first point sets both corners. With no casters they stay
    // inverted and the box test below returns false.
    Vec3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const RenderQueueItem& item : graph.getRenderQueue())
    {
        const BoundingBox box = item.node->getAABB();
        // With the light inside a caster's box, some corners lie behind the light and their
        // projection bounds nothing useful, so the whole range is taken and further casters cannot
        // widen it.
        if (lightPos.x >= box.min.x && lightPos.y >= box.min.y && lightPos.z >= box.min.z && lightPos.x <= box.max.x &&
            lightPos.y <= box.max.y && lightPos.z <= box.max.z)
        {
            lo = Vec3(-1, -1, -1);
            hi = Vec3(1, 1, 1);
            break;
        }
        for (int i = 0; i < 8; ++i)
            growBounds(lo, hi, projectDivAbsW(lightViewProj, box.corner(i)));
    }

    Vec3 flo(-1, -1, -1), fhi(1, 1, 1);
    // The corners of the slice narrow the range only if the light is outside it. From inside, the
    // slice surrounds the light and the full range has to stay.
    if (slice.cullSphere(lightPos, 0))
    {
        flo = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
        fhi = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int i = 0; i < 8; ++i)
            growBounds(flo, fhi, projectDivAbsW(lightViewProj, slice.getCorner(i)));
    }

    auto clamp1 = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    // x and y take the overlap, but the near z takes the smaller value, so casters between the
    // light and the split are kept. Casters at z 0.1 to 0.6 and a slice at 0.3 to 0.9 give 0.1 to
    // 0.6; with x from -0.5 to 0.25 and -0.2 to 0.8 the result is -0.2 to 0.25.
    const Vec3 cmin(clamp1(std::max(lo.x, flo.x)), clamp1(std::max(lo.y, flo.y)), clamp1(std::min(flo.z, lo.z)));
    const Vec3 cmax(clamp1(std::min(fhi.x, hi.x)), clamp1(std::min(fhi.y, hi.y)), clamp1(std::min(fhi.z, hi.z)));
    // No caster inside the split leaves an empty box: nothing to draw, and no division by zero.
    if (!(cmax.x > cmin.x && cmax.y > cmin.y && cmax.z > cmin.z))
        return false;

    crop = Mat4();
    float* m = crop.x;
    // Stretches the box to the full -1 to 1 range. For x from 0 to 0.5 the scale is 4 and the
    // offset -1, so 0 maps to -1 and 0.5 to 1.
    m[0] = 2 / (cmax.x - cmin.x);
    m[5] = 2 / (cmax.y - cmin.y);
    m[10] = 2 / (cmax.z - cmin.z);
    m[12] = -(cmin.x + cmax.x) / 2 * m[0];
    m[13] = -(cmin.y + cmax.y) / 2 * m[5];
    m[14] = -(cmin.z + cmax.z) / 2 * m[10];
    m[15] = 1;
    return true;
}

// Draws the depth of the current light's casters, either as one parallel projection or as one to
// four perspective splits of the camera's view. The caller must have checked that the shadow
// buffer exists and that castsShadows() holds. Afterwards the view matrices are still the light's
// and the render queue holds casters.
void SceneRenderer::renderShadowMaps(bool restore)
{
    if (_curLight == nullptr || _curCamera == nullptr)
        return;
    GpuDevice& device = Modules::device();
    SceneGraph& graph = Modules::sceneGraph();
    const LightNode& light = *_curLight;
    const CameraNode& camera = *_curCamera;

    // Target and viewport are read before the switch to the shadow buffer, as they cannot be
    // recovered later.
    const uint32_t savedRB = device.getCurrentRenderBuffer();
    int savedVp[4];
    device.getViewport(savedVp[0], savedVp[1], savedVp[2], savedVp[3]);
    int width = 0, height = 0;
    device.getRenderBufferSize(_shadowRB, &width, &height);
    device.setViewport(0, 0, width, height);
    device.setRenderBuffer(_shadowRB);

    // Only depth matters here, so colour writes stay off until the end of the pass. Depth writes
    // must be on before the clear, or the old map would survive it.
    device.setColorWriteMask(false);
    device.setDepthMask(true);
    device.clear(ClearFlags::Depth, nullptr, 1.0f);

    // The limits follow from the arrays: four shadow matrices and five split distances.
    const int n = std::clamp(light.getShadowMapCount(), 1, 4);
    const float nearPlane = camera.getNear();
    const float lambda = light.getSplitLambda();
    const Mat4& lightView = light.getViewMat();

    if (n == 1 && light.getConeAngle() == 0)
    {
        // The outermost texel ring keeps depth 1.0, so clamped lookups outside the map are lit.
        device.setScissorRect(1, 1, width - 2, height - 2);
        device.setScissorTest(true);
        device.setDepthTest(true);
        _splitPlanes[0] = nearPlane;
        // For a directional light the split lambda is not a blend factor but the distance up to
        // which shadows reach.
        _splitPlanes[1] = lambda;

        const Frustum slice = sliceFrustum(camera, _splitPlanes[0], _splitPlanes[1]);
        Vec3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int i = 0; i < 8; ++i)
            growBounds(lo, hi, transformPoint(lightView, slice.getCorner(i)));
        // Snapping gives the box a fixed size and moves its centre in whole steps, so the map does
        // not shift by fractions of a step as the camera moves. With lambda 100, t is 80 and u
        // 0.3125; a centre of 10.1 becomes 10, and the box runs from -70 to 90.
        if (light.getSnap() != 0)
        {
            const float t = lambda * 1.6f * 0.5f;
            const float u = t / 256;
            // A lambda of 0 gives a step of 0, which must not be divided by.
            if (u > 0)
            {
                const float cx = std::floor(((lo.x + hi.x) / 2) / u) * u;
                const float cy = std::floor(((lo.y + hi.y) / 2) / u) * u;
                lo.x = cx - t;
                hi.x = cx + t;
                lo.y = cy - t;
                hi.y = cy + t;
            }
        }
        // The light looks along negative z, so hi.z is the side nearest to it. The range is
        // doubled on the far side: hi.z = -10 and lo.z = -50 give zFar = -90.
        const float zFar = lo.z - (hi.z - lo.z);
        // A flat slice (split lambda at or before the near plane) has nothing to shadow.
        if (hi.x > lo.x && hi.y > lo.y && hi.z > zFar)
        {
            Mat4 proj;
            float* m = proj.x;
            std::fill(m, m + 16, 0.0f);
            m[0] = 2 / (hi.x - lo.x);
            m[5] = 2 / (hi.y - lo.y);
            m[12] = -(hi.x + lo.x) / (hi.x - lo.x);
            m[13] = -(hi.y + lo.y) / (hi.y - lo.y);
            // The side nearest to the light maps to -1, as the split path's perspective does: with
            // the depth test less-or-equal and a clear to 1.0 the map then keeps the nearest
            // surfaces, the casters, and what lies behind them reads as shadowed.
            m[10] = -2 / (hi.z - zFar);
            // With hi.z = -10 and zFar = -90 the scale is -0.025 and the offset -1.25, so z = -10
            // gives -1 and z = -90 gives 1.
            m[14] = (hi.z + zFar) / (hi.z - zFar);
            m[15] = 1;

            Frustum casters;
            casters.buildViewFrustum(lightView, proj);
            // Replaces the queue with the casters inside the light's own box, which reaches beyond
            // the camera's slice.
            graph.updateQueues(casters, nullptr, 0, kCasterMask);
            _lightMats[0] = proj * lightView;
            setViewMatrices(lightView, proj);
            drawQueue(light.getShadowContext(), "", false, &casters, nullptr, 0);
        }
        else
            _lightMats[0] = emptySplitMatrix(0, 1);
    }
    else
    {
        // Collects the casters that both the camera and the light see; their joint bounds decide
        // how far the splits have to reach.
        graph.updateQueues(camera.getFrustum(), &light.getFrustum(), 0, kCasterMask);
        BoundingBox bounds;
        bounds.clear();
        for (const RenderQueueItem& item : graph.getRenderQueue())
            bounds.makeUnion(item.node->getAABB());
        // View space looks along negative z, so the sign is turned to get the distance of the
        // deepest corner.
        float d = 0;
        for (int i = 0; i < 8; ++i)
            d = std::max(d, -transformPoint(camera.getViewMat(), bounds.corner(i)).z);
        // Keeping the far distance above the near one gives each split some depth and the power
        // below a ratio greater than 1.
        const float farPlane = std::max(d, nearPlane + 0.01f);

        _splitPlanes[0] = nearPlane;
        _splitPlanes[n] = farPlane;
        for (int j = 1; j < n; ++j)
        {
            const float p = float(j) / float(n);
            // Blends even spacing (lambda 0) with logarithmic spacing (lambda 1), which gives near
            // splits more resolution. With near 1, far 100, four splits and lambda 0.5, the middle
            // distance is halfway between 50.5 and 10, that is 30.25.
            _splitPlanes[j] = (1 - lambda) * (nearPlane + p * (farPlane - nearPlane)) +
                              lambda * nearPlane * std::pow(farPlane / nearPlane, p);
        }
        device.setDepthTest(true);

        const float r = light.getRadius().x;
        // Half the cone in radians, as the projection needs the angle from the axis to the edge. A
        // cone of 90 degrees gives a scale of 1 / tan 45 = 1.
        const float a = light.getConeAngle() / 2 * kDegToRad;
        for (int k = 0; k < n; ++k)
        {
            const Frustum slice = sliceFrustum(camera, _splitPlanes[k], _splitPlanes[k + 1]);
            Mat4 proj;
            float* m = proj.x;
            std::fill(m, m + 16, 0.0f);
            m[0] = m[5] = 1 / std::tan(a);
            // A perspective from the camera's near distance to r: z = -nearPlane ends up at -1 and
            // z = -r at 1 after the division by w, which m[11] sets to -z. It needs r to be
            // greater than nearPlane.
            m[10] = -(r + nearPlane) / (r - nearPlane);
            m[11] = -1;
            m[14] = -2 * r * nearPlane / (r - nearPlane);
            Mat4 crop;
            // An empty split still needs a matrix, because the shaders receive all of them and
            // would otherwise use one left from an earlier pass.
            if (!cropMatrix(slice, light.getAbsPos(), proj * lightView, crop))
            {
                _lightMats[k] = emptySplitMatrix(k, n);
                continue;
            }
            proj = crop * proj;

            Frustum casters;
            // Built from the cropped projection before it is squeezed into a quarter of the map
            // below, as the squeezed one would describe a larger volume than the split needs.
            casters.buildViewFrustum(lightView, proj);
            // cropMatrix() left the casters of the camera's slice in the queue. The ones needed
            // are those in the cropped light volume, including casters that stand outside the
            // slice but throw shadows into it.
            graph.updateQueues(casters, nullptr, 0, kCasterMask);
            if (n > 1)
            {
                const int e = Modules::options().shadowMapSize / 2;
                const int* corner = kSplitCorner[k];
                // Geometry reaching past the crop would otherwise spill into the neighbouring
                // quarters. With a map of 2048, split 1 is limited to the 1024 x 1024 square
                // starting at (1024, 0).
                device.setScissorRect(corner[0] * e, corner[1] * e, e, e);
                device.setScissorTest(true);
                // Halves the -1 to 1 range to -0.5 to 0.5, then shifts it to the split's corner:
                // corner 1 adds 0.5 and gives 0 to 1, the right or upper half.
                proj = Mat4::translation(float(corner[0]) - 0.5f, float(corner[1]) - 0.5f, 0) *
                       Mat4::scale(0.5f, 0.5f, 1) * proj;
            }
            _lightMats[k] = proj * lightView;
            setViewMatrices(lightView, proj);
            drawQueue(light.getShadowContext(), "", false, &casters, nullptr, 0);
        }
    }

    // Turns x and y from -1 to 1 into texture coordinates from 0 to 1 and leaves z alone. It is
    // applied once, after all splits, and also to the matrices of empty ones.
    const Mat4 bias = Mat4::translation(0.5f, 0.5f, 0) * Mat4::scale(0.5f, 0.5f, 1);
    for (int k = 0; k < n; ++k)
        _lightMats[k] = bias * _lightMats[k];

    device.setCullMode(CullMode::Back);
    device.setScissorTest(false);
    // Without restore the shadow buffer stays selected, so the caller has to select a target
    // before it draws.
    if (restore)
    {
        device.setViewport(savedVp[0], savedVp[1], savedVp[2], savedVp[3]);
        device.setRenderBuffer(savedRB);
    }
    device.setColorWriteMask(true);
}

// Limits drawing to the screen rectangle the light can reach. The rectangle comes as fractions of
// the framebuffer: x = 0.25 and w = 0.5 on a width of 1280 give 320 and 640. It has to run after
// the shadow pass, when the final target is selected again. A full rectangle leaves the scissor
// test as it is.
void SceneRenderer::setLightScissor()
{
    float x = 0, y = 0, w = 1, h = 1;
    _curLight->calcScreenRect(Mat4::multiply(_curCamera->getProjMat(), _curCamera->getViewMat()), x, y, w, h);
    if (x == 0 && y == 0 && w == 1 && h == 1)
        return;
    GpuDevice& device = Modules::device();
    // The framebuffer size the state cache tracks: a render target's size, or the frame buffer's
    // extent up to the viewport's far corner.
    const int fbw = int(device.getFramebufferWidth()), fbh = int(device.getFramebufferHeight());
    // Halves round to the even neighbour, as the default floating-point rounding does.
    device.setScissorRect(int(std::nearbyint(x * float(fbw))), int(std::nearbyint(y * float(fbh))),
                          int(std::nearbyint(w * float(fbw))), int(std::nearbyint(h * float(fbh))));
    device.setScissorTest(true);
}

// A light pass of the forward loops: the shadow map (or the neutral one) for the current light.
void SceneRenderer::prepareLightShadows(bool skipShadows, bool restore)
{
    // The map is drawn first and bound for sampling afterwards, so it is not read while it is the
    // target. A light that cannot cast shadows gets the neutral map instead of the previous
    // light's.
    if (!skipShadows && castsShadows(*_curLight))
    {
        GpuTimer* shadowTimer =
            Modules::options().gatherTimeStats ? Modules::stats().getGpuTimer(H3DStats::ShadowsGPUTime) : nullptr;
        if (shadowTimer)
            shadowTimer->beginQuery(_frameID);
        renderShadowMaps(restore);
        if (shadowTimer)
            shadowTimer->endQuery();
        bindShadowMap(false);
    }
    else
        bindNeutralShadowMap();
}

// Draws the geometry in each light's frustum once per light. Shadows come first because their pass
// replaces the queue and the matrices; only then are the light's nodes fetched through the frustum
// index stored by addLightFrustums() and the camera's matrices set again.
void SceneRenderer::doForwardLightLoop(const std::string& context, const std::string& theClass, bool noShadows,
                                       int order)
{
    GpuDevice& device = Modules::device();
    SceneGraph& graph = Modules::sceneGraph();
    const bool skip = noShadows || !device.getCaps().texDepth || _shadowRB == 0;
    for (LightQueueEntry& entry : Modules::cullingIndex().getLightQueue())
    {
        if (entry.light == nullptr)
            continue;
        _curLight = entry.light;
        prepareLightShadows(skip, true);
        setLightScissor();
        graph.getQueue(entry.frustumIndex, kLitMask, _curCamera->getFrustum().getOrigin(), order);
        setViewMatrices(_curCamera->getViewMat(), _curCamera->getProjMat());
        // An empty context in the command falls back to the one the light names itself.
        drawQueue(context.empty() ? _curLight->getLightingContext() : context, theClass, false,
                  &_curCamera->getFrustum(), &_curLight->getFrustum(), order);
        Modules::stats().incStat(H3DStats::LightPassCount, 1);
        // Must be off before the next light, since setLightScissor() returns early for a
        // full-screen light and would leave this light's rectangle active.
        device.setScissorTest(false);
    }
    // From here on applyFrameUniforms() sends no light values, and bindShadowMap() picks the
    // neutral map.
    _curLight = nullptr;
}

void SceneRenderer::doForwardLightLoop2(PipelineCommand& command)
{
    GpuDevice& device = Modules::device();
    SceneGraph& graph = Modules::sceneGraph();
    std::vector<PipelineCommandParam>& p = command.params;
    const bool noShadows = p[0].getBool();
    RenderTarget* target = p[1].getRenderTarget();
    const bool clearDepth = p[2].getBool();
    const bool clearColor = p[3].getBool();
    const int passCount = p.size() > 8 ? p[8].getInt() : 0;

    std::vector<LightQueueEntry>& lights = Modules::cullingIndex().getLightQueue();
    if (lights.size() >= 2)
        Modules::messageLog().writeError("doForwardLightLooop2 only supports 1 light now");
    const bool skip = noShadows || !device.getCaps().texDepth || _shadowRB == 0;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        LightQueueEntry& entry = lights[i];
        if (entry.light == nullptr)
            continue;
        _curLight = entry.light;
        // The first light's shadow pass is followed by the target switch (no target is the frame
        // buffer); a later light's must hand the target back, or its passes would draw into the
        // shadow map.
        const bool first = i == 0;
        prepareLightShadows(skip, !first);
        if (first)
        {
            selectTarget(target);
            if (clearDepth || clearColor)
                clearTarget(clearDepth, clearColor, false, false, false, p[4].getFloat(), p[5].getFloat(),
                            p[6].getFloat(), p[7].getFloat());
            // Switching the target emptied the texture units.
            prepareLightShadowsBinding(skip);
        }
        // The rectangle is measured in pixels of the current target, so it is computed only after
        // the target has been selected.
        setLightScissor();
        // Set once per light: the passes below only change the queue and the context, so they
        // share the uniforms.
        setViewMatrices(_curCamera->getViewMat(), _curCamera->getProjMat());
        for (int k = 0; k < passCount; ++k)
        {
            const size_t base = 8 + size_t(k) * 3;
            if (base + 2 >= p.size())
                break;
            const std::string context = p[base].getText();
            const int order = p[base + 2].getInt();
            graph.getQueue(entry.frustumIndex, kLitMask, _curCamera->getFrustum().getOrigin(), order);
            drawQueue(context.empty() ? _curLight->getLightingContext() : context, p[base + 1].getText(), false,
                      &_curCamera->getFrustum(), &_curLight->getFrustum(), order);
        }
        Modules::stats().incStat(H3DStats::LightPassCount, 1);
        device.setScissorTest(false);
    }
    _curLight = nullptr;
}

// Binds the map again without drawing it again. Its condition has to stay the same as in
// prepareLightShadows(), or the texture would not fit what was drawn.
void SceneRenderer::prepareLightShadowsBinding(bool skipShadows)
{
    if (!skipShadows && castsShadows(*_curLight))
        bindShadowMap(false);
    else
        bindNeutralShadowMap();
}

// Lights the screen by drawing each light's volume with the light's material, so it needs the
// light queue but no geometry per light. Lights without a material are skipped.
void SceneRenderer::doDeferredLightLoop(const std::string& context, bool noShadows)
{
    GpuDevice& device = Modules::device();
    Resource* bound = nullptr;
    const bool skip = noShadows || !device.getCaps().texDepth || _shadowRB == 0;
    for (LightQueueEntry& entry : Modules::cullingIndex().getLightQueue())
    {
        if (entry.light == nullptr)
            continue;
        _curLight = entry.light;
        if (skip || !castsShadows(*_curLight))
            bindNeutralShadowMap();
        else
        {
            renderShadowMaps(true);
            bindShadowMap(false);
            // The shadow pass binds the casters' materials, so the light material remembered from
            // before is no longer the one in effect.
            bound = nullptr;
        }
        setViewMatrices(_curCamera->getViewMat(), _curCamera->getProjMat());
        Resource* material = _curLight->getMaterial();
        if (material == nullptr)
            continue;
        // Consecutive lights with the same material skip the full setup. Their light values still
        // differ, and setViewMatrices() has just moved the stamp on, so the frame uniforms are
        // sent again.
        if (material == bound)
            applyFrameUniforms();
        else if (!setMaterial(material, nullptr, context.empty() ? _curLight->getLightingContext() : context))
            continue;
        bound = material;

        // Drawing the far faces of the volume without a depth test keeps the light visible when
        // the camera is inside the volume, where the near faces would be cut away, and covers each
        // pixel of a convex volume once.
        device.setCullMode(CullMode::Front);
        device.setDepthTest(false);
        drawLightVolume(*_curLight);
        Modules::stats().incStat(H3DStats::LightPassCount, 1);
        device.setCullMode(CullMode::Back);
        device.setDepthTest(true);
    }
    _curLight = nullptr;
}

// Chooses the loop for a pipeline command and wraps it in a GPU timer when time statistics are on.
// The timer pointer is null otherwise, so each query call is guarded.
void SceneRenderer::runLightLoop(PipelineCommand& command)
{
    std::vector<PipelineCommandParam>& p = command.params;
    const bool timed = Modules::options().gatherTimeStats;
    switch (command.command)
    {
    case PipelineCommandCode::DoForwardLightLoop:
    case PipelineCommandCode::DoForwardLightLoop2:
    {
        GpuTimer* timer = timed ? Modules::stats().getGpuTimer(H3DStats::ForwardLightsGPUTime) : nullptr;
        if (timer)
            timer->beginQuery(_frameID);
        if (command.command == PipelineCommandCode::DoForwardLightLoop)
            doForwardLightLoop(p[0].getText(), p[1].getText(), p[2].getBool(), p[3].getInt());
        else
            doForwardLightLoop2(command);
        if (timer)
            timer->endQuery();
        break;
    }
    case PipelineCommandCode::DoDeferredLightLoop:
    {
        GpuTimer* timer = timed ? Modules::stats().getGpuTimer(H3DStats::DeferredLightsGPUTime) : nullptr;
        if (timer)
            timer->beginQuery(_frameID);
        doDeferredLightLoop(p[0].getText(), p[1].getBool());
        if (timer)
            timer->endQuery();
        break;
    }
    // runCommands() sends every command it does not handle itself here, so any that is not a light
    // loop ends up in this case and is ignored.
    default:
        break;
    }
}

} // namespace Horde3D
