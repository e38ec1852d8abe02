#pragma once

#include "engine/render/cRenderResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// Typed resources declared by name: the constructor finds the resource of that type and name, or
// declares an unloaded one for the render root to load, and holds the declaration's reference.
// Handle 0 (an unknown type) makes every operation do nothing and answer false, 0 or null.
// Main thread only.
template <int kType> class cRenderResourceTyped : public cRenderResource
{
public:
    cRenderResourceTyped(const char* name, int flags)
        : cRenderResource(h3dDeclareResource(kType, name, flags), sAdopt())
    {
        checkMainThread("cRenderResource(H3DRes)");
    }
    // Adds a reference to an existing resource.
    explicit cRenderResourceTyped(H3DRes res) : cRenderResource(res) {}
};

// One mesh of a generated model: names, batch range and primitive type.
struct sMeshDesc
{
    sMeshDesc(const std::string& meshName, const std::string& materialName, int32_t start, int32_t count,
              int32_t firstVert, int32_t lastVert, int32_t primitiveType)
        : name(meshName), material(materialName), batchStart(start), batchCount(count), firstVertex(firstVert),
          lastVertex(lastVert), primType(primitiveType)
    {}

    std::string name;
    std::string material;
    int32_t batchStart;
    int32_t batchCount;
    int32_t firstVertex;
    int32_t lastVertex;
    int32_t primType;
};

class cRenderResourceModel : public cRenderResourceTyped<H3DResTypes::Model>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;

    // Loads the model now, then every geometry still waiting for data (its own among them), so a
    // node can be made from it at once; other types wait for the next frame.
    void loadNow();
    // Loads a model description naming the geometry and one mesh per entry. The resource must not
    // be loaded yet (unload first to rebuild).
    void build(const char* geometryName, const sMeshDesc* meshes, int count);
};

class cRenderResourceGeometry : public cRenderResourceTyped<H3DResTypes::Geometry>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;

    // Loads a geometry made from the arrays: positions V x 3 floats, indices N 32-bit, normals
    // V x 3 int16 (value x 32767), texture coordinates V x 2 floats each. Every array but the
    // indices may be null. The resource must not be loaded yet (unload first to rebuild).
    void build(int vertexCount, int indexCount, const float* positions, const uint32_t* indices, const int16_t* normals,
               const float* texCoords1, const float* texCoords2);
    // Replaces vertices first .. first + count - 1 of a built geometry (arrays as for build, from
    // that vertex on; a null array keeps its stream) and uploads only them. False for a range
    // beyond the vertices or a geometry not loaded.
    bool updateVertices(int first, int count, const float* positions, const int16_t* normals, const float* texCoords1,
                        const float* texCoords2);
};

class cRenderResourceAnimation : public cRenderResourceTyped<H3DResTypes::Animation>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;
};

class cRenderResourcePipeline : public cRenderResourceTyped<H3DResTypes::Pipeline>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;
};

class cRenderResourcePyro : public cRenderResourceTyped<H3DResTypes::ParticleEffect>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;
};

class cRenderResourceMaterial : public cRenderResourceTyped<H3DResTypes::Material>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;

    // Points sampler element `index` at the texture.
    void setSamplerTexture(int index, H3DRes texture);
    // The named sampler's texture and minimum level of detail; false when it is missing and not
    // to be added.
    bool setSampler(const char* samplerName, H3DRes texture, int samplerValue, bool addWhenMissing);
    // False without a call for handle 0.
    bool setUniform(const char* name, bool addWhenMissing, float a, float b, float c, float d);
    void setShaderFlag(const char* flagName, bool enabled);
    // The texture of the first sampler named exactly so, or 0.
    H3DRes getSamplerTexture(const char* samplerName) const;
    // The four components of the named uniform into the outputs given; false (outputs untouched)
    // when there is no such uniform.
    bool getUniform(const char* name, float* a, float* b, float* c, float* d) const;
};

class cRenderResourceTexture : public cRenderResourceTyped<H3DResTypes::Texture>
{
public:
    using cRenderResourceTyped::cRenderResourceTyped;
    // An empty RGBA8 texture made in memory (with the renderable flag, a camera can draw into it).
    cRenderResourceTexture(const char* name, int width, int height, int flags);

    // Reads back a renderable texture's pixels (RGBA8 rows from the bottom); false for handle 0
    // or a texture that is no render target.
    bool readRenderTarget(int& width, int& height, int& components, void* buffer, int bufferSize);

    int getWidth(int image) const;
    int getHeight(int image) const;
    // The image's pixels for writing (RGBA8 rows from the bottom), until unmapPixels.
    void* mapPixels(int image);
    void unmapPixels();
};

// The bytes of a geometry file for cRenderResourceGeometry::build; empty when there are no
// vertices or no indices.
std::vector<uint8_t> writeBuiltGeometry(int vertexCount, int indexCount, const float* positions,
                                        const uint32_t* indices, const int16_t* normals, const float* texCoords1,
                                        const float* texCoords2);
// The model description text for cRenderResourceModel::build.
std::string writeBuiltModel(const std::string& modelName, const char* geometryName, const sMeshDesc* meshes, int count);

} // namespace Tesk
