/*
 * Ties the lifetime of a renderer reference to a C++ object: the constructors here add one, the
 * destructor drops it, and handle 0 takes no part in the counting.
 */
#include "engine/render/cRenderResource.h"

#include "engine/core/cLogger.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderRoot.h"

namespace Tesk
{

cRenderResource::cRenderResource(H3DRes res) : mRes(res)
{
    checkMainThread("cRenderResource(H3DRes)");
    if (mRes != 0)
        h3dAddResourceRef(mRes);
}

cRenderResource::cRenderResource(const cRenderResource& other) : mRes(other.mRes)
{
    checkMainThread("cRenderResource(cRenderResource&)");
    if (mRes != 0)
        h3dAddResourceRef(mRes);
}

cRenderResource::~cRenderResource()
{
    if (mRes != 0)
        h3dRemoveResource(mRes);
}

H3DRes cRenderResource::clone(const char* newName) const
{
    H3DRes copy = h3dCloneResource(mRes, newName);
    // Drops the reference that came with the clone, so the caller's wrapper can add its own
    // without leaving one too many. A failed clone returns 0.
    if (copy != 0)
        h3dRemoveResource(copy);
    return copy;
}

std::string cRenderResource::getName() const
{
    return mRes != 0 ? std::string(h3dGetResName(mRes)) : std::string();
}

bool cRenderResource::isLoaded() const
{
    return h3dIsResLoaded(mRes);
}

void cRenderResource::loadFromFile()
{
    checkMainThread("cRenderResource::loadFromFile()");
    // Repeated calls end here, so content already loaded is not read again. Without a render root
    // the call does nothing.
    if (isLoaded())
        return;
    if (cRenderRoot* root = cRenderRoot::mSingleton)
        root->loadResource(mRes);
}

void cRenderResource::loadDefault()
{
    checkMainThread("cRenderResource::loadDefault()");
    if (mRes != 0)
        h3dLoadResource(mRes, nullptr, 0);
}

void cRenderResource::unload()
{
    checkMainThread("cRenderResource::unload()");
    h3dUnloadResource(mRes);
}

} // namespace Tesk
