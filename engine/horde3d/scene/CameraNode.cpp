/*
 * Turns a camera's world transform and six projection planes into the view matrix, projection
 * matrix and frustum that the getters hand out. The setters store a value and mark the node dirty
 * when the matrices depend on it; onPostUpdate then derives everything in one go. Pipeline, output
 * texture and viewport do not enter the matrices, so setting them leaves the node as it is.
 */
#include "engine/horde3d/scene/CameraNode.h"

#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/TextureResource.h"

namespace Horde3D
{

namespace
{
// The type test comes first because the cast is valid for textures alone; && keeps it from running
// on another resource.
bool isTexture2D(Resource& res)
{
    return res.getType() == H3DResTypes::Texture &&
           static_cast<TextureResource&>(res).getTexType() == TextureTypes::Tex2D;
}
} // namespace

CameraNode::CameraNode(PipelineResource* pipeline) : SceneNode(H3DNodeTypes::Camera), _pipeline(pipeline) {}

// The cast relies on _pipeline holding a pipeline or null: the constructor takes a
// PipelineResource and setParamI asks resourceParam for that type.
PipelineResource* CameraNode::getPipeline() const
{
    return static_cast<PipelineResource*>(_pipeline.get());
}

int CameraNode::getParamI(int param)
{
    switch (param)
    {
    case CameraNodeParams::PipeResI:
        return _pipeline ? _pipeline->getHandle() : 0;
    case CameraNodeParams::OutTexResI:
        return _outputTex ? _outputTex->getHandle() : 0;
    case CameraNodeParams::ViewXI:
        return _vpX;
    case CameraNodeParams::ViewYI:
        return _vpY;
    case CameraNodeParams::ViewWidthI:
        return _vpWidth;
    case CameraNodeParams::ViewHeightI:
        return _vpHeight;
    case CameraNodeParams::OrthographicI:
        return _orthographic ? 1 : 0;
    default:
        return SceneNode::getParamI(param);
    }
}

void CameraNode::setParamI(int param, int value)
{
    switch (param)
    {
    case CameraNodeParams::PipeResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Pipeline, "H3DCamera::PipeResI", false, res))
            _pipeline = res;
        return;
    }
    case CameraNodeParams::OutTexResI:
    {
        // A handle that resolves to nothing clears the output texture without an error. A resource
        // that is no 2D texture is reported, and the old texture stays.
        Resource* res = Modules::resources().resolveResHandle(value);
        if (res == nullptr)
        {
            _outputTex = nullptr;
            return;
        }
        if (!isTexture2D(*res))
        {
            reportApiError("Invalid 2D texture resource in h3dSetNodeParamI for ", "H3DCamera::OutTexResI");
            return;
        }
        _outputTex = res;
        return;
    }
    case CameraNodeParams::ViewXI:
        _vpX = value;
        return;
    case CameraNodeParams::ViewYI:
        _vpY = value;
        return;
    case CameraNodeParams::ViewWidthI:
        _vpWidth = value;
        return;
    case CameraNodeParams::ViewHeightI:
        _vpHeight = value;
        return;
    case CameraNodeParams::OrthographicI:
        // Exactly 1 selects the orthographic projection; other values, such as 2 or -1, select
        // perspective.
        _orthographic = value == 1;
        markDirty();
        return;
    default:
        SceneNode::setParamI(param, value);
    }
}

float CameraNode::getParamF(int param, int compIdx)
{
    switch (param)
    {
    case CameraNodeParams::LeftF:
        return _left;
    case CameraNodeParams::RightF:
        return _right;
    case CameraNodeParams::BottomF:
        return _bottom;
    case CameraNodeParams::TopF:
        return _top;
    case CameraNodeParams::NearF:
        return _near;
    case CameraNodeParams::FarF:
        return _far;
    case CameraNodeParams::PlaneOffsetsF:
        if (compIdx >= 0 && compIdx < 6)
            return _planeOffsets[compIdx];
        break;
    default:
        break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void CameraNode::setParamF(int param, int compIdx, float value)
{
    // The plane cases just pick the field to write, so the store and the dirty mark at the end are
    // shared.
    float* target = nullptr;
    switch (param)
    {
    case CameraNodeParams::LeftF:
        target = &_left;
        break;
    case CameraNodeParams::RightF:
        target = &_right;
        break;
    case CameraNodeParams::BottomF:
        target = &_bottom;
        break;
    case CameraNodeParams::TopF:
        target = &_top;
        break;
    case CameraNodeParams::NearF:
        target = &_near;
        break;
    case CameraNodeParams::FarF:
        target = &_far;
        break;
    case CameraNodeParams::PlaneOffsetsF:
        if (compIdx >= 0 && compIdx < 6)
            _planeOffsets[compIdx] = value;
        markDirty();
        return;
    default:
        SceneNode::setParamF(param, compIdx, value);
        return;
    }
    *target = value;
    markDirty();
}

void CameraNode::onPostUpdate()
{
    _absPos = Vec3(_absTrans.x[12], _absTrans.x[13], _absTrans.x[14]);
    _viewMat = inverseOrIdentity(_absTrans);
    // The planes must differ in pairs, as r - l, t - b and f - n are divisors in both projections.
    float l = _left, r = _right, b = _bottom, t = _top, n = _near, f = _far;
    Mat4 p;
    for (float& v : p.x)
        v = 0;
    // The branches write just the non-zero elements of the column-major matrix, hence the clearing
    // loop before them.
    if (_orthographic)
    {
        // Maps l..r to -1..1. With l = -2 and r = 6 the scale is 0.25 and the offset -0.5, so x =
        // 6 gives 1 and x = -2 gives -1.
        p.x[0] = 2 / (r - l);
        p.x[5] = 2 / (t - b);
        p.x[10] = -2 / (f - n);
        p.x[12] = -(l + r) / (r - l);
        p.x[13] = -(b + t) / (t - b);
        p.x[14] = -(f + n) / (f - n);
        p.x[15] = 1;
    }
    else
    {
        p.x[0] = 2 * n / (r - l);
        p.x[5] = 2 * n / (t - b);
        p.x[8] = (l + r) / (r - l);
        p.x[9] = (b + t) / (t - b);
        p.x[10] = -(f + n) / (f - n);
        // Makes clip w equal to -z, the distance in front of the camera. After the division by w,
        // depth is -1 at the near plane and 1 at the far plane.
        p.x[11] = -1;
        p.x[14] = -2 * f * n / (f - n);
    }
    _projMat = p;
    // Comes last because the frustum is built from both new matrices.
    _frustum.buildViewFrustum(_viewMat, _projMat, _planeOffsets);
}

} // namespace Horde3D
