#pragma once

#include "engine/horde3d/resources/Resource.h"

#include <string>
#include <vector>

namespace Horde3D
{

struct TextureResData
{
    enum List
    {
        TextureElem = 700,
        ImageElem = 701,
        TexFormatI = 702,
        TexSliceCountI = 703,
        TexMemSizeI = 704,
        ImgWidthI = 705,
        ImgHeightI = 706,
        ImgPixelStream = 707
    };
};

// Creation flags that textures read (resource flags).
struct TextureFlags
{
    enum Flags
    {
        NoTexMipmaps = 0x04,
        TexCubemap = 0x08,
        TexRenderable = 0x20,
        TexSRGB = 0x40,
        TexRestorable = 0x80,
        TexLodCopies = 0x100,
        TexDepthBuffer = 0x200
    };
};

// One texture of the render device: loaded from a texture container (DDS, KTX, PVR, "TEX") or
// an image (PNG, JPEG, GIF, HDR... through stb_image), or created empty by the program, possibly
// as a render target. Until it has content it shows the shared 4 x 4 default texture of its
// type. Main thread only.
class TextureResource : public Resource
{
public:
    static const int Type = 7;

    // Create and destroy the shared default textures; registered with the resource type.
    static void initType();
    static void releaseType();
    static Resource* factoryFunc(const std::string& name, int flags) { return new TextureResource(name, flags); }

    TextureResource(const std::string& name, int flags);
    // A texture made by the program (see createEmpty).
    TextureResource(const std::string& name, uint32_t width, uint32_t height, uint32_t depth, int format, int flags);
    ~TextureResource() override;

    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    // Pixel data of one face and level (element 701, stream 707). A read fills the buffer from the
    // device; a device that cannot read textures back makes the mapping fail (null). One texture
    // can be mapped at a time, engine-wide.
    void* mapStream(int elem, int elemIdx, int stream, bool read, bool write) override;
    void unmapStream() override;

    // Gives an unloaded texture empty content of the size and format (a render target with flag
    // 0x20); false when it is loaded already.
    bool createEmpty(uint32_t width, uint32_t height, uint32_t depth, int format);

    // The device texture for a sampler's minimum LOD: the main texture, or reduced copy
    // min(lod, copies).
    uint32_t getLodTexture(int lod) const;

    // Mip levels of the texture: 1 without mipmaps, else floor(log2(max(width, height))) + 1.
    int getMipCount() const;

    uint32_t getTexType() const { return _texType; }
    int getTexFormat() const { return _texFormat; }
    uint32_t getWidth() const { return _width; }
    uint32_t getHeight() const { return _height; }
    uint32_t getDepth() const { return _depth; }
    uint32_t getTexObject() const { return _texObject; }
    uint32_t getRBObject() const { return _rbObj; }
    bool isSRGB() const { return _sRGB; }
    bool hasMipMaps() const { return _hasMipMaps; }
    const std::vector<uint32_t>& getLodCopies() const { return _lodCopies; }

    static uint32_t defaultTexture(uint32_t texType);

private:
    // 1 loaded, 0 failed (the image path is tried next), -1 not a container, 2 refused for its size.
    int loadContainer(const char* data, int size);
    // Whether the device takes a texture of this type and size; reports the refusal.
    bool sizeFitsDevice(uint32_t width, uint32_t height);
    bool loadImage(const char* data, int size);
    int faceCount() const;

    uint32_t _texType;
    int _texFormat = 1;
    uint32_t _width = 0, _height = 0, _depth = 0;
    uint32_t _texObject = 0;
    std::vector<uint32_t> _lodCopies;
    uint32_t _rbObj = 0;
    bool _sRGB = false;
    bool _hasMipMaps = true;

    static uint32_t _defTex2DObject, _defTex3DObject, _defTexCubeObject;
    static TextureResource* _mappedTexture;
    static int _mappedWriteImage;
    static std::vector<uint8_t> _mappedBuffer;
};

} // namespace Horde3D
