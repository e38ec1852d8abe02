#include "engine/gui/cImageGLES2.h"

#include "engine/core/cLogger.h"

#include <GLES2/gl2.h>

namespace Tesk
{

namespace
{

// Tightly packed RGBA8 rows fit an unpack alignment of 1, 2 or 4, not 8 for odd widths. The 3D
// renderer keeps its own setting for its uploads: it is put back afterwards.
class UnpackRows
{
public:
    UnpackRows()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &mPrevious);
        if (mPrevious > 4)
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ~UnpackRows()
    {
        if (mPrevious > 4)
            glPixelStorei(GL_UNPACK_ALIGNMENT, mPrevious);
    }

private:
    GLint mPrevious = 4;
};

} // namespace

cImageGLES2::~cImageGLES2()
{
    if (mTexture)
        glDeleteTextures(1, &mTexture);
}

bool cImageGLES2::createTexture(const uint8_t* pixels, int32_t width, int32_t height)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Without a context the query leaves 0, and there is nothing to upload to either.
    if (maxSize > 0 && (width > maxSize || height > maxSize))
    {
        logMessage(kLogWarning, "Unsupported texture size: %s", getName().c_str());
        return false;
    }
    if (mTexture)
        glDeleteTextures(1, &mTexture);
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    UnpackRows rows;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    applySampling();
    return true;
}

void cImageGLES2::applySampling() const
{
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mMinFilter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mMagFilter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mWrapS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mWrapT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

bool cImageGLES2::unload()
{
    if (mTexture)
        glDeleteTextures(1, &mTexture);
    mTexture = 0;
    return cImage::unload();
}

bool cImageGLES2::restore()
{
    // The old name belonged to the lost context; it may name something else now.
    mTexture = 0;
    if (!mKeepPixels || mPixels.empty() || !isLoaded())
        return false;
    return createTexture(mPixels.data(), mTextureWidth, mTextureHeight);
}

void cImageGLES2::setFilter(int32_t minFilter, int32_t magFilter)
{
    cImage::setFilter(minFilter, magFilter);
    if (mTexture)
        applySampling();
}

void cImageGLES2::setWrap(bool s, bool t)
{
    cImage::setWrap(s, t);
    if (mTexture)
        applySampling();
}

bool cImageGLES2::updateFromPixels()
{
    if (mFormat != kFormatRGBA8)
    {
        logMessage(kLogError, "Only RGBA8 textures can be updated and reuploaded.");
        return false;
    }
    if (!mTexture || mPixels.empty())
        return false;
    glBindTexture(GL_TEXTURE_2D, mTexture);
    UnpackRows rows;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mTextureWidth, mTextureHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
    return true;
}

} // namespace Tesk
