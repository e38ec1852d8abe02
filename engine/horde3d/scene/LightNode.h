#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <string>

namespace Horde3D
{

struct LightNodeParams
{
    enum List
    {
        MatResI = 500,
        RangeF = 501,
        RangeAxisF = 502,
        ConeAngleF = 503,
        ColF = 504,
        ColMultF = 505,
        ShadowMapCountI = 506,
        SplitLambdaF = 507,
        DepthBiasF = 508,
        LightingCtxS = 509,
        ShadowCtxS = 510,
        SnapShadowI = 511,
        BoxVolumeI = 512
    };
};

// A root-level light: material, shader contexts, range, cone, colour and shadow settings. Its
// view matrix, position, spot direction and volume frustum are recomputed in onPostUpdate. It is
// in the culling index's light list from attach to detach. Holds one engine reference on its
// material.
class LightNode : public SceneNode
{
public:
    LightNode(Resource* material, const char* lightingContext, const char* shadowContext);

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    const char* getParamStr(int param) override;
    void setParamStr(int param, const char* value) override;
    void onAttach(SceneNode* parent) override;
    void onDetach() override;
    void onPostUpdate() override;

    // The light volume's screen rectangle in [0, 1] under viewProj; the whole screen when a
    // point of the volume lies behind the viewer.
    void calcScreenRect(const Mat4& viewProj, float& x, float& y, float& w, float& h) const;

    const Frustum& getFrustum() const { return _frustum; }
    const Mat4& getViewMat() const { return _viewMat; }
    const Vec3& getAbsPos() const { return _absPos; }
    const Vec3& getSpotDir() const { return _spotDir; }
    Resource* getMaterial() const { return _material.get(); }
    const std::string& getLightingContext() const { return _lightingContext; }
    const std::string& getShadowContext() const { return _shadowContext; }
    float getConeAngle() const { return _coneAngle; }
    const Vec3& getRadius() const { return _radius; }
    const Vec3& getColor() const { return _color; }
    float getColorMultiplier() const { return _colorMult; }
    int getShadowMapCount() const { return _shadowMapCount; }
    float getSplitLambda() const { return _splitLambda; }
    float getShadowBias() const { return _shadowBias; }
    int getSnap() const { return _snap; }
    int getBoxVolume() const { return _boxVolume; }

private:
    Frustum _frustum;
    int _cullingSlot = 0;
    Mat4 _viewMat;
    Vec3 _absPos;
    Vec3 _spotDir;
    PResource _material;
    std::string _lightingContext;
    std::string _shadowContext;
    float _coneAngle = 90;
    Vec3 _radius{100, 100, 100};
    Vec3 _color{1, 1, 1};
    float _colorMult = 1;
    int _shadowMapCount = 0;
    float _splitLambda = 0.5f;
    float _shadowBias = 0.005f;
    int _snap = 0;
    int _boxVolume = 0;
};

} // namespace Horde3D
