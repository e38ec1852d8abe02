/*
 * Builds a unit cube, sphere, cone and an oversized triangle as GPU buffers, then draws them
 * stretched over boxes, lights and the screen. createQuadBuffers and createVolumes have to run
 * before the draw methods, which use the handles they store. Box, sphere and cone drawing meet in
 * drawMesh, which passes the world matrix to the current shader, so a shader must be bound first.
 * Screen quads and overlays set their own projection and draw through a material. drawDebugView
 * combines the mesh helpers into a diagnostic picture.
 */
#include "engine/horde3d/renderer/SceneRenderer.h"

#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <cmath>
#include <vector>

namespace Horde3D
{

namespace
{

// Column-major, with the translation in elements 12 and 13: x becomes m0 * x + m12, y becomes m5 *
// y + m13, z is negated and w stays 1.
Mat4 orthoMatrix(float m0, float m5, float m12, float m13)
{
    Mat4 m;
    for (float& v : m.x)
        v = 0;
    m.x[0] = m0;
    m.x[5] = m5;
    m.x[10] = -1;
    m.x[12] = m12;
    m.x[13] = m13;
    m.x[15] = 1;
    return m;
}
} // namespace

// Refines an octahedron. Neighbouring triangles don't share their new vertices, so the counts go
// 6, 30, 126 vertices and 8, 32, 128 triangles. drawSphere hard-codes the resulting 384 indices
// and 126 vertices and must follow a change in the pass count.
VolumeMesh buildSphereVolume()
{
    VolumeMesh mesh;
    std::vector<Vec3>& verts = mesh.vertices;
    std::vector<uint16_t>& tris = mesh.indices;
    verts = {{0, 1, 0},           {0, -1, 0},           {-0.707f, 0, 0.707f},
             {0.707f, 0, 0.707f}, {0.707f, 0, -0.707f}, {-0.707f, 0, -0.707f}};
    tris = {2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 0, 2, 1, 3, 3, 1, 4, 4, 1, 5, 5, 1, 2};
    // Each pass splits every triangle into four; the new vertices are pushed onto the sphere.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Fixed before the loop because tris grows inside it; triangles appended here wait for the
        // next pass.
        size_t triCount = tris.size() / 3;
        for (size_t t = 0; t < triCount; ++t)
        {
            uint16_t a = tris[t * 3], b = tris[t * 3 + 1], c = tris[t * 3 + 2];
            uint16_t w = uint16_t(verts.size());
            verts.push_back(((verts[a] + verts[b]) * 0.5f).normalized());
            verts.push_back(((verts[b] + verts[c]) * 0.5f).normalized());
            verts.push_back(((verts[c] + verts[a]) * 0.5f).normalized());
            // The middle triangle takes over the old slot and the three corner triangles go to the
            // end. This overwrites the old indices, which is why a, b and c were copied out above.
            tris[t * 3] = w;
            tris[t * 3 + 1] = uint16_t(w + 1);
            tris[t * 3 + 2] = uint16_t(w + 2);
            const uint16_t added[9] = {
                a, w, uint16_t(w + 2), w, b, uint16_t(w + 1), uint16_t(w + 1), c, uint16_t(w + 2)};
            tris.insert(tris.end(), added, added + 9);
        }
    }
    return mesh;
}

// The apex sits at the origin and a ring of 12 vertices with radius 1 lies at z = -1. The sides
// give 12 triangles and the base 10, hence the 66 indices and 13 vertices in drawCone.
VolumeMesh buildConeVolume()
{
    VolumeMesh mesh;
    mesh.vertices = {{0, 0, 0}};
    for (int i = 0; i < 12; ++i)
    {
        float a = -float(i) * 30.0f * 0.017453292f;
        mesh.vertices.push_back(Vec3(std::sin(a), std::cos(a), -1));
    }
    for (uint16_t i = 1; i <= 11; ++i)
        mesh.indices.insert(mesh.indices.end(), {0, i, uint16_t(i + 1)});
    mesh.indices.insert(mesh.indices.end(), {0, 12, 1});
    mesh.indices.insert(mesh.indices.end(), {10, 6, 2, 10, 8, 6, 10, 9,  8,  8, 7, 6,  6,  4,  2,
                                             6,  5, 4, 4,  3, 2, 2,  12, 10, 2, 1, 12, 12, 11, 10});
    return mesh;
}

// Quad q uses vertices 4q to 4q + 3 as two triangles, so quad 2 has indices 8, 9, 10, 10, 11, 8.
// Vertex numbers are 16 bit, which limits QuadCount to 16384. The overlay vertex buffer starts
// without data; drawOverlays fills it.
void SceneRenderer::createQuadBuffers()
{
    std::vector<uint16_t> indices(QuadCount * 6);
    for (uint32_t q = 0; q < QuadCount; ++q)
    {
        uint16_t v = uint16_t(q * 4);
        uint16_t* i = &indices[q * 6];
        i[0] = v;
        i[1] = uint16_t(v + 1);
        i[2] = uint16_t(v + 2);
        i[3] = uint16_t(v + 2);
        i[4] = uint16_t(v + 3);
        i[5] = v;
    }
    GpuDevice& device = Modules::device();
    _quadIdxBuf = device.createIndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), indices.data());
    _overlayVB = device.createVertexBuffer(OverlayVertBytes, nullptr);
}

