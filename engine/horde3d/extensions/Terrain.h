#pragma once

#include "engine/horde3d/extensions/Extensions.h"
#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/horde3d/resources/ShaderCombination.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Horde3DTerrain
{

// What a terrain scene node (type 100) provides to the terrain render function. The engine
// creates no such node itself; the terrain covers the unit square in local x and z with heights
// 0 to 1, placed by the node's absolute transformation.
class TerrainNode : public Horde3D::SceneNode
{
public:
    TerrainNode() : SceneNode(100) {}

    Horde3D::PResource material;
    uint32_t blockSize = 16; // N: vertices per block side without skirts
    float skirtFactor = 0;
    float lodThreshold = 0;
    uint32_t hmapSize = 0; // R: the height data has (R + 1) x (R + 1) samples
    std::vector<uint16_t> heightData;
    uint32_t maxLevel = 0;
    std::vector<float> heightArray; // (N + 2)^2 work floats
    uint32_t vertexBuffer = 0;      // (N + 2)^2 positions, then (N + 2)^2 heights
    uint32_t indexBuffer = 0;       // (2N + 5)(N + 1) 16-bit strip indices
    struct Block
    {
        float minHeight, maxHeight, error;
    };
    std::vector<Block> blockTable;
};

// The terrain extension, named "Terrain": the render function of node type 100, its vertex
// layout and a plain-colour debug program.
class ExtTerrain : public Horde3D::IExtension
{
public:
    const char* getName() override { return "Terrain"; }
    bool init() override;
    void release() override;
    void restoreDeviceObjects() override {}

    static uint32_t vertexLayout() { return _vertexLayout; }

private:
    static uint32_t _vertexLayout;
    friend void renderTerrainNodes(uint32_t, uint32_t, const std::string&, const std::string&, bool,
                                   const Horde3D::Frustum*, const Horde3D::Frustum*, int);
    static Horde3D::ShaderCombination _debugShader;
};

void renderTerrainNodes(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                        bool debugView, const Horde3D::Frustum* frust1, const Horde3D::Frustum* frust2, int order);
void drawTerrainBlock(TerrainNode& terrain, int level, const Horde3D::Vec3& localCamPos, const Horde3D::Frustum* frust1,
                      const Horde3D::Frustum* frust2, int uniLoc, float uMin, float vMin, float uMax, float vMax,
                      float size);

} // namespace Horde3DTerrain
