/*
 * Exposes resources to callers as integer handles. A call resolves its handle to an object,
 * forwards the request to that object, the registry or the device, and turns a failed lookup into
 * a neutral result such as 0, -1, NaN, false or an empty text. Names and values given by the
 * caller are copied on the way in, while texts and mapped streams are handed out as plain
 * pointers. Reference counts are changed through the registry, not on the object.
 */
#include "engine/horde3d/Horde3D.h"

#include "engine/horde3d/api/ApiChecks.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"

#include <limits>
#include <string>

using namespace Horde3D;

namespace
{
// Texts handed in may point into memory the engine changes (a resource's own name, a popped
// message): the engine works on copies, and null counts as empty.
std::string copyText(const char* text)
{
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined.
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

int h3dGetResType(H3DRes res)
{
    Resource* resObj = resolveResource(res, __func__);
    return resObj ? resObj->getType() : 0;
}

const char* h3dGetResName(H3DRes res)
{
    Resource* resObj = resolveResource(res, __func__);
    // The pointer leads into the string that getName gives, with no copy made here, so the caller
    // must not free it or keep it beyond the resource's life.
    return resObj ? resObj->getName().c_str() : "";
}

H3DRes h3dNextResource(int type, H3DRes start)
{
    Resource* resObj = Modules::resources().getNextResource(type, start);
    // Handle 0 means the registry gave no further resource, so it ends a walk that feeds the
    // returned handle back in as start.
    return resObj ? resObj->getHandle() : 0;
}

H3DRes h3dFindResourceByName(int type, const char* name)
{
    Resource* resObj = Modules::resources().findResource(type, copyText(name));
    return resObj ? resObj->getHandle() : 0;
}

H3DRes h3dDeclareResource(int type, const char* name, int flags)
{
    return Modules::resources().declareResource(type, copyText(name), flags, true);
}

void h3dAddResourceRef(H3DRes res)
{
    if (Resource* resObj = resolveResource(res, __func__))
        Modules::resources().addUserRef(*resObj);
}

H3DRes h3dCloneResource(H3DRes sourceRes, const char* name)
{
    Resource* resObj = resolveResource(sourceRes, __func__);
    return resObj ? Modules::resources().cloneResource(*resObj, copyText(name)) : 0;
}

int h3dRemoveResource(H3DRes res)
{
    Resource* resObj = resolveResource(res, __func__);
    // -1 marks a handle that did not resolve, which keeps it apart from a result of 0 passed on
    // from the registry.
    return resObj ? Modules::resources().removeUserRef(*resObj, true) : -1;
}

bool h3dIsResLoaded(H3DRes res)
{
    Resource* resObj = resolveResource(res, __func__);
    return resObj ? resObj->isLoaded() : false;
}

bool h3dLoadResource(H3DRes res, const char* data, int size)
{
    Resource* resObj = resolveResource(res, __func__);
    if (resObj == nullptr)
        return false;
    // Written before the load starts, so messages logged during loading follow the name of the
    // resource they belong to.
    Modules::messageLog().writeInfo("Loading resource '%s'", resObj->getName().c_str());
    return resObj->load(data, size);
}

void h3dUnloadResource(H3DRes res)
{
    if (Resource* resObj = resolveResource(res, __func__))
        resObj->unload();
}

int h3dGetResElemCount(H3DRes res, int elem)
{
    Resource* resObj = resolveResource(res, __func__);
    return resObj ? resObj->getElemCount(elem) : 0;
}

int h3dFindResElem(H3DRes res, int elem, int param, const char* value)
{
    Resource* resObj = resolveResource(res, __func__);
    // The copied text is a temporary that lives until the end of this statement: findElem may use
    // the pointer during the call but must not keep it.
    return resObj ? resObj->findElem(elem, param, copyText(value).c_str()) : -1;
}

int h3dGetResParamI(H3DRes res, int elem, int elemIdx, int param)
{
    Resource* resObj = resolveResource(res, __func__);
    // A failed lookup gives the smallest int, -2147483648, since 0 and -1 could be real parameter
    // values.
    return resObj ? resObj->getElemParamI(elem, elemIdx, param) : std::numeric_limits<int>::min();
}

void h3dSetResParamI(H3DRes res, int elem, int elemIdx, int param, int value)
{
    if (Resource* resObj = resolveResource(res, __func__))
        resObj->setElemParamI(elem, elemIdx, param, value);
}

float h3dGetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx)
{
    Resource* resObj = resolveResource(res, __func__);
    // NaN compares unequal to itself, so a caller must detect the failed lookup with an isnan test
    // and not with ==.
    return resObj ? resObj->getElemParamF(elem, elemIdx, param, compIdx) : std::numeric_limits<float>::quiet_NaN();
}

const char* h3dGetResParamStr(H3DRes res, int elem, int elemIdx, int param)
{
    Resource* resObj = resolveResource(res, __func__);
    return resObj ? resObj->getElemParamStr(elem, elemIdx, param) : "";
}

void* h3dMapResStream(H3DRes res, int elem, int elemIdx, int stream, bool read, bool write)
{
    Resource* resObj = resolveResource(res, __func__);
    // A successful mapping is ended with h3dUnmapResStream, which takes just the resource handle
    // and so names no element or stream.
    return resObj ? resObj->mapStream(elem, elemIdx, stream, read, write) : nullptr;
}

void h3dUnmapResStream(H3DRes res)
{
    if (Resource* resObj = resolveResource(res, __func__))
        resObj->unmapStream();
}

H3DRes h3dNextUnloadedResource(int index)
{
    return Modules::resources().queryUnloadedResource(index);
}

void h3dPurgeUnusedResources(int type)
{
    Modules::resources().releaseUnusedResources(type);
}

H3DRes h3dCreateTexture(const char* name, int width, int height, int format, int flags)
{
    // The sizes are checked while still signed: cast to uint32_t, a width of -1 would become
    // 4294967295 and pass for a huge texture.
    if (width <= 0 || height <= 0)
    {
        Modules::messageLog().writeError("Invalid texture size in h3dCreateTexture");
        return 0;
    }
    auto* texture = new TextureResource(copyText(name), uint32_t(width), uint32_t(height), 1, format, flags);
    const int handle = Modules::resources().addNonExistingResource(*texture, true);
    // Handle 0 means the registry did not take the texture, so it still belongs to this function
    // and is deleted here. With a nonzero handle the registry holds the object, and deleting it
    // would leave a dangling entry.
    if (handle == 0)
    {
        Modules::messageLog().writeDebug(
            "Failed to add resource in h3dCreateTexture; maybe the name is already in use?");
        delete texture;
    }
    return handle;
}

bool h3dSetMaterialUniform(H3DRes materialRes, const char* name, float a, float b, float c, float d,
                           bool addWhenMissing)
{
    // Casting a null pointer gives null again, so the test after the cast still catches a failed
    // lookup. The requested type is what permits the downcast.
    auto* material = static_cast<MaterialResource*>(resolveResource(materialRes, __func__, H3DResTypes::Material));
    return material != nullptr && material->setUniform(copyText(name), addWhenMissing, a, b, c, d);
}

bool h3dSetMaterialSampler(H3DRes materialRes, const char* name, H3DRes textureRes, int samplerValue,
                           bool addWhenMissing)
{
    auto* material = static_cast<MaterialResource*>(resolveResource(materialRes, __func__, H3DResTypes::Material));
    if (material == nullptr)
        return false;
    // Both handles must resolve before the material is touched, so a bad texture handle leaves the
    // sampler as it was.
    auto* texture = static_cast<TextureResource*>(resolveResource(textureRes, __func__, H3DResTypes::Texture));
    return texture != nullptr && material->setSampler(copyText(name), texture, samplerValue, addWhenMissing);
}

bool h3dSetMaterialShaderFlag(H3DRes materialRes, const char* flagName, bool enabled)
{
    auto* material = static_cast<MaterialResource*>(resolveResource(materialRes, __func__, H3DResTypes::Material));
    return material != nullptr && material->setShaderFlag(copyText(flagName), enabled);
}

bool h3dUpdateGeometryVertices(H3DRes geometryRes, int first, int count, const float* positions, const int16_t* normals,
                               const float* texCoords1, const float* texCoords2)
{
    auto* geometry = static_cast<GeometryResource*>(resolveResource(geometryRes, __func__, H3DResTypes::Geometry));
    // The signs are tested before the casts, as a first of -1 would turn into vertex 4294967295. A
    // count of 0 passes this test and is left to updateVertices to judge.
    return geometry != nullptr && first >= 0 && count >= 0 &&
           geometry->updateVertices(uint32_t(first), uint32_t(count), positions, normals, texCoords1, texCoords2);
}

bool h3dGetTextureRenderTargetData(H3DRes texRes, int bufIndex, int* width, int* height, int* compCount,
                                   void* dataBuffer, int bufferSize)
{
    auto* texture = static_cast<TextureResource*>(resolveResource(texRes, __func__, H3DResTypes::Texture));
    // A texture whose render buffer object is 0 has no buffer to read back, so the call returns
    // false before reaching the device and the output arguments stay untouched.
    if (texture == nullptr || texture->getRBObject() == 0)
        return false;
    return Modules::device().getRenderBufferData(texture->getRBObject(), bufIndex, width, height, compCount, dataBuffer,
                                                 bufferSize);
}
