/*
 * Draws terrain nodes as a quadtree of blocks whose detail follows the camera distance.
 * ExtTerrain::init registers renderTerrainNodes and creates the vertex layout and debug program it
 * uses, so it has to run before a terrain is drawn. For each queued node, renderTerrainNodes binds
 * program and buffers once; drawTerrainBlock then starts at the whole unit square and culls, draws
 * or splits each block. The blocks share one grid, one index buffer and the heightArray work
 * space, with heights rewritten before each draw.
 */
#include "engine/horde3d/extensions/Terrain.h"

#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

#include <algorithm>
#include <cmath>

using namespace Horde3D;

namespace Horde3DTerrain
{

uint32_t ExtTerrain::_vertexLayout = 0;
ShaderCombination ExtTerrain::_debugShader;

namespace
{
// terBlockParams holds the block's corner in x and y and its edge length in z, so one grid serves
// every block: corner 0.5 and length 0.25 move a vertex at x = 1 to 0.75.
const char* const TerrainVS =
    "uniform mat4 viewProjMat;\nuniform mat4 worldMat;\nuniform vec4 terBlockParams;\nattribute vec3 vertPos;\n"
    "attribute float terHeight;\nvoid main() {\n\tgl_Position = viewProjMat * worldMat *\t\tvec4( vertPos.x * "
    "terBlockParams.z + terBlockParams.x, terHeight, \t\t\t  vertPos.z * terBlockParams.z + terBlockParams.y, 1.0 "
    ");\n}";
const char* const TerrainFS = "uniform mediump vec4 color;\nvoid main() {\n\tgl_FragColor = color;\n}\n";
} // namespace

bool ExtTerrain::init()
{
    // 100 is the type that TerrainNode passes to SceneNode. The two must agree, since
    // renderTerrainNodes relies on it when casting queued nodes.
    Modules::renderer().registerRenderFunc(100, &renderTerrainNodes, nullptr);
    VertexLayoutAttrib attribs[2];
    attribs[0] = {"vertPos", 0, 3, 0, VertexAttribFormat::Float};
    attribs[1] = {"terHeight", 1, 1, 0, VertexAttribFormat::Float};
    _vertexLayout = Modules::device().registerVertexLayout(2, attribs);
    Modules::renderer().buildShaderCombination(TerrainVS, TerrainFS, _debugShader);
    return true;
}

void ExtTerrain::release()
{
    Modules::renderer().releaseShaderCombination(_debugShader);
}

void renderTerrainNodes(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                        bool debugView, const Frustum* frust1, const Frustum* frust2, int order)
{
    (void)order;
    SceneRenderer& renderer = Modules::renderer();
    GpuDevice& device = Modules::device();
    CameraNode* camera = renderer.getCurCamera();
    std::vector<RenderQueueItem>& queue = Modules::sceneGraph().getRenderQueue();
    if (camera == nullptr || first > last || last >= queue.size())
        return;
    for (uint32_t i = first; i <= last; ++i)
    {
        TerrainNode& terrain = *static_cast<TerrainNode*>(queue[i].node);
        // The debug program replaces the material altogether. Only the other branch filters by
        // class, and there a failed setMaterial skips the node.
        if (debugView)
        {
            renderer.bindCombination(&ExtTerrain::_debugShader);
            renderer.applyFrameUniforms();
            const float color[4] = {0.5f, 0.75f, 1.0f, 1.0f};
            device.setShaderConst(device.getShaderConstLoc(ExtTerrain::_debugShader.shaderObj, "color"),
                                  ShaderConstType::Float4, color);
        }
        else if (!terrain.matchesClass(theClass.c_str()) ||
                 !renderer.setMaterial(terrain.material.get(), nullptr, shaderContext))
            continue;
        ShaderCombination* sc = renderer.getCurCombination();
        if (sc == nullptr)
            continue;
        int blockParamsLoc = device.getShaderConstLoc(sc->shaderObj, "terBlockParams");
        const Mat4& abs = terrain.getAbsTrans();
        // In local space the terrain is the unit square, so block distances compare with
        // lodThreshold independently of the node's scale.
        Vec3 localCam = transformPoint(inverseOrIdentity(abs), camera->getAbsPos());

        uint32_t gridVerts = (terrain.blockSize + 2) * (terrain.blockSize + 2);
        device.setIndexBuffer(terrain.indexBuffer, IndexFormat::U16);
        device.setVertexBuffer(0, terrain.vertexBuffer, 0, 12);
        // Heights start behind the 12-byte positions: blockSize 16 gives 18 x 18 = 324 vertices
        // and an offset of 3888 bytes.
        device.setVertexBuffer(1, terrain.vertexBuffer, gridVerts * 12, 4);
        device.setVertexLayout(ExtTerrain::vertexLayout());
        renderer.setNodeUniforms(abs, terrain.getHandle());
        drawTerrainBlock(terrain, 0, localCam, frust1, frust2, blockParamsLoc, 0, 0, 1, 1, 1);
        device.setVertexLayout(0);
    }
}

void drawTerrainBlock(TerrainNode& terrain, int level, const Vec3& localCamPos, const Frustum* frust1,
                      const Frustum* frust2, int uniLoc, float uMin, float vMin, float uMax, float vMax, float size)
{
    // blockTable stores the levels one after another, each row by row. Level 2 starts at 1 + 4 =
    // 5; its block at uMin 0.25, vMin 0.5 adds (2 << 2) + 1 = 9, so entry 14 is used.
    size_t blockIndex = 0;
    for (int l = 0; l < level; ++l)
        blockIndex += size_t(1) << (2 * l);
    float scale = float(1u << level);
    blockIndex += (size_t(int(scale * vMin)) << level) + size_t(int(scale * uMin));
    // Data that does not hold the block (or its samples) draws nothing rather than reading past it.
    if (blockIndex >= terrain.blockTable.size())
        return;
    const TerrainNode::Block& block = terrain.blockTable[blockIndex];
    const Mat4& abs = terrain.getAbsTrans();

    // The image of the block's box, ordered per axis: a rotated terrain would otherwise give an
    // inverted box that every frustum test treats wrongly.
    Vec3 a = transformPoint(abs, Vec3(uMin, block.minHeight - terrain.skirtFactor, vMin));
    Vec3 b = transformPoint(abs, Vec3(uMax, block.maxHeight, vMax));
    BoundingBox box;
    box.min = Vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = Vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    if ((frust1 != nullptr && frust1->cullBox(box)) || (frust2 != nullptr && frust2->cullBox(box)))
        return;

    // Distance to the local box, axis by axis: a camera at x = 0.8 and a block from 0 to 0.5 give
    // 0.55 - 0.25 = 0.3. Inside the box it is 0, hence the small floor before dividing by dist.
    Vec3 localMin(uMin, block.minHeight - terrain.skirtFactor, vMin), localMax(uMax, block.maxHeight, vMax);
    Vec3 d;
    for (int i = 0; i < 3; ++i)
    {
        float centre = (localMin[i] + localMax[i]) * 0.5f;
        float half = (localMax[i] - localMin[i]) * 0.5f;
        d[i] = std::max(std::fabs(localCamPos[i] - centre) - half, 0.0f);
    }
    float dist = std::max(d.length(), 0.00001f);

    // The error weighs less with distance: 0.02 at distance 0.5 counts as 0.04, which passes a
    // threshold of 0.05. maxLevel ends the recursion however near the camera is.
    if (block.error / dist < terrain.lodThreshold || level == int(terrain.maxLevel))
    {
        GpuDevice& device = Modules::device();
        if (uniLoc >= 0)
        {
            const float params[4] = {uMin, vMin, size, size};
            device.setShaderConst(uniLoc, ShaderConstType::Float4, params);
        }
        uint32_t n = terrain.blockSize;
        uint32_t side = n + 2;
        uint32_t r = terrain.hmapSize;
        if (n < 2 || terrain.heightArray.size() < size_t(side) * side)
            return;
        // The outer ring repeats the positions of the edge vertices: k = 0 and 1 both give 0, n
        // and n + 1 both give 1. Only its heights are lowered, forming a skirt that covers cracks
        // between levels.
        auto param = [n](uint32_t k) { return k == 0 ? 0.0f : (k == n + 1 ? 1.0f : float(k - 1) / float(n - 1)); };
        for (uint32_t i = 0; i < side; ++i)
        {
            for (uint32_t j = 0; j < side; ++j)
            {
                // Adding 0.5 rounds to the nearest sample. With R = 256 and vMin and size 0.5,
                // param 1 gives row 256, the last of 257.
                size_t row = size_t(int((param(i) * size + vMin) * float(r) + 0.5f));
                size_t col = size_t(int((param(j) * size + uMin) * float(r) + 0.5f));
                size_t index = (size_t(r) + 1) * row + col;
                float sample = index < terrain.heightData.size() ? terrain.heightData[index] / 65535.0f : 0.0f;
                if (i == 0 || j == 0 || i == n + 1 || j == n + 1)
                    sample = std::max(sample - dist * terrain.skirtFactor, 0.0f);
                terrain.heightArray[i * side + j] = sample;
            }
        }
        // The next block overwrites the same heights, so each upload must be followed by its own
        // draw.
        device.updateBufferData(terrain.vertexBuffer, side * side * 12, side * side * 4, terrain.heightArray.data());
        device.drawIndexed(PrimitiveType::TriangleStrip, 0, (2 * n + 5) * (n + 1), 0, side * side);
        FrameStats& stats = Modules::stats();
        stats.incStat(H3DStats::BatchCount, 1);
        stats.incStat(H3DStats::TriCount, float(2 * (n + 1) * (n + 1)));
        return;
    }

    // Children are visited nearest quadrant first, so that the depth test can reject what lies
    // behind. A camera beyond both midpoints turns the order into 3, 2, 1, 0.
    float uMid = (uMin + uMax) * 0.5f, vMid = (vMin + vMax) * 0.5f;
    float rects[4][4] = {
        {uMin, vMin, uMid, vMid}, {uMid, vMin, uMax, vMid}, {uMin, vMid, uMid, vMax}, {uMid, vMid, uMax, vMax}};
    int orderIdx[4] = {0, 1, 2, 3};
    if (localCamPos.x > uMid)
    {
        std::swap(orderIdx[0], orderIdx[1]);
        std::swap(orderIdx[2], orderIdx[3]);
    }
    if (localCamPos.z > vMid)
    {
        std::swap(orderIdx[0], orderIdx[2]);
        std::swap(orderIdx[1], orderIdx[3]);
    }
    for (int k : orderIdx)
        drawTerrainBlock(terrain, level + 1, localCamPos, frust1, frust2, uniLoc, rects[k][0], rects[k][1], rects[k][2],
                         rects[k][3], size * 0.5f);
}

} // namespace Horde3DTerrain
