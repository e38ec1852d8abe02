/*
 * Gives typed access to geometry, model, material and texture resources. Geometry and models can
 * be built in memory: the writers produce the renderer's own file formats, and the build methods
 * pass the result to the same load call that takes file data. The material and texture methods
 * mostly check for handle 0 and then read or write renderer parameters by element and parameter
 * id.
 */
#include "engine/render/cRenderResources.h"

#include "engine/horde3d/formats/BinaryIO.h"
#include "engine/render/cRenderRoot.h"

#include <cstdarg>
#include <cstdio>

namespace Tesk
{

namespace
{
// Resource element and parameter ids of materials and textures.
enum : int
{
    // These numbers go directly to the renderer's generic resource calls, so they must match its
    // own ids.
    kMatSamplerElem = 401,
    kMatUniformElem = 402,
    kMatSampNameStr = 405,
    kMatSampTexResI = 406,
    kMatUnifNameStr = 407,
    kMatUnifValueF4 = 408,
    kTexImageElem = 701,
    kTexImgWidthI = 705,
    kTexImgHeightI = 706,
    kTexImgPixelStream = 707,
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The measuring call uses up its argument list, so it gets a copy and the second call still
    // has an unread one.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative size reports a formatting error and gives an empty string. The size leaves out
    // the terminator, hence the + 1 in the write, which lands on the string's own closing null.
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}
} // namespace

// Writes a header, the vertex streams, the indices and a zero morph count. Three vertices with
// positions only and three indices take 20 + 44 + 16 + 4 = 84 bytes. Missing indices or a count of
// zero or less give an empty vector, which build takes as nothing to load.
std::vector<uint8_t> writeBuiltGeometry(int vertexCount, int indexCount, const float* positions,
                                        const uint32_t* indices, const int16_t* normals, const float* texCoords1,
                                        const float* texCoords2)
{
    std::vector<uint8_t> out;
    if (vertexCount <= 0 || indexCount <= 0 || indices == nullptr)
        return out;
    const size_t v = size_t(vertexCount);
    Horde3D::BinaryWriter w(out);
    w.write("H3DG", 4);
    w.put<int32_t>(5);
    w.put<uint32_t>(0); // joints
    // This count must agree with the stream calls below: positions are written in every case, the
    // others only when their pointer is set.
    w.put<uint32_t>(1 + (normals ? 1 : 0) + (texCoords1 ? 1 : 0) + (texCoords2 ? 1 : 0));
    w.put<uint32_t>(uint32_t(v));
    auto stream = [&](uint32_t id, uint32_t elemSize, const void* data) {
        w.put<uint32_t>(id);
        w.put<uint32_t>(elemSize);
        // Null data, possible only for positions, is written as zeros so that the stream keeps the
        // length its header promises.
        if (data != nullptr)
            w.write(data, v * elemSize);
        else
            out.resize(out.size() + v * elemSize, 0);
    };
    stream(0, 12, positions);
    if (normals)
        stream(1, 6, normals);
    if (texCoords1)
        stream(6, 8, texCoords1);
    if (texCoords2)
        stream(7, 8, texCoords2);
    w.put<uint32_t>(uint32_t(indexCount));
    w.write(indices, size_t(indexCount) * 4);
    w.put<uint32_t>(0); // morph targets
    return out;
}

// Null meshes give a model without mesh children, whatever the count says, and a null geometry
// name becomes an empty attribute.
std::string writeBuiltModel(const std::string& modelName, const char* geometryName, const sMeshDesc* meshes, int count)
{
    std::string text =
        format("<Model name=\"%s\" geometry=\"%s\">", modelName.c_str(), geometryName ? geometryName : "");
    for (int i = 0; meshes != nullptr && i < count; ++i)
    {
        const sMeshDesc& m = meshes[i];
        text += format("<Mesh name=\"%s\" primType=\"%d\" material=\"%s\" batchStart=\"%d\" batchCount=\"%d\" "
                       "vertRStart=\"%d\" vertREnd=\"%d\"/>",
                       m.name.c_str(), m.primType, m.material.c_str(), m.batchStart, m.batchCount, m.firstVertex,
                       m.lastVertex);
    }
    text += "</Model>";
    return text;
}

void cRenderResourceGeometry::build(int vertexCount, int indexCount, const float* positions, const uint32_t* indices,
                                    const int16_t* normals, const float* texCoords1, const float* texCoords2)
{
    if (mRes == 0)
        return;
    std::vector<uint8_t> file =
        writeBuiltGeometry(vertexCount, indexCount, positions, indices, normals, texCoords1, texCoords2);
    // Rejected input leaves the resource's present content as it was.
    if (file.empty())
        return;
    h3dLoadResource(mRes, reinterpret_cast<const char*>(file.data()), int(file.size()));
}

bool cRenderResourceGeometry::updateVertices(int first, int count, const float* positions, const int16_t* normals,
                                             const float* texCoords1, const float* texCoords2)
{
    return mRes != 0 && h3dUpdateGeometryVertices(mRes, first, count, positions, normals, texCoords1, texCoords2);
}

void cRenderResourceModel::build(const char* geometryName, const sMeshDesc* meshes, int count)
{
    if (mRes == 0)
        return;
    const std::string text = writeBuiltModel(getName(), geometryName, meshes, count);
    // The length passed includes the terminating null of the text.
    h3dLoadResource(mRes, text.c_str(), int(text.size() + 1));
}

// Loads the model first, then works through the unloaded geometries, which are not limited to the
// ones this model uses. Materials, textures and other types stay queued. With a queue of material,
// geometry, texture, the index steps to 1, the geometry loads and drops out, the texture now at 1
// moves the index to 2, and the loop ends.
void cRenderResourceModel::loadNow()
{
    if (mRes == 0 || !isLoaded())
        loadFromFile();
    cRenderRoot* root = cRenderRoot::mSingleton;
    if (root == nullptr)
        return;
    // Loading takes a resource out of the queue, so the index only moves past other types.
    int index = 0;
    while (H3DRes res = h3dNextUnloadedResource(index))
    {
        if (h3dGetResType(res) != H3DResTypes::Geometry)
        {
            ++index;
            continue;
        }
        root->loadResource(res);
        // Still finding the same resource at this index means the load failed. Default content
        // takes it out of the queue; otherwise the loop would meet it again forever.
        if (h3dNextUnloadedResource(index) == res)
            h3dLoadResource(res, nullptr, 0);
    }
}

void cRenderResourceMaterial::setSamplerTexture(int index, H3DRes texture)
{
    if (mRes != 0)
        h3dSetResParamI(mRes, kMatSamplerElem, index, kMatSampTexResI, texture);
}

bool cRenderResourceMaterial::setSampler(const char* samplerName, H3DRes texture, int samplerValue, bool addWhenMissing)
{
    return h3dSetMaterialSampler(mRes, samplerName, texture, samplerValue, addWhenMissing);
}

bool cRenderResourceMaterial::setUniform(const char* name, bool addWhenMissing, float a, float b, float c, float d)
{
    return mRes != 0 && h3dSetMaterialUniform(mRes, name, a, b, c, d, addWhenMissing);
}

void cRenderResourceMaterial::setShaderFlag(const char* flagName, bool enabled)
{
    if (mRes != 0)
        h3dSetMaterialShaderFlag(mRes, flagName, enabled);
}

H3DRes cRenderResourceMaterial::getSamplerTexture(const char* samplerName) const
{
    if (mRes == 0 || samplerName == nullptr)
        return 0;
    const int count = h3dGetResElemCount(mRes, kMatSamplerElem);
    for (int i = 0; i < count; ++i)
    {
        // Wrapping the name in a string makes this compare text and not pointers. The first
        // sampler with the name wins, and 0 means none was found.
        if (std::string(h3dGetResParamStr(mRes, kMatSamplerElem, i, kMatSampNameStr)) == samplerName)
            return h3dGetResParamI(mRes, kMatSamplerElem, i, kMatSampTexResI);
    }
    return 0;
}

// Null outputs are skipped, so a caller can ask for single components. When the result is false
// the outputs are left untouched.
bool cRenderResourceMaterial::getUniform(const char* name, float* a, float* b, float* c, float* d) const
{
    if (mRes == 0)
        return false;
    const int index = h3dFindResElem(mRes, kMatUniformElem, kMatUnifNameStr, name);
    if (index < 0)
        return false;
    float* outputs[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = h3dGetResParamF(mRes, kMatUniformElem, index, kMatUnifValueF4, i);
    return true;
}

// The base starts with handle 0 so that its constructor adds no second reference to the new
// texture.
cRenderResourceTexture::cRenderResourceTexture(const char* name, int width, int height, int flags)
    : cRenderResourceTyped(0)
{
    // The creation's reference is the one this wrapper holds.
    mRes = h3dCreateTexture(name, width, height, 1 /* RGBA8 */, flags);
}

bool cRenderResourceTexture::readRenderTarget(int& width, int& height, int& components, void* buffer, int bufferSize)
{
    return mRes != 0 && h3dGetTextureRenderTargetData(mRes, 0, &width, &height, &components, buffer, bufferSize);
}

int cRenderResourceTexture::getWidth(int image) const
{
    return mRes != 0 ? h3dGetResParamI(mRes, kTexImageElem, image, kTexImgWidthI) : 0;
}

int cRenderResourceTexture::getHeight(int image) const
{
    return mRes != 0 ? h3dGetResParamI(mRes, kTexImageElem, image, kTexImgHeightI) : 0;
}

// The stream is mapped for writing only, so the caller should fill the pixels and not expect to
// read the current ones. Each successful call needs unmapPixels afterwards, before the resource is
// mapped again.
void* cRenderResourceTexture::mapPixels(int image)
{
    return mRes != 0 ? h3dMapResStream(mRes, kTexImageElem, image, kTexImgPixelStream, false, true) : nullptr;
}

void cRenderResourceTexture::unmapPixels()
{
    if (mRes != 0)
        h3dUnmapResStream(mRes);
}

} // namespace Tesk
