#pragma once

#include "engine/gui/cGuiResource.h"

#include <cstdint>

namespace Tesk
{

// A GUI image with its OpenGL ES 2 texture (RGBA8, no mipmaps). The texture exists while the image
// is loaded; images larger than the device's maximum texture size stay unloaded ("Unsupported
// texture size: %s"). Filters and wrap modes apply at once when the texture exists. Main thread
// only, with the GL context current.
class cImageGLES2 : public cImage
{
public:
    using cImage::cImage;
    ~cImageGLES2() override;

    // Deletes the texture, then frees what the base keeps.
    bool unload() override;
    // After a lost context: with a kept pixel copy the texture is made again (true); otherwise its
    // name is forgotten (false).
    bool restore() override;
    void setFilter(int32_t minFilter, int32_t magFilter) override;
    void setWrap(bool s, bool t) override;
    // Uploads the kept pixels into the existing texture.
    bool updateFromPixels() override;

    // GL texture name, 0 when none.
    uint32_t getTexture() const { return mTexture; }

protected:
    bool createTexture(const uint8_t* pixels, int32_t width, int32_t height) override;

private:
    void applySampling() const;

    uint32_t mTexture = 0;
};

} // namespace Tesk