void SceneRenderer::createVolumes()
{
    GpuDevice& device = Modules::device();
    const float cubeVerts[8 * 3] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t cubeInds[36] = {0, 1, 2, 2, 3, 0, 1, 5, 6, 6, 2, 1, 5, 4, 7, 7, 6, 5,
                                   4, 0, 3, 3, 7, 4, 3, 2, 6, 6, 7, 3, 4, 5, 1, 1, 0, 4};
    _vbCube = device.createVertexBuffer(sizeof(cubeVerts), cubeVerts);
    _ibCube = device.createIndexBuffer(sizeof(cubeInds), cubeInds);

    VolumeMesh sphere = buildSphereVolume();
    _vbSphere = device.createVertexBuffer(uint32_t(sphere.vertices.size() * sizeof(Vec3)), sphere.vertices.data());
    _ibSphere = device.createIndexBuffer(uint32_t(sphere.indices.size() * sizeof(uint16_t)), sphere.indices.data());
    VolumeMesh cone = buildConeVolume();
    _vbCone = device.createVertexBuffer(uint32_t(cone.vertices.size() * sizeof(Vec3)), cone.vertices.data());
    _ibCone = device.createIndexBuffer(uint32_t(cone.indices.size() * sizeof(uint16_t)), cone.indices.data());

    const float triangle[9] = {0, 0, 1, 2, 0, 1, 0, 2, 1};
    _vbFSPoly = device.createVertexBuffer(sizeof(triangle), triangle);
}

void SceneRenderer::drawMesh(uint32_t vb, uint32_t ib, const Mat4& world, uint32_t numIndices, uint32_t numVerts)
{
    GpuDevice& device = Modules::device();
    if (_curShader != nullptr && _curShader->uniLocs[StdUniform::WorldMat] >= 0)
        device.setShaderConst(_curShader->uniLocs[StdUniform::WorldMat], ShaderConstType::Float44, world.x);
    device.setVertexBuffer(0, vb, 0, 12);
    device.setIndexBuffer(ib, IndexFormat::U16);
    device.setVertexLayout(_vlPosOnly);
    device.drawIndexed(PrimitiveType::TriangleList, 0, numIndices, 0, numVerts);
}

void SceneRenderer::drawBox(const Vec3& min, const Vec3& max)
{
    Vec3 size = max - min;
    // The cube spans 0 to 1, so it is scaled first and moved to min second: with x from 2 to 5,
    // corner 1 becomes 1 * 3 + 2 = 5.
    Mat4 world = Mat4::multiply(Mat4::translation(min.x, min.y, min.z), Mat4::scale(size.x, size.y, size.z));
    drawMesh(_vbCube, _ibCube, world, 36, 8);
}

void SceneRenderer::drawSphere(const Vec3& centre, float radius)
{
    Mat4 world = Mat4::multiply(Mat4::translation(centre.x, centre.y, centre.z), Mat4::scale(radius, radius, radius));
    drawMesh(_vbSphere, _ibSphere, world, 384, 126);
}

void SceneRenderer::drawCone(const Mat4& transform, float height, float radius)
{
    drawMesh(_vbCone, _ibCone, Mat4::multiply(transform, Mat4::scale(radius, radius, height)), 66, 13);
}

void SceneRenderer::drawLightVolume(const LightNode& light)
{
    const float r = light.getRadius().x;
    const float cone = light.getConeAngle();
    // The angle is the full opening in degrees, hence the half: at 90 degrees tan(45) is 1 and the
    // base radius equals r. The tangent has no finite value at 180, so from there on a sphere is
    // used.
    if (cone < 180)
        drawCone(light.getAbsTrans(), r, r * std::tan(cone * 0.5f * 0.017453292f));
    else
        drawSphere(light.getAbsPos(), r);
}

void SceneRenderer::drawScreenQuad(Resource* material, const std::string& shaderContext)
{
    if (material == nullptr || material->getType() != H3DResTypes::Material || _curCamera == nullptr)
        return;
    // The projection takes the triangle's corner coordinates 0 and 2 to -1 and 3, so one triangle
    // covers the whole clip range of -1 to 1.
    setViewMatrices(_curCamera->getViewMat(), orthoMatrix(2, 2, -1, -1));
    if (!setMaterial(material, nullptr, shaderContext))
        return;
    GpuDevice& device = Modules::device();
    device.setVertexBuffer(0, _vbFSPoly, 0, 12);
    device.setIndexBuffer(0, IndexFormat::U16);
    device.setVertexLayout(_vlPosOnly);
    device.draw(PrimitiveType::TriangleList, 0, 3);
}

