/*
 * Keeps a light's settings and derives its view matrix, position, direction and volume frustum
 * from the world transform. The volume takes one of three shapes: a box, a cone's pyramid, or a
 * cube of the range. onPostUpdate and calcScreenRect choose among them by the same tests, so a
 * change to one choice must be made in both. Setters that alter the shape mark the node dirty,
 * while colour and shadow values are simply stored.
 */
#include "engine/horde3d/scene/LightNode.h"

#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

#include <algorithm>
#include <cmath>

namespace Horde3D
{

// A null context name becomes an empty string, since a std::string must not be built from null.
LightNode::LightNode(Resource* material, const char* lightingContext, const char* shadowContext)
    : SceneNode(H3DNodeTypes::Light), _material(material), _lightingContext(lightingContext ? lightingContext : ""),
      _shadowContext(shadowContext ? shadowContext : "")
{}

int LightNode::getParamI(int param)
{
    switch (param)
    {
    case LightNodeParams::MatResI:
        return _material ? _material->getHandle() : 0;
    case LightNodeParams::ShadowMapCountI:
        return _shadowMapCount;
    case LightNodeParams::SnapShadowI:
        return _snap;
    case LightNodeParams::BoxVolumeI:
        return _boxVolume;
    default:
        return SceneNode::getParamI(param);
    }
}

void LightNode::setParamI(int param, int value)
{
    switch (param)
    {
    case LightNodeParams::MatResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Material, "H3DLight::MatResI", true, res))
            _material = res;
        return;
    }
    case LightNodeParams::ShadowMapCountI:
        if (value < 0 || value > 4)
            reportApiError("Invalid value in h3dSetNodeParamI for ", "H3DLight::ShadowMapCountI");
        else
            _shadowMapCount = value;
        return;
    case LightNodeParams::SnapShadowI:
        _snap = value;
        return;
    case LightNodeParams::BoxVolumeI:
        // Switches the shape of the volume, so the frustum has to be rebuilt.
        _boxVolume = value;
        markDirty();
        return;
    default:
        SceneNode::setParamI(param, value);
    }
}

