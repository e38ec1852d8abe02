/*
 * Holds the part of a GUI image that does not depend on the graphics API: decoding, size checks,
 * logical size and the optional copy of the pixels. load decodes a file's bytes and passes them to
 * createFromPixels, which has createTexture make the texture and only then records the image as
 * loaded. Scale has to be set before that; unload clears the way for another load.
 */
#include "engine/gui/cGuiResource.h"

#include "engine/core/cLogger.h"
#include "engine/pyro/CBitmapIO.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Files.h"

#include <cstring>

namespace Tesk
{

namespace
{
// Copied into each image when it is constructed, so a later change of the defaults leaves existing
// images as they are.
int32_t gDefaultMinFilter = 1;
int32_t gDefaultMagFilter = 1;
} // namespace

cImage::cImage(const char* name)
    : cGuiResource(name, eGuiResourceType::Image), mMinFilter(gDefaultMinFilter), mMagFilter(gDefaultMagFilter)
{}

void cImage::setDefaultFilter(int32_t minFilter, int32_t magFilter)
{
    gDefaultMinFilter = minFilter;
    gDefaultMagFilter = magFilter;
}

bool cImage::load(const void* data, size_t size)
{
    if (isLoaded())
    {
        logMessage(kLogError, "Already loaded");
        return false;
    }
    // The particle library's decoder reads the size first and refuses what is too large, so a
    // community car's picture can never ask for more memory than its limits allow.
    Engine::CMemoryFile memory(data, data ? int64_t(size) : 0);
    PyroParticles::CBitmapFile file(memory);
    Engine::CBitmapIO::CImageData image;
    if (!Engine::CBitmapIO::LoadWithStb(image, file))
    {
        logMessage(kLogWarning, "Invalid or missing image file: %s", getName().c_str());
        return false;
    }
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    return createFromPixels(image.GetPixels(), size_t(width) * size_t(height) * 4, width, height, kFormatRGBA8);
}

bool cImage::setScale(int32_t scale)
{
    if (isLoaded())
    {
        logMessage(kLogError, "Cannot set this on an already loaded resource");
        return false;
    }
    // At least 1, because createFromPixels divides by it.
    mScale = scale < 1 ? 1 : scale;
    return true;
}

bool cImage::unload()
{
    mTextureWidth = mTextureHeight = mWidth = mHeight = 0;
    mPixels.clear();
    mPixels.shrink_to_fit();
    mFormat = 0;
    setLoaded(false);
    return true;
}

void cImage::setFilter(int32_t minFilter, int32_t magFilter)
{
    mMinFilter = minFilter;
    mMagFilter = magFilter;
}

void cImage::setWrap(bool s, bool t)
{
    mWrapS = s;
    mWrapT = t;
}

bool cImage::createFromPixels(const void* pixels, size_t bytes, int32_t width, int32_t height, int32_t format)
{
    if (isLoaded())
    {
        logMessage(kLogError, "Already loaded");
        return false;
    }
    if (format != kFormatRGBA8)
    {
        logMessage(kLogError, "Format not supported");
        return false;
    }
    // The size is checked against the bytes given before anything is copied.
    if (width < 1 || height < 1 || !pixels || bytes / 4 / size_t(width) < size_t(height))
    {
        logMessage(kLogError, "Image %s: %d x %d pixels need more than the %zu bytes given", getName().c_str(), width,
                   height, bytes);
        return false;
    }
    // Nothing has been recorded yet, so a failure here leaves the image unloaded.
    if (!createTexture(static_cast<const uint8_t*>(pixels), width, height))
        return false;
    mTextureWidth = width;
    mTextureHeight = height;
    mMaxU = mMaxV = 1.0f;
    mFormat = format;
    if (mKeepPixels)
    {
        const auto* first = static_cast<const uint8_t*>(pixels);
        mPixels.assign(first, first + size_t(width) * size_t(height) * 4);
    }
    setLoaded(true);
    // The logical size is the texture size over the scale, rounded down: 512 pixels at scale 2
    // count as 256.
    mWidth = width / mScale;
    mHeight = height / mScale;
    return true;
}

void cImage::setKeepPixels(bool keep)
{
    // Switching this on does not bring back the pixels of an image already loaded; the copy is
    // made in createFromPixels.
    mKeepPixels = keep;
    if (!keep)
    {
        mPixels.clear();
        mPixels.shrink_to_fit();
    }
}

} // namespace Tesk
