/*
 * Stores a camera's settings next to the matrices and frustum derived from them. A setter changes
 * the setting at once, while the derived values keep their old state until onPostUpdate has run,
 * so a reader needs an updated scene.
 */
#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/SceneNode.h"

namespace Horde3D
{

class PipelineResource;

struct CameraNodeParams
{
    enum List
    {
        PipeResI = 600,
        OutTexResI = 601,
        LeftF = 602,
        RightF = 603,
        BottomF = 604,
        TopF = 605,
        NearF = 606,
        FarF = 607,
        ViewXI = 608,
        ViewYI = 609,
        ViewWidthI = 610,
        ViewHeightI = 611,
        OrthographicI = 612,
        PlaneOffsetsF = 614
    };
};

// A root-level camera: pipeline, optional output texture, viewport and a projection of six
// planes. View matrix, projection and frustum are recomputed in onPostUpdate, so only after a
// change. Holds one engine reference on its pipeline and output texture.
class CameraNode : public SceneNode
{
public:
    explicit CameraNode(PipelineResource* pipeline);

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    void onPostUpdate() override;

    PipelineResource* getPipeline() const;
    Resource* getOutputTex() const { return _outputTex.get(); }
    const Mat4& getViewMat() const { return _viewMat; }
    const Mat4& getProjMat() const { return _projMat; }
    const Frustum& getFrustum() const { return _frustum; }
    const Vec3& getAbsPos() const { return _absPos; }
    int getViewportX() const { return _vpX; }
    int getViewportY() const { return _vpY; }
    int getViewportWidth() const { return _vpWidth; }
    int getViewportHeight() const { return _vpHeight; }
    float getLeft() const { return _left; }
    float getRight() const { return _right; }
    float getBottom() const { return _bottom; }
    float getTop() const { return _top; }
    float getNear() const { return _near; }
    bool isOrthographic() const { return _orthographic; }

private:
    PResource _pipeline;
    PResource _outputTex;
    Mat4 _viewMat;
    Mat4 _projMat;
    Frustum _frustum;
    Vec3 _absPos;
    // The viewport is independent of the planes below: resizing it does not adapt the aspect ratio
    // of the projection.
    int _vpX = 0, _vpY = 0, _vpWidth = 320, _vpHeight = 240;
    // With the near plane at 0.1, top / near is 0.414 = tan(22.5 degrees), a vertical field of
    // view of 45 degrees. Right / top is 4:3, matching the 320 x 240 viewport.
    float _left = -0.05522846f, _right = 0.05522846f, _bottom = -0.04142135f, _top = 0.04142135f;
    float _near = 0.1f, _far = 1000.0f;
    bool _orthographic = false;
    // Passed to buildViewFrustum along with the matrices; zero by default.
    float _planeOffsets[6] = {};
};

} // namespace Horde3D