float LightNode::getParamF(int param, int compIdx)
{
    switch (param)
    {
    case LightNodeParams::RangeF:
        // The x axis stands for the whole range: after RangeAxisF has set the axes apart, y and z
        // are not reported here.
        return _radius.x;
    case LightNodeParams::RangeAxisF:
        if (compIdx >= 0 && compIdx < 3)
            return _radius[compIdx];
        break;
    case LightNodeParams::ConeAngleF:
        return _coneAngle;
    case LightNodeParams::ColF:
        if (compIdx >= 0 && compIdx < 3)
            return _color[compIdx];
        break;
    case LightNodeParams::ColMultF:
        return _colorMult;
    case LightNodeParams::SplitLambdaF:
        return _splitLambda;
    case LightNodeParams::DepthBiasF:
        return _shadowBias;
    default:
        break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void LightNode::setParamF(int param, int compIdx, float value)
{
    switch (param)
    {
    case LightNodeParams::RangeF:
        // Overwrites values set per axis through RangeAxisF.
        _radius = Vec3(value, value, value);
        markDirty();
        return;
    case LightNodeParams::RangeAxisF:
        if (compIdx >= 0 && compIdx < 3)
        {
            _radius[compIdx] = value;
            markDirty();
        }
        return;
    case LightNodeParams::ConeAngleF:
        _coneAngle = value;
        markDirty();
        return;
    case LightNodeParams::ColF:
        if (compIdx >= 0 && compIdx < 3)
        {
            _color[compIdx] = value;
            return;
        }
        break;
    case LightNodeParams::ColMultF:
        _colorMult = value;
        return;
    case LightNodeParams::SplitLambdaF:
        _splitLambda = value;
        return;
    case LightNodeParams::DepthBiasF:
        _shadowBias = value;
        return;
    default:
        break;
    }
    SceneNode::setParamF(param, compIdx, value);
}

const char* LightNode::getParamStr(int param)
{
    if (param == LightNodeParams::LightingCtxS)
        return _lightingContext.c_str();
    if (param == LightNodeParams::ShadowCtxS)
        return _shadowContext.c_str();
    return SceneNode::getParamStr(param);
}

void LightNode::setParamStr(int param, const char* value)
{
    if (param == LightNodeParams::LightingCtxS)
        _lightingContext = value ? value : "";
    else if (param == LightNodeParams::ShadowCtxS)
        _shadowContext = value ? value : "";
    else
        SceneNode::setParamStr(param, value);
}

void LightNode::onAttach(SceneNode* parent)
{
    (void)parent;
    _cullingSlot = Modules::cullingIndex().addLight(this);
}

void LightNode::onDetach()
{
    // Slot 0 is ignored by removeLight, so resetting the slot makes a second detach harmless to
    // the index.
    Modules::cullingIndex().removeLight(_cullingSlot);
    _cullingSlot = 0;
}

void LightNode::onPostUpdate()
{
    const float* m = _absTrans.x;
    _viewMat = inverseOrIdentity(_absTrans);
    // The light shines along its local -z axis, the negated third column of the matrix;
    // normalizing removes the node's scale.
    _spotDir = Vec3(-m[8], -m[9], -m[10]).normalized();
    _absPos = Vec3(m[12], m[13], m[14]);
    const Vec3& r = _radius;
    // The box flag wins over the cone angle. Its box hangs below the node, with y from -r.y to 0.
    // A cone must lie strictly between 0 and 180 degrees; other angles give a cube reaching r.x to
    // each side.
    if (_boxVolume != 0)
        _frustum.buildBoxFrustum(_absTrans, -r.x, r.x, -r.y, 0, r.z, -r.z);
    else if (_coneAngle > 0 && _coneAngle < 180)
        _frustum.buildViewFrustum(_absTrans, _coneAngle, 1.0f, 0.1f, r.x);
    else
        _frustum.buildBoxFrustum(_absTrans, -r.x, r.x, -r.x, r.x, r.x, -r.x);
}

// Collects the corner points of the volume in world space, projects them and takes their bounds.
// It reads _absTrans and _absPos, so the node must be up to date.
void LightNode::calcScreenRect(const Mat4& viewProj, float& x, float& y, float& w, float& h) const
{
    Vec3 points[8];
    int count = 0;
    const Vec3& r = _radius;
    if (_boxVolume != 0)
    {
        const Vec3 local[8] = {{-r.x, -r.y, -r.z}, {r.x, -r.y, -r.z}, {r.x, 0, -r.z}, {-r.x, 0, -r.z},
                               {-r.x, -r.y, r.z},  {r.x, -r.y, r.z},  {r.x, 0, r.z},  {-r.x, 0, r.z}};
        for (const Vec3& p : local)
            points[count++] = transformPoint(_absTrans, p);
    }
    else if (_coneAngle > 0 && _coneAngle < 180)
    {
        // Half the base width of the pyramid at distance r.x, with the angle turned into radians.
        // A 90 degree cone with range 100 gives tan(45 degrees) * 100 = 100.
        float c = std::tan(_coneAngle * 0.5f * 0.017453292f) * r.x;
        const Vec3 local[5] = {{0, 0, 0}, {c, c, -r.x}, {-c, c, -r.x}, {c, -c, -r.x}, {-c, -c, -r.x}};
        for (const Vec3& p : local)
            points[count++] = transformPoint(_absTrans, p);
    }
    else
    {
        // This cube is aligned to the world axes around the position, so the node's rotation and
        // scale do not enter.
        BoundingBox box;
        box.min = _absPos - Vec3(r.x, r.x, r.x);
        box.max = _absPos + Vec3(r.x, r.x, r.x);
        for (int i = 0; i < 8; ++i)
            points[count++] = box.corner(i);
    }
    // The inverted start bounds let the first point replace them.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool behind = false;
    const float* m = viewProj.x;
    for (int i = 0; i < count; ++i)
    {
        const Vec3& p = points[i];
        float qx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        float qy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float qw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (qw < 0)
            behind = true;
        float sx = qx, sy = qy;
        // A point with qw of 0 has no finite projection, so its undivided values are used to avoid
        // the division.
        if (qw != 0)
        {
            // Maps -1..1 to 0..1: qx = 5 with qw = 10 gives 0.75.
            sx = qx / qw * 0.5f + 0.5f;
            sy = qy / qw * 0.5f + 0.5f;
        }
        minX = std::min(minX, sx);
        minY = std::min(minY, sy);
        maxX = std::max(maxX, sx);
        maxY = std::max(maxY, sy);
    }
    // Dividing by a negative w mirrors a point, so the bounds mean nothing and the full screen is
    // returned.
    if (behind)
    {
        x = 0;
        y = 0;
        w = 1;
        h = 1;
        return;
    }
    x = std::clamp(minX, 0.0f, 1.0f);
    y = std::clamp(minY, 0.0f, 1.0f);
    // Both edges are clamped before subtracting. Bounds of -0.2 to 0.6 give x = 0 and w = 0.6; a
    // volume wholly off to the right gives x = 1 and w = 0.
    w = std::clamp(maxX, 0.0f, 1.0f) - x;
    h = std::clamp(maxY, 0.0f, 1.0f) - y;
}

} // namespace Horde3D
