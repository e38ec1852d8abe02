/*
 * Drives a renderer camera node from a field of view, an aspect ratio and a viewport, and maps
 * between world and screen positions. The projection values live in the object and updateFrustum
 * turns them into the six clip planes, so the setters change the members first and call it last.
 * setViewport can also derive the aspect and resize the pipeline, and onScreenResize runs it again
 * with the stored numbers. The two free functions build world matrices for a camera looking along
 * its negative z axis.
 */
#include "engine/render/cRenderNode.h"

#include "engine/render/RenderNodeParams.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"

#include <cmath>

namespace Tesk
{

using namespace render_node;

namespace
{
// The listener is found again by comparing delegates, so adding and removing both build theirs
// here from the same object and method.
cRenderRoot::tResizeEvent::tDelegate resizeDelegate(cRenderNodeCamera* camera)
{
    return fastdelegate::MakeDelegate(camera, &cRenderNodeCamera::onScreenResize);
}
} // namespace

cRenderNodeCamera::cRenderNodeCamera(cRenderWorld* world, H3DRes pipeline, int32_t flags) : cRenderNode(world)
{
    setCreatedNode(h3dAddCameraNode(parentNode(), "", pipeline));
    // The flags must be in place before setViewport runs below, since it reads them to choose
    // between fractions and pixels.
    mFlags = flags;
    updateFrustum();
    cRenderRoot* root = cRenderRoot::mSingleton;
    // The camera removes its listener itself, so the program-lifetime owner guards the slot.
    if (root != nullptr)
        root->getResizeEvent().addListener(resizeDelegate(this), getStaticOwner());
    if ((flags & kRelativeViewport) != 0)
        setViewport(0, 0, 1, 1);
    else
        setViewport(0, 0, float(root ? root->getScreenWidth() : 320), float(root ? root->getScreenHeight() : 240));
}

cRenderNodeCamera::~cRenderNodeCamera()
{
    if (cRenderRoot* root = cRenderRoot::mSingleton)
        root->getResizeEvent().removeListener(resizeDelegate(this));
}

void cRenderNodeCamera::setProjection(float fovDegrees, float aspect, float nearPlane, float farPlane, float shiftX,
                                      float shiftY)
{
    mFov = fovDegrees;
    if ((mFlags & kAspectFromViewport) == 0)
        mAspect = aspect;
    mNear = nearPlane;
    mFar = farPlane;
    mShiftX = shiftX;
    mShiftY = shiftY;
    updateFrustum();
}

void cRenderNodeCamera::setFov(float fovDegrees)
{
    mFov = fovDegrees;
    updateFrustum();
}

void cRenderNodeCamera::updateFrustum()
{
    // Half the near plane's height: 90 degrees and a near distance of 1 give t = 1, and an aspect
    // of 4/3 gives r = 1.333. A shiftX of 0.5 then moves left and right from -1.333 and 1.333 to
    // -0.667 and 2, with the width unchanged.
    const float t = mNear * std::tan(mFov * 0.5f * kDegToRad);
    const float r = t * mAspect;
    h3dSetNodeParamF(mNode, kCamLeftPlaneF, 0, mShiftX * r - r);
    h3dSetNodeParamF(mNode, kCamRightPlaneF, 0, r + mShiftX * r);
    h3dSetNodeParamF(mNode, kCamBottomPlaneF, 0, mShiftY * t - t);
    h3dSetNodeParamF(mNode, kCamTopPlaneF, 0, t + mShiftY * t);
    h3dSetNodeParamF(mNode, kCamNearPlaneF, 0, mNear);
    h3dSetNodeParamF(mNode, kCamFarPlaneF, 0, mFar);
}

void cRenderNodeCamera::setViewport(float x, float y, float width, float height)
{
    // The arguments are stored before rounding, so a later resize starts from the fractions and
    // not from old pixels.
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
    if ((mFlags & kRelativeViewport) != 0)
    {
        cRenderRoot* root = cRenderRoot::mSingleton;
        const float w = float(root ? root->getScreenWidth() : 320);
        const float h = float(root ? root->getScreenHeight() : 240);
        // Adding 0.5 before floor rounds to the nearest pixel: half of a 1365 pixel screen is
        // 682.5 and becomes 683.
        x = std::floor(x * w + 0.5f);
        y = std::floor(y * h + 0.5f);
        width = std::floor(width * w + 0.5f);
        height = std::floor(height * h + 0.5f);
    }
    const int vx = int(x), vy = int(y), vw = int(width), vh = int(height);
    h3dSetNodeParamI(mNode, kCamViewportXI, vx);
    h3dSetNodeParamI(mNode, kCamViewportYI, vy);
    h3dSetNodeParamI(mNode, kCamViewportWidthI, vw);
    h3dSetNodeParamI(mNode, kCamViewportHeightI, vh);
    // An empty viewport keeps the last aspect instead of dividing by zero.
    if ((mFlags & kAspectFromViewport) != 0 && vh != 0)
    {
        mAspect = float(vw) / float(vh);
        updateFrustum();
    }
    if ((mFlags & kResizePipeline) != 0)
        h3dResizePipelineBuffers(h3dGetNodeParamI(mNode, kCamPipeResI), vw, vh);
}

void cRenderNodeCamera::onScreenResize()
{
    if ((mFlags & kRelativeViewport) != 0)
        setViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
}

void cRenderNodeCamera::render()
{
    h3dRender(mNode);
}

void cRenderNodeCamera::setOutputTexture(const cRenderResourceTexture* texture)
{
    h3dSetNodeParamI(mNode, kCamOutTexResI, texture != nullptr ? texture->getHandle() : 0);
}

bool cRenderNodeCamera::worldToScreen(const float3& point, float& screenX, float& screenY) const
{
    screenX = 0;
    screenY = 0;
    const float* absolute = nullptr;
    getTransformMatrices(nullptr, &absolute);
    if (absolute == nullptr)
        return false;
    // Projecting the offset onto the camera's axes gives view coordinates without inverting the
    // matrix, which holds while those axes are perpendicular and of unit length.
    const float3 d = point - float3{absolute[12], absolute[13], absolute[14]};
    const float vx = dot(float3{absolute[0], absolute[1], absolute[2]}, d);
    const float vy = dot(float3{absolute[4], absolute[5], absolute[6]}, d);
    const float vz = dot(float3{absolute[8], absolute[9], absolute[10]}, d);
    // Points in view have a negative z. Leaving here also keeps the perspective divide below away
    // from w = 0.
    if (vz >= 0)
        return false;
    float4x4 proj;
    h3dGetCameraProjMat(mNode, proj.m);
    const float4 clip = transformVector4(proj, float4{vx, vy, vz, 1});
    screenX = clip.x / clip.w * 0.5f + 0.5f;
    screenY = clip.y / clip.w * 0.5f + 0.5f;
    // Only the near side is tested: points past the far plane or off the screen's edges still
    // return true with their coordinates.
    return clip.z / clip.w > -1.0f;
}

void cRenderNodeCamera::screenToRay(float screenX, float screenY, float& ox, float& oy, float& oz, float& dx, float& dy,
                                    float& dz) const
{
    ox = oy = oz = dx = dy = dz = 0;
    const float* absolute = nullptr;
    getTransformMatrices(nullptr, &absolute);
    if (mNode == 0 || absolute == nullptr)
        return;
    const float4x4 world = toMatrix(absolute);
    float4x4 proj;
    h3dGetCameraProjMat(mNode, proj.m);
    const float4x4 inv = (proj * world.inverse()).inverse();
    const float nx = 2 * screenX - 1, ny = 2 * screenY - 1;
    const float3 nearPoint = transformCoord(inv, float3{nx, ny, -1});
    const float3 farPoint = transformCoord(inv, float3{nx, ny, 1});
    float3 origin{absolute[12], absolute[13], absolute[14]};
    if (h3dGetNodeParamI(mNode, kCamOrthoI) == 1)
    {
        // Orthographic rays are parallel, so the origin slides across the view instead of staying
        // at the camera. With planes at -10 and 10, a screenX of 0.75 gives nx = 0.5 and moves it
        // 5 units along the camera's x axis.
        const float halfW =
            (h3dGetNodeParamF(mNode, kCamRightPlaneF, 0) - h3dGetNodeParamF(mNode, kCamLeftPlaneF, 0)) / 2;
        const float halfH =
            (h3dGetNodeParamF(mNode, kCamTopPlaneF, 0) - h3dGetNodeParamF(mNode, kCamBottomPlaneF, 0)) / 2;
        const float3 local{nx * halfW, ny * halfH, 0};
        origin = origin + float3{absolute[0], absolute[1], absolute[2]} * local.x +
                 float3{absolute[4], absolute[5], absolute[6]} * local.y;
    }
    const float3 dir = farPoint - nearPoint;
    ox = origin.x;
    oy = origin.y;
    oz = origin.z;
    dx = dir.x;
    dy = dir.y;
    dz = dir.z;
}

float4x4 makeOrbitMatrix(float targetX, float targetY, float targetZ, float distance, float yawDegrees,
                         float pitchDegrees)
{
    // The rightmost factor acts first: the camera is pushed back along z, pitched, turned, then
    // carried to the target. With both angles 0 it sits at the target plus (0, 0, distance).
    return makeTranslationMatrix(targetX, targetY, targetZ) *
           makeRotationMatrix(float3{0, 1, 0}, -yawDegrees * kDegToRad) *
           makeRotationMatrix(float3{1, 0, 0}, -pitchDegrees * kDegToRad) * makeTranslationMatrix(0, 0, distance);
}

float4x4 makeLookAtMatrix(const float3& eye, const float3& target, const float3& up)
{
    auto normalise = [](const float3& v) {
        const float len = length(v);
        return len > 0 ? v * (1.0f / len) : v;
    };
    // z points from the target back to the eye. An eye at (0, 0, 5) looking at the origin with up
    // (0, 1, 0) gets the plain x, y and z axes. If up is parallel to z, the cross product is zero
    // and x and y stay zero.
    const float3 z = normalise(eye - target);
    const float3 x = normalise(cross(up, z));
    const float3 y = cross(z, x);
    float4x4 m;
    const float columns[4][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {eye.x, eye.y, eye.z}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m.m[c * 4 + r] = columns[c][r];
    return m;
}

} // namespace Tesk
