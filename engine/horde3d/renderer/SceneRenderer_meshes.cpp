/*
 * Draws a run of mesh nodes from the scene's render queue. Each mesh passes through the same
 * stages: its index range is checked, a material or a flat debug colour is bound, geometry buffers
 * are set, per-node constants are uploaded and the draw is issued and counted. The material and
 * geometry last bound are remembered across the run, so neighbours in the queue that share them
 * skip the rebinding. Constants follow the material because they go to whichever combination it
 * made current.
 */
#include "engine/horde3d/renderer/SceneRenderer.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/scene/ModelNode.h"
#include "engine/horde3d/scene/SceneGraph.h"

#include <array>
#include <vector>

namespace Horde3D
{

// The render function of mesh nodes: each mesh of the queue's run with its material (or the
// debug view's plain colours), its model's geometry and skinning rows.
void SceneRenderer::renderMeshes(uint32_t first, uint32_t last, const std::string& shaderContext,
                                 const std::string& theClass, bool debugView, const Frustum* frust1,
                                 const Frustum* frust2, int order)
{
    (void)frust2;
    (void)order;
    // The frustum is only tested for presence here; no mesh is culled against it. Without one, the
    // call returns before touching any device state.
    if (frust1 == nullptr)
        return;
    SceneRenderer& renderer = Modules::renderer();
    GpuDevice& device = Modules::device();
    FrameStats& stats = Modules::stats();
    std::vector<RenderQueueItem>& queue = Modules::sceneGraph().getRenderQueue();
    MaterialResource* curMat = nullptr;
    MaterialResource* curOverride = nullptr;
    bool haveMaterial = false;
    GeometryResource* curGeo = nullptr;

    // The last index is inclusive, and the size check keeps a range that reaches past the queue
    // from reading beyond its end.
    for (uint32_t i = first; i <= last && i < queue.size(); ++i)
    {
        MeshNode& mesh = *static_cast<MeshNode*>(queue[i].node);
        ModelNode* model = mesh.getModel();
        GeometryResource* geo = model != nullptr ? model->getGeometry() : nullptr;
        // Skips meshes whose indices would run outside the geometry: a batch starting at 30 with
        // 12 indices needs an index count of at least 42. The sum is made in 64 bits so that two
        // large ints cannot overflow.
        if (geo == nullptr || mesh.getBatchStart() < 0 || mesh.getBatchCount() < 0 ||
            int64_t(geo->getIndexCount()) < int64_t(mesh.getBatchStart()) + mesh.getBatchCount())
            continue;

        if (debugView)
        {
            renderer.bindCombination(&renderer.getDefaultCombination());
            renderer.applyFrameUniforms();
            static const float plain[5][3] = {{0.5f, 0.75f, 1.0f},
                                              {0.25f, 0.75f, 0.75f},
                                              {0.25f, 0.75f, 0.5f},
                                              {0.5f, 0.5f, 0.25f},
                                              {0.75f, 0.5f, 0.25f}};
            static const float skinned[5][3] = {{0.15f, 0.225f, 0.3f},
                                                {0.075f, 0.225f, 0.225f},
                                                {0.075f, 0.225f, 0.15f},
                                                {0.15f, 0.15f, 0.075f},
                                                {0.225f, 0.15f, 0.075f}};
            // Levels 0 to 3 each have their own colour, and any other level shares the fifth row.
            // Models with joints use the darker table, whose values are the plain ones times 0.3
            // (0.5 becomes 0.15), along with an alpha of 0.3.
            int level = mesh.getLodLevel() >= 0 && mesh.getLodLevel() <= 3 ? mesh.getLodLevel() : 4;
            bool hasJoints = !model->getJoints().empty();
            const float* rgb = hasJoints ? skinned[level] : plain[level];
            const float color[4] = {rgb[0], rgb[1], rgb[2], hasJoints ? 0.3f : 1.0f};
            device.setShaderConst(renderer.getDefaultColorLoc(), ShaderConstType::Float4, color);
            haveMaterial = false;
        }
        else
        {
            if (!mesh.matchesClass(theClass.c_str()))
                continue;
            // The flag is needed besides the pointers because both start as null, which could
            // otherwise pass for a material already bound.
            if (!haveMaterial || mesh.getMaterial() != curMat || model->getOverrideMaterial() != curOverride)
            {
                if (!renderer.setMaterial(mesh.getMaterial(), model->getOverrideMaterial(), shaderContext))
                {
                    // A failed bind may have replaced the earlier combination, so the flag is
                    // cleared and the next mesh binds afresh even if it uses the material
                    // remembered in curMat.
                    haveMaterial = false;
                    continue;
                }
                curMat = mesh.getMaterial();
                curOverride = model->getOverrideMaterial();
                haveMaterial = true;
            }
        }

        // Buffers depend on the geometry alone, so they are kept across a change of material and
        // set again only when the geometry differs.
        if (geo != curGeo)
        {
            device.setIndexBuffer(geo->getIndexBuffer(), geo->uses16BitIndices() ? IndexFormat::U16 : IndexFormat::U32);
            device.setVertexBuffer(0, geo->getPosVertBuffer(), 0, 12);
            device.setVertexBuffer(1, geo->getTanVertBuffer(), 0, 28);
            device.setVertexBuffer(2, geo->getStaticVertBuffer(), 0, 28);
            curGeo = geo;
        }
        device.setVertexLayout(MeshNode::getVertexLayout());

        ShaderCombination* sc = renderer.getCurCombination();
        if (sc != nullptr)
        {
            std::vector<std::array<float, 4>>& rows = model->getSkinningRows();
            // Skinning rows are sent only if the current combination has a location for them and
            // the model has rows. The count is in Float4 rows, not floats.
            if (sc->uniLocs[StdUniform::SkinMatRows] >= 0 && !rows.empty())
                device.setShaderConst(sc->uniLocs[StdUniform::SkinMatRows], ShaderConstType::Float4, rows.data(),
                                      uint32_t(rows.size()));
            renderer.setNodeUniforms(mesh.getAbsTrans(), mesh.getHandle());
        }
        // Both ends of the vertex range are inclusive, hence the added one: start 100 and end 149
        // give 50 vertices.
        device.drawIndexed(PrimitiveType::List(mesh.getPrimType()), uint32_t(mesh.getBatchStart()),
                           uint32_t(mesh.getBatchCount()), uint32_t(mesh.getVertRStart()),
                           uint32_t(mesh.getVertREnd() - mesh.getVertRStart() + 1));
        stats.incStat(H3DStats::BatchCount, 1);
        // Three indices count as one triangle, so a batch of 36 adds 12. The division is on
        // integers and drops a remainder.
        stats.incStat(H3DStats::TriCount, float(mesh.getBatchCount() / 3));
    }
    // Resets the layout after the loop, so the mesh layout does not stay selected for whatever is
    // drawn next.
    device.setVertexLayout(0);
}

} // namespace Horde3D
