#pragma once

#include "engine/core/VectorMath.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderWorld.h"

#include <memory>
#include <string>

namespace Tesk
{

// A small lit scene made in memory: a 20 x 20 green ground plane, a red 2-unit cube standing on
// its centre, a heap of pale blocks and a glowing lamp on a post behind it, one directional light
// from above with one shadow map, and a camera looking at the cube from above and in front. The
// renderer's proof scene: tests, the benchmark and the game's headless runs draw it at every
// graphics level. Needs the render root and the engine's data (model.material, the pipelines).
// Main thread only.
class cRenderSampleScene
{
public:
    // Builds the scene in the world with the camera on the named pipeline (e.g.
    // "forward_shadow_bloom.pipeline"); the camera's viewport follows the screen.
    cRenderSampleScene(cRenderWorld* world, const char* pipelineName);
    ~cRenderSampleScene();
    cRenderSampleScene(const cRenderSampleScene&) = delete;
    cRenderSampleScene& operator=(const cRenderSampleScene&) = delete;

    // Whether the model and the pipeline loaded.
    bool isValid() const;
    cRenderNodeCamera& getCamera() { return *mCamera; }
    cRenderNodeLight& getLight() { return *mLight; }
    cRenderNodeModel& getModel() { return *mModel; }

    // The light shines along this direction (normalised), towards +x and slightly +z.
    static float3 lightDirection();
    // A point of the ground in the cube's shadow, and one in full light.
    static float3 shadowedGroundPoint() { return float3{1.6f, 0.0f, 0.0f}; }
    static float3 litGroundPoint() { return float3{-3.0f, 0.0f, 0.0f}; }
    // The middle of the glowing lamp's top, against the dark sky in the camera's view.
    static float3 lampTopPoint() { return float3{-4.45f, 3.2f, -3.95f}; }

private:
    std::unique_ptr<cRenderResourceMaterial> mBaseMaterial;
    std::unique_ptr<cRenderResource> mGroundMaterial;
    std::unique_ptr<cRenderResource> mCubeMaterial;
    std::unique_ptr<cRenderResource> mPaleMaterial;
    std::unique_ptr<cRenderResource> mPostMaterial;
    std::unique_ptr<cRenderResource> mLampMaterial;
    std::unique_ptr<cRenderResourceGeometry> mGeometry;
    std::unique_ptr<cRenderResourceModel> mModelRes;
    std::unique_ptr<cRenderResourcePipeline> mPipeline;
    // Nodes go before the resources they use.
    std::unique_ptr<cRenderNodeModel> mModel;
    std::unique_ptr<cRenderNodeLight> mLight;
    std::unique_ptr<cRenderNodeCamera> mCamera;
};

} // namespace Tesk