void SceneRenderer::drawOverlays(const std::string& shaderContext)
{
    if (_overlayBatches.empty() || _curCamera == nullptr)
        return;
    // The end of the last batch serves as the total vertex count, which relies on batches being
    // stored in vertex order.
    const OverlayBatch& lastBatch = _overlayBatches.back();
    if (lastBatch.firstVert + lastBatch.vertCount == 0)
        return;
    GpuDevice& device = Modules::device();
    device.updateBufferData(_overlayVB, 0, OverlayVertBytes, _overlayVerts.data());
    device.setVertexBuffer(0, _overlayVB, 0, 16);
    device.setIndexBuffer(_quadIdxBuf, IndexFormat::U16);
    float aspect = float(_curCamera->getViewportWidth()) / float(_curCamera->getViewportHeight());
    // Overlay x runs from 0 to the aspect ratio and y from 0 at the top to 1 at the bottom. On a
    // 1600 x 900 viewport x = 1.778 maps to 1, and y = 1 maps to -1.
    setViewMatrices(Mat4(), orthoMatrix(2 / aspect, -2, -1, 1));
    Resource* bound = nullptr;
    for (const OverlayBatch& batch : _overlayBatches)
    {
        if (batch.material != bound)
        {
            if (!setMaterial(batch.material, nullptr, shaderContext))
            {
                // Forgetting the bound material makes the next batch set its own again instead of
                // drawing with the state of the failed one.
                bound = nullptr;
                continue;
            }
            bound = batch.material;
            device.setVertexLayout(_vlOverlay);
        }
        if (_curShader != nullptr && _curShader->uniLocs[StdUniform::OlayColor] >= 0)
            device.setShaderConst(_curShader->uniLocs[StdUniform::OlayColor], ShaderConstType::Float4, batch.colRGBA);
        // Four vertices make six indices: firstVert 8 with vertCount 4 starts at index 12 and
        // draws 6. Both values should be multiples of 4 to fall on whole quads.
        device.drawIndexed(PrimitiveType::TriangleList, batch.firstVert * 6 / 4, batch.vertCount * 6 / 4,
                           batch.firstVert, batch.vertCount);
    }
}

// _curCamera must be set before the call. The layers build up in order: the scene in wireframe,
// grey boxes of the queued nodes, then translucent light volumes.
void SceneRenderer::drawDebugView()
{
    GpuDevice& device = Modules::device();
    SceneGraph& graph = Modules::sceneGraph();
    CameraNode& camera = *_curCamera;
    device.setRenderBuffer(0);
    setMaterial(nullptr, nullptr, "");
    device.setFillMode(FillMode::Wireframe);
    device.clear(ClearFlags::Color0 | ClearFlags::Depth, nullptr, 1.0f);

    graph.updateQueues(camera.getFrustum(), nullptr, 0, SceneNodeFlags::NoDraw);
    setViewMatrices(camera.getViewMat(), camera.getProjMat());
    drawQueue("", "", true, &camera.getFrustum(), nullptr, 0);

    device.setCullMode(CullMode::None);
    setMaterial(nullptr, nullptr, "");
    bindCombination(&_defColorShader);
    applyFrameUniforms();
    Mat4 identity;
    device.setShaderConst(_defColorShader.uniLocs[StdUniform::WorldMat], ShaderConstType::Float44, identity.x);
    const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    device.setShaderConst(_defColShaderColorLoc, ShaderConstType::Float4, grey);
    for (const RenderQueueItem& item : graph.getRenderQueue())
    {
        BoundingBox box = item.node->getAABB();
        drawBox(box.min, box.max);
    }

    device.setBlendMode(true, BlendFunc::SrcAlpha, BlendFunc::One, BlendFunc::SrcAlpha, BlendFunc::One);
    device.setFillMode(FillMode::Solid);
    // Drawing the back faces keeps a volume visible when the camera is inside it. With additive
    // blending at alpha 0.25 a volume adds 0.25 to red and green, so two overlapping lights add
    // 0.5.
    device.setCullMode(CullMode::Front);
    const float yellow[4] = {1, 1, 0, 0.25f};
    device.setShaderConst(_defColShaderColorLoc, ShaderConstType::Float4, yellow);
    // Rebuilt here, so that lights removed since the last pipeline render are never drawn.
    graph.updateLightQueue(camera.getFrustum(), SceneNodeFlags::NoDraw | SceneNodeFlags::Inactive);
    for (const LightQueueEntry& entry : Modules::cullingIndex().getLightQueue())
        drawLightVolume(*entry.light);
    device.setCullMode(CullMode::Back);
    device.setBlendMode(false);
}

} // namespace Horde3D
