/*
 * Builds a fixed scene in code. The constructor tints copies of one loaded material, appends the
 * shapes to shared vertex and index arrays, describes each run of indices as a mesh with its own
 * material, and then makes the model, light and camera nodes. Materials, geometry and model are
 * looked up by name and reused if they are there already, so a second scene does not build them
 * again.
 */
#include "engine/render/cRenderSampleScene.h"

#include "engine/render/cRenderRoot.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace Tesk
{

namespace
{
// The arrays grow together: a vertex adds three position floats, three normal values and two
// texture coordinates, so positions.size() / 3 is the vertex count for all of them.
struct sMeshData
{
    std::vector<float> positions;
    std::vector<int16_t> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> indices;

    // A quad from four corners in counter-clockwise order seen from the side the normal faces.
    void addQuad(const float3 (&corners)[4], const float3& normal)
    {
        const uint32_t base = uint32_t(positions.size() / 3);
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            positions.insert(positions.end(), {corners[i].x, corners[i].y, corners[i].z});
            normals.insert(normals.end(),
                           {int16_t(normal.x * 32767), int16_t(normal.y * 32767), int16_t(normal.z * 32767)});
            uvs.insert(uvs.end(), {uv[i][0], uv[i][1]});
        }
        // Indices count from the start of the whole array: a second quad has base 4 and adds 4, 5,
        // 6, 4, 6, 7.
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
};

// Corners 0 to 3 lie at lo.z, 4 to 7 at hi.z in the same order. Faces share no vertices because
// their normals differ, so a box adds 24 vertices and 36 indices. Swapping lo and hi on one axis
// would wind the faces inwards.
void addBox(sMeshData& mesh, const float3& lo, const float3& hi)
{
    const float3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    mesh.addQuad({c[4], c[5], c[6], c[7]}, float3{0, 0, 1});
    mesh.addQuad({c[1], c[0], c[3], c[2]}, float3{0, 0, -1});
    mesh.addQuad({c[5], c[1], c[2], c[6]}, float3{1, 0, 0});
    mesh.addQuad({c[0], c[4], c[7], c[3]}, float3{-1, 0, 0});
    mesh.addQuad({c[7], c[6], c[2], c[3]}, float3{0, 1, 0});
    mesh.addQuad({c[0], c[1], c[5], c[4]}, float3{0, -1, 0});
}

// A material that already has this name is returned as it is, without applying the colour given.
std::unique_ptr<cRenderResource> tintedCopy(cRenderResourceMaterial& base, const char* name, float r, float g, float b)
{
    if (H3DRes existing = h3dFindResourceByName(H3DResTypes::Material, name))
        return std::make_unique<cRenderResource>(existing);
    auto copy = std::make_unique<cRenderResource>(base.clone(name));
    h3dSetMaterialUniform(copy->getHandle(), "matDiffuseCol", r, g, b, 1, true);
    return copy;
}
} // namespace

float3 cRenderSampleScene::lightDirection()
{
    // Normalised this is about (0.44, -0.87, 0.22). Two units down go with one unit along x, so
    // the 2-unit cube, which ends at x = 1, throws its shadow out to x = 2 and covers
    // shadowedGroundPoint at x = 1.6.
    const float3 d{1.0f, -2.0f, 0.5f};
    return d * (1.0f / length(d));
}

cRenderSampleScene::cRenderSampleScene(cRenderWorld* world, const char* pipelineName)
{
    mBaseMaterial = std::make_unique<cRenderResourceMaterial>("model.material", 0);
    mBaseMaterial->loadFromFile();
    mGroundMaterial = tintedCopy(*mBaseMaterial, "sample_ground.material", 0.3f, 0.8f, 0.3f);
    mCubeMaterial = tintedCopy(*mBaseMaterial, "sample_cube.material", 0.9f, 0.2f, 0.15f);
    mPaleMaterial = tintedCopy(*mBaseMaterial, "sample_pale.material", 0.95f, 0.95f, 0.9f);
    mPostMaterial = tintedCopy(*mBaseMaterial, "sample_post.material", 0.25f, 0.22f, 0.2f);
    // Over-bright: even the ambient term alone saturates, so the lamp glows on every side.
    mLampMaterial = tintedCopy(*mBaseMaterial, "sample_lamp.material", 4.0f, 3.4f, 2.2f);

    // One mesh per material, each a run of indices over its own vertices.
    sMeshData mesh;
    struct sRun
    {
        int firstIndex, firstVertex;
    };
    std::vector<sRun> runs;
    auto startRun = [&] { runs.push_back({int(mesh.indices.size()), int(mesh.positions.size() / 3)}); };
    startRun();
    mesh.addQuad({{-10, 0, 10}, {10, 0, 10}, {10, 0, -10}, {-10, 0, -10}}, float3{0, 1, 0});
    startRun();
    addBox(mesh, float3{-1, 0, -1}, float3{1, 2, 1});
    // Pale blocks and a lamp behind the cube: their sunlit tops and the lamp are bright enough to
    // bloom at the levels that have it.
    startRun();
    addBox(mesh, float3{3.0f, 0, -5.0f}, float3{5.0f, 1, -3.5f});
    addBox(mesh, float3{3.5f, 1, -5.0f}, float3{4.5f, 2, -4.0f});
    startRun();
    addBox(mesh, float3{-4.6f, 0, -4.1f}, float3{-4.3f, 2.5f, -3.8f});
    startRun();
    const float3 lampTop = lampTopPoint();
    // The underside is at 3.2 - 0.7 = 2.5, the height of the post's top.
    addBox(mesh, lampTop - float3{0.35f, 0.7f, 0.35f}, lampTop + float3{0.35f, 0, 0.35f});
    // A closing entry without a shape, so that mesh i ends where entry i + 1 starts: the cube has
    // indices 6 to 41 and vertices 4 to 27.
    startRun();
    const int vertexCount = int(mesh.positions.size() / 3);

    mGeometry = std::make_unique<cRenderResourceGeometry>("sample_scene.geo", 0);
    if (!mGeometry->isLoaded())
        mGeometry->build(vertexCount, int(mesh.indices.size()), mesh.positions.data(), mesh.indices.data(),
                         mesh.normals.data(), mesh.uvs.data(), nullptr);
    mModelRes = std::make_unique<cRenderResourceModel>("sample_scene.h3d", 0);
    if (!mModelRes->isLoaded())
    {
        // In the order of the startRun calls above, with the material names passed to tintedCopy;
        // a new shape run needs an entry here.
        const char* names[][2] = {{"ground", "sample_ground.material"},
                                  {"cube", "sample_cube.material"},
                                  {"blocks", "sample_pale.material"},
                                  {"post", "sample_post.material"},
                                  {"lamp", "sample_lamp.material"}};
        std::vector<sMeshDesc> meshes;
        for (size_t i = 0; i + 1 < runs.size(); ++i)
            meshes.emplace_back(names[i][0], names[i][1], runs[i].firstIndex,
                                runs[i + 1].firstIndex - runs[i].firstIndex, runs[i].firstVertex,
                                runs[i + 1].firstVertex - 1, 0);
        mModelRes->build("sample_scene.geo", meshes.data(), int(meshes.size()));
    }
    // The root's update below also purges unreferenced resources; those made here stay because the
    // members hold references.
    mPipeline = std::make_unique<cRenderResourcePipeline>(pipelineName, 0);
    mPipeline->loadFromFile();
    // Shaders, textures and whatever else the materials and pipeline name.
    if (cRenderRoot* root = cRenderRoot::mSingleton)
        root->update();

    mModel = std::make_unique<cRenderNodeModel>(world, *mModelRes);
    mLight = std::make_unique<cRenderNodeLight>(world, 0);
    mLight->setFov(0);
    mLight->setRadius(1, 100);
    mLight->setColor(1.0f, 0.95f, 0.85f);
    // One map covering 30 units of view depth.
    mLight->setShadowParams(1, false, 30.0f, 0.002f);
    const float3 d = lightDirection();
    // The eye stands 20 units back against the light, at about (-8.7, 17.5, -4.4), and looks at
    // the origin, so the node faces along d. The up vector must not be parallel to d.
    const float4x4 lightMat = makeLookAtMatrix(d * -20.0f, float3{0, 0, 0}, float3{0, 0, 1});
    mLight->setTransformMatrix(lightMat.m);

    mCamera = std::make_unique<cRenderNodeCamera>(world, mPipeline->getHandle(),
                                                  cRenderNodeCamera::kRelativeViewport |
                                                      cRenderNodeCamera::kAspectFromViewport |
                                                      cRenderNodeCamera::kResizePipeline);
    mCamera->setProjection(45, 4.0f / 3.0f, 0.5f, 100, 0, 0);
    const float4x4 cameraMat = makeLookAtMatrix(float3{-2, 7, 11}, float3{0.5f, 0, 0}, float3{0, 1, 0});
    mCamera->setTransformMatrix(cameraMat.m);
}

cRenderSampleScene::~cRenderSampleScene() = default;

bool cRenderSampleScene::isValid() const
{
    // The wrapper objects exist once the constructor has finished, so a node that could not be
    // made shows as handle 0, not as a null pointer.
    return mModel->getNode() != 0 && mPipeline->isLoaded() && mCamera->getNode() != 0;
}

} // namespace Tesk
