/*
 * Turns texture files, or a requested size and format, into GPU textures, and lets callers read or
 * rewrite single images of them afterwards. Loading tries the bytes as a container first, which
 * can bring its own mip levels, cube faces and depth slices, and otherwise decodes them as a plain
 * image with stb_image. A texture without an object of its own shows one of three default textures
 * shared through static fields, so these must exist before textures are constructed. Mapping an
 * image hands out a system memory buffer, also static, and unmapping uploads it again if it was
 * mapped for writing. Because that buffer is shared, one mapping at a time is possible across all
 * textures.
 */
#include "engine/horde3d/resources/TextureResource.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/device/TextureFormat.h"
#include "engine/horde3d/formats/ImageContainer.h"

#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace Horde3D
{

// Shared by the textures that have nothing of their own to show; release() compares against these
// three so that it does not destroy them.
uint32_t TextureResource::_defTex2DObject = 0;
uint32_t TextureResource::_defTex3DObject = 0;
uint32_t TextureResource::_defTexCubeObject = 0;
// The texture that holds the current mapping, or null. While it is set, mapStream passes further
// requests on to the base class.
TextureResource* TextureResource::_mappedTexture = nullptr;
// Image index to upload on unmap, or -1 when nothing is mapped or the mapping is for reading only.
int TextureResource::_mappedWriteImage = -1;
std::vector<uint8_t> TextureResource::_mappedBuffer;

namespace
{

// Bytes of one image as uploaded. RGBA16F goes to the device as 32-bit floats (what the image
// path decodes and the device uploads), so a mapped buffer of it must hold 16 bytes per pixel.
size_t uploadSize(int format, uint32_t w, uint32_t h, uint32_t d)
{
    if (format == TextureFormat::RGBA16F)
        return size_t(w) * h * d * 16;
    return textureDataSize(format, w, h, d);
}

// Grey, grey and alpha, or RGB pixels as RGBA, the way stb_image would widen them.
void widenToRgba(uint8_t* dst, const uint8_t* src, size_t count, int comps)
{
    for (size_t i = 0; i < count; ++i, dst += 4, src += comps)
    {
        // One and two channels are grey, so the first byte fills red, green and blue. The second
        // channel of a two-channel image is alpha: (50, 128) becomes (50, 50, 50, 128). With one
        // or three channels there is no alpha and the pixel becomes opaque.
        const bool grey = comps < 3;
        dst[0] = src[0];
        dst[1] = grey ? src[0] : src[1];
        dst[2] = grey ? src[0] : src[2];
        dst[3] = comps == 2 ? src[1] : comps == 4 ? src[3] : 255;
    }
}

} // namespace

// Must run before textures are constructed, since initDefault copies the object ids made here and
// would otherwise pick up 0.
void TextureResource::initType()
{
    GpuDevice& device = Modules::device();
    // Sized for the largest user, the 3D texture: 4 x 4 x 4 texels of 4 bytes, 256 in all. A 2D or
    // cube face of 4 x 4 reads just the first 64 bytes, and smaller levels less still.
    uint8_t texels[4 * 4 * 4 * 4];
    for (size_t i = 0; i < sizeof texels; i += 4)
    {
        texels[i] = 255;
        texels[i + 1] = 255;
        texels[i + 2] = 160;
        texels[i + 3] = 128;
    }
    // Every level is uploaded here rather than generated: all texels are the same colour anyway.
    auto fill = [&](uint32_t tex, int faces) {
        // A side of 4 gives three levels: 4, 2 and 1.
        for (int face = 0; face < faces; ++face)
            for (int level = 0; level < 3; ++level)
                device.uploadTextureData(tex, face, level, texels);
    };
    _defTex2DObject = device.createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, true, false, false);
    fill(_defTex2DObject, 1);
    _defTexCubeObject = device.createTexture(TextureTypes::TexCube, 4, 4, 1, TextureFormat::RGBA8, true, false, false);
    fill(_defTexCubeObject, 6);
    // Without 3D support the id stays 0, and defaultTexture then returns 0 for 3D textures.
    if (device.getCaps().tex3D)
    {
        _defTex3DObject = device.createTexture(TextureTypes::Tex3D, 4, 4, 4, TextureFormat::RGBA8, true, false, false);
        fill(_defTex3DObject, 1);
    }
}

// Textures still showing a default have to be released before this. Once the ids are 0, release()
// can no longer recognise a default and would pass its old id to destroyTexture again.
void TextureResource::releaseType()
{
    GpuDevice& device = Modules::device();
    device.destroyTexture(_defTex2DObject);
    device.destroyTexture(_defTexCubeObject);
    device.destroyTexture(_defTex3DObject);
    _defTex2DObject = _defTexCubeObject = _defTex3DObject = 0;
}

uint32_t TextureResource::defaultTexture(uint32_t texType)
{
    switch (texType)
    {
    case TextureTypes::TexCube:
        return _defTexCubeObject;
    case TextureTypes::Tex3D:
        return _defTex3DObject;
    default:
        return _defTex2DObject;
    }
}

// The type is set in the initializer list because initDefault chooses the default texture by it.
TextureResource::TextureResource(const std::string& name, int flags)
    : Resource(Type, name, flags), _texType(TextureTypes::Tex2D)
{
    initDefault();
}

// The defaults come first because createEmpty fills in only what it needs and returns early if the
// resource already counts as loaded.
TextureResource::TextureResource(const std::string& name, uint32_t width, uint32_t height, uint32_t depth, int format,
                                 int flags)
    : Resource(Type, name, flags), _texType(TextureTypes::Tex2D)
{
    initDefault();
    createEmpty(width, height, depth, format);
}

TextureResource::~TextureResource()
{
    release();
}

// Sets the fields without freeing anything, so objects the texture owns must be released
// beforehand. The texture type is left as it is, and the default texture is picked to match it.
void TextureResource::initDefault()
{
    _rbObj = 0;
    _texFormat = TextureFormat::RGBA8;
    _width = _height = _depth = 0;
    _sRGB = false;
    _hasMipMaps = true;
    _texObject = defaultTexture(_texType);
}

// Leaves the texture with object 0, not with a default; initDefault has to follow if it is to be
// used again. A second call finds nothing left to destroy.
void TextureResource::release()
{
    GpuDevice& device = Modules::device();
    if (_rbObj != 0)
    {
        // The render buffer owns its colour texture.
        device.destroyRenderBuffer(_rbObj);
        _rbObj = 0;
    }
    else if (_texObject != 0 && _texObject != _defTex2DObject && _texObject != _defTex3DObject &&
             _texObject != _defTexCubeObject)
    {
        device.destroyTexture(_texObject);
    }
    // The copies are separate device textures, so they are destroyed whatever the main object was.
    for (uint32_t copy : _lodCopies)
        device.destroyTexture(copy);
    _lodCopies.clear();
    _texObject = 0;
    // Gives up a mapping this texture still holds. Otherwise the static pointer would dangle and
    // block mapping for the other textures.
    if (_mappedTexture == this)
    {
        _mappedTexture = nullptr;
        _mappedWriteImage = -1;
    }
}

bool TextureResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    // A container that fails is handed to the image path too, which reports its own failure; one
    // too large for the device would be too large as an image as well.
    const int container = loadContainer(data, size);
    if (container == 1)
        return true;
    if (container == 2)
        return false;
    return loadImage(data, size);
}

// Needs the texture type to be set already, since cube maps have their own limit. A side equal to
// the limit passes. On failure the error has been raised here, so callers just return.
bool TextureResource::sizeFitsDevice(uint32_t width, uint32_t height)
{
    GpuDevice& device = Modules::device();
    const uint32_t maxSide =
        uint32_t(_texType == TextureTypes::TexCube ? device.getMaxCubeMapSize() : device.getMaxTextureSize());
    if (width <= maxSide && height <= maxSide)
        return true;
    raiseError("Texture size " + std::to_string(width) + " x " + std::to_string(height) +
               " exceeds the device's maximum of " + std::to_string(maxSide));
    return false;
}

int TextureResource::faceCount() const
{
    return _texType == TextureTypes::TexCube ? 6 : 1;
}

// Returns -1 if the data is not a container, 0 if it is one but could not be used, 1 when loaded
// and 2 when too large for the device. load() goes on to the image path for -1 and 0 only.
int TextureResource::loadContainer(const char* data, int size)
{
    auto* bytes = reinterpret_cast<const uint8_t*>(data);
    ImageContainerInfo info;
    if (!parseImageContainer(bytes, size_t(size), info))
        return -1;
    const GpuCaps& caps = Modules::device().getCaps();
    int format = TextureFormat::Unknown;
    bool convert = false;
    switch (info.kind)
    {
    // Block-compressed and ETC1/PVRTC data go to the device as stored; a device without the
    // format gets it decoded to RGBA8 instead.
    case ImageKind::BC1:
    case ImageKind::BC2:
    case ImageKind::BC3:
        convert = !caps.texDXT;
        format = convert ? TextureFormat::RGBA8
                         : (info.kind == ImageKind::BC1   ? TextureFormat::DXT1
                            : info.kind == ImageKind::BC2 ? TextureFormat::DXT3
                                                          : TextureFormat::DXT5);
        break;
    case ImageKind::ETC1:
        convert = !caps.texETC1;
        format = convert ? TextureFormat::RGBA8 : TextureFormat::ETC1;
        break;
    case ImageKind::PVRTC2_RGB:
    case ImageKind::PVRTC4_RGB:
    case ImageKind::PVRTC2_RGBA:
    case ImageKind::PVRTC4_RGBA:
        convert = !caps.texPVRTCI;
        if (convert)
            format = TextureFormat::RGBA8;
        else
            format = info.kind == ImageKind::PVRTC2_RGB    ? TextureFormat::PVRTCI_RGB_2BPP
                     : info.kind == ImageKind::PVRTC4_RGB  ? TextureFormat::PVRTCI_RGB_4BPP
                     : info.kind == ImageKind::PVRTC2_RGBA ? TextureFormat::PVRTCI_RGBA_2BPP
                                                           : TextureFormat::PVRTCI_RGBA_4BPP;
        break;
    case ImageKind::BGRA8:
        format = TextureFormat::RGBA8;
        // There is no BGRA upload format here, so these pixels are converted on every device,
        // whatever its capabilities.
        convert = true;
        break;
    case ImageKind::RGBA16F:
        format = TextureFormat::RGBA16F;
        break;
    case ImageKind::Unknown:
        raiseError("Unsupported file pixel format");
        return 0;
    }

    // A cube map flag in the file wins over depth; otherwise a depth of 0 or 1 means 2D and
    // anything from 2 up means 3D.
    _texType = info.cubeMap ? TextureTypes::TexCube : info.depth < 2 ? TextureTypes::Tex2D : TextureTypes::Tex3D;
    _texFormat = format;
    _sRGB = (_flags & TextureFlags::TexSRGB) != 0;
    const uint32_t levels = info.levels;
    _hasMipMaps = levels > 1;
    // A negative option counts as 0, because the value is cast to unsigned next.
    const int skipOption = std::max(0, Modules::options().skipTopMipLevels);
    // At least one level is kept, however many the option asks to drop. With 10 levels, a 1024
    // wide image and an option of 2, the texture starts at file level 2 and is 256 wide; an option
    // of 20 is cut to 9.
    const uint32_t skip = std::min(uint32_t(skipOption), levels - 1);
    _width = std::max(1u, info.width >> skip);
    _height = std::max(1u, info.height >> skip);
    _depth = std::max(1u, info.depth >> skip);
    // Checked after skipping, so a file too large in full can still load once its top levels are
    // dropped.
    if (!sizeFitsDevice(_width, _height))
        return 2;

    GpuDevice& device = Modules::device();
    // Counts only the levels left after skipping: a file of 3 levels with 2 skipped makes a
    // texture without mipmaps.
    const bool mips = levels - skip > 1;
    _texObject = device.createTexture(_texType, int(_width), int(_height), int(_depth), format, mips, false, _sRGB);
    if ((_flags & TextureFlags::TexLodCopies) && levels > 1)
    {
        // Copy c is a texture whose top level is level c of the main one, so sampling it can never
        // reach the sharper levels above. It is stored at index c - 1.
        for (uint32_t c = 1; c < levels; ++c)
            _lodCopies.push_back(device.createTexture(_texType, int(std::max(1u, _width >> c)),
                                                      int(std::max(1u, _height >> c)), int(std::max(1u, _depth >> c)),
                                                      format, mips, false, _sRGB));
    }
    if (_texObject == 0)
    {
        raiseError("Unsupported pixel format");
        return 0;
    }

    std::vector<uint8_t> converted;
    std::vector<float> widened;
    for (int face = 0; face < faceCount(); ++face)
        for (uint32_t j = skip; j < levels; ++j)
        {
            ImageLevel level;
            // A level that cannot be fetched is passed over and the load carries on with the rest.
            if (!getImageLevel(info, uint32_t(face), j, bytes, size_t(size), level))
                continue;
            const void* pixels = level.data;
            if (info.kind == ImageKind::RGBA16F)
            {
                // Stored as 16-bit floats; format 5 goes to the device as 32-bit floats.
                const size_t count = size_t(level.width) * level.height * level.depth * 4;
                widened.resize(count);
                // Each half takes two bytes, so size / 2 is the number of values the file really
                // has for this level; the smaller count keeps the read inside it.
                convertHalfToFloat(widened.data(), level.data, std::min(count, level.size / 2));
                pixels = widened.data();
            }
            else if (convert)
            {
                // Cleared for each level, since the buffer is reused and would otherwise still
                // hold pixels of the previous one.
                converted.assign(size_t(level.width) * level.height * level.depth * 4, 0);
                convertImageToRGBA8(converted.data(), size_t(level.width) * 4, level.data, level.width, level.height,
                                    level.depth, info.kind);
                pixels = converted.data();
            }
            // File level j becomes texture level j - skip, as the texture begins at the first
            // level kept.
            device.uploadTextureData(_texObject, face, int(j - skip), pixels);
            // The same pixels also serve each copy that starts at or above this level. Texture
            // level 3 goes to level 2 of copy 1, level 1 of copy 2 and level 0 of copy 3.
            for (uint32_t c = 1; c <= _lodCopies.size() && c <= j - skip; ++c)
                device.uploadTextureData(_lodCopies[c - 1], face, int(j - skip - c), pixels);
        }

    ImageLevel last;
    // The last level of the last face should end exactly where the file does. A mismatch is only
    // logged, and the texture still counts as loaded.
    if (!getImageLevel(info, uint32_t(faceCount() - 1), levels - 1, bytes, size_t(size), last) ||
        last.data + last.size != bytes + size)
        Modules::messageLog().writeError("Texture resource invalid block sizes '%s'", _name.c_str());
    return 1;
}

bool TextureResource::loadImage(const char* data, int size)
{
    auto* bytes = reinterpret_cast<const stbi_uc*>(data);
    const bool hdr = stbi_is_hdr_from_memory(bytes, size) != 0;
    int w = 0, h = 0, comps = 0;
    // An image the device cannot take is refused before gigabytes are decoded for it.
    _texType = TextureTypes::Tex2D;
    // If the header cannot be read the check is passed over, and the decoder below reports the
    // reason.
    if (stbi_info_from_memory(bytes, size, &w, &h, &comps) && w > 0 && h > 0 &&
        !sizeFitsDevice(uint32_t(w), uint32_t(h)))
        return false;
    // 8-bit images come in their own channel count and are widened here: asked for four channels,
    // this stb_image widens 16-bit PNM data as if it had 8 bits and reads past its buffer.
    void* pixels = hdr ? static_cast<void*>(stbi_loadf_from_memory(bytes, size, &w, &h, &comps, 4))
                       : static_cast<void*>(stbi_load_from_memory(bytes, size, &w, &h, &comps, 0));
    if (pixels == nullptr)
        return raiseError(std::string("Invalid image format (") + stbi_failure_reason() + ")");
    // Some decoders hand back a buffer for an image without pixels; there is nothing to upload.
    if (w <= 0 || h <= 0 || comps < 1 || comps > 4)
    {
        stbi_image_free(pixels);
        return raiseError("Invalid image format (zero width or height)");
    }

    // Four channels a pixel, bottom row first as GL takes them.
    const size_t pixelSize = hdr ? 16 : 4;
    // Source and destination rows differ in length for 8-bit images: a three-channel row of 100
    // pixels is 300 bytes in and 400 out.
    const size_t sourcePixel = hdr ? 16 : size_t(comps);
    std::vector<uint8_t> upright(size_t(w) * size_t(h) * pixelSize);
    for (int y = 0; y < h; ++y)
    {
        // Row 0 of the result is the last row of the source; with a height of 4, rows 0 to 3 come
        // from 3, 2, 1 and 0.
        const uint8_t* src = static_cast<const uint8_t*>(pixels) + size_t(h - 1 - y) * size_t(w) * sourcePixel;
        uint8_t* dst = upright.data() + size_t(y) * size_t(w) * pixelSize;
        if (hdr)
            std::memcpy(dst, src, size_t(w) * pixelSize);
        else
            widenToRgba(dst, src, size_t(w), comps);
    }
    stbi_image_free(pixels);

    _texFormat = hdr ? TextureFormat::RGBA16F : TextureFormat::RGBA8;
    _width = uint32_t(w);
    _height = uint32_t(h);
    _depth = 1;
    _sRGB = (_flags & TextureFlags::TexSRGB) != 0;
    _hasMipMaps = (_flags & TextureFlags::NoTexMipmaps) == 0;
    // Only a message: the texture is still created with mipmaps.
    if (_hasMipMaps && (!std::has_single_bit(_width) || !std::has_single_bit(_height)))
        Modules::messageLog().writeError("%s has non-power-of-two dimensions and mipmapping enabled", _name.c_str());

    GpuDevice& device = Modules::device();
    _texObject = device.createTexture(_texType, w, h, 1, _texFormat, _hasMipMaps, _hasMipMaps, _sRGB);
    // A device without float textures refuses HDR images; the default texture stays.
    if (_texObject == 0)
        return raiseError("Unsupported pixel format");
    device.uploadTextureData(_texObject, 0, 0, upright.data());
    return true;
}

// Returns false only if the resource is already loaded. When the device refuses the size or format
// it still returns true, and the texture shows the default one instead.
bool TextureResource::createEmpty(uint32_t width, uint32_t height, uint32_t depth, int format)
{
    if (_loaded)
        return false;
    _loaded = true;
    _width = width;
    _height = height;
    _depth = std::max(1u, depth);
    _texFormat = format;
    GpuDevice& device = Modules::device();
    if (_flags & TextureFlags::TexRenderable)
    {
        // Render targets are plain 2D textures without sRGB or mipmaps, so the flags are rewritten
        // to agree with what is created.
        _flags = (_flags & ~(TextureFlags::TexCubemap | TextureFlags::TexSRGB)) | TextureFlags::NoTexMipmaps;
        _texType = TextureTypes::Tex2D;
        _sRGB = false;
        _hasMipMaps = false;
        _rbObj = device.createRenderBuffer(width, height, format, (_flags & TextureFlags::TexDepthBuffer) != 0, 1, 0);
        // This texture belongs to the render buffer, which is why release() destroys the buffer
        // and not the texture.
        _texObject = _rbObj != 0 ? device.getRenderBufferTex(_rbObj, 0) : 0;
    }
    else
    {
        // Depth decides first: from 2 up the texture is 3D even if the cube map flag is set. A
        // depth of 0 was raised to 1 above.
        _texType = _depth < 2 ? ((_flags & TextureFlags::TexCubemap) ? TextureTypes::TexCube : TextureTypes::Tex2D)
                              : TextureTypes::Tex3D;
        _sRGB = (_flags & TextureFlags::TexSRGB) != 0;
        _hasMipMaps = (_flags & TextureFlags::NoTexMipmaps) == 0;
        _texObject = device.createTexture(_texType, int(_width), int(_height), int(_depth), format, _hasMipMaps,
                                          _hasMipMaps, _sRGB);
        if (_texObject != 0)
        {
            std::vector<uint8_t> zeros(uploadSize(format, _width, _height, _depth), 0);
            device.uploadTextureData(_texObject, 0, 0, zeros.data());
        }
    }
    if (_texObject == 0)
    {
        _rbObj = 0;
        // Also resets the size to 0 and the format to RGBA8, so the requested values do not
        // survive a refusal.
        initDefault();
    }
    return true;
}

uint32_t TextureResource::getLodTexture(int lod) const
{
    // Without copies, every lod gets the main texture.
    if (lod <= 0 || _lodCopies.empty())
        return _texObject;
    // A lod past the last copy gets the smallest one: with 3 copies, lod 5 returns copy 3.
    size_t index = std::min(size_t(lod), _lodCopies.size());
    return _lodCopies[index - 1];
}

int TextureResource::getMipCount() const
{
    if (!_hasMipMaps)
        return 1;
    // Counted with integers: a float logarithm rounds 8192 to 12.999... and loses a level.
    return std::max(1, int(std::bit_width(std::max(_width, _height))));
}

int TextureResource::getElemCount(int elem)
{
    if (elem == TextureResData::TextureElem)
        return 1;
    // Images are numbered face by face, with all levels of one face together. A mipmapped 256 x
    // 256 cube map has 9 x 6 = 54 images, and image 20 is face 2, level 2, 64 pixels wide.
    if (elem == TextureResData::ImageElem)
        return getMipCount() * faceCount();
    return Resource::getElemCount(elem);
}

int TextureResource::getElemParamI(int elem, int elemIdx, int param)
{
    if (elem == TextureResData::TextureElem)
    {
        switch (param)
        {
        case TextureResData::TexFormatI:
            return _texFormat;
        case TextureResData::TexSliceCountI:
            return faceCount();
        case TextureResData::TexMemSizeI:
            // Capped because the result is an int; 2 GB or more would otherwise come out negative.
            return int(std::min<uint64_t>(Modules::device().getTextureMem(_texObject), INT32_MAX));
        default:
            break;
        }
    }
    else if (elem == TextureResData::ImageElem && elemIdx >= 0 && elemIdx < getElemCount(elem))
    {
        int level = elemIdx % getMipCount();
        if (param == TextureResData::ImgWidthI)
            return int(std::max(1u, _width >> level));
        if (param == TextureResData::ImgHeightI)
            return int(std::max(1u, _height >> level));
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

// The pointer returned is into the shared buffer, so it must not be used after unmapping: the next
// mapping may resize or overwrite it.
void* TextureResource::mapStream(int elem, int elemIdx, int stream, bool read, bool write)
{
    if (elem == TextureResData::ImageElem && stream == TextureResData::ImgPixelStream && elemIdx >= 0 &&
        elemIdx < getElemCount(elem) && (read || write) && _mappedTexture == nullptr)
    {
        int levels = getMipCount();
        int face = elemIdx / levels, level = elemIdx % levels;
        uint32_t w = std::max(1u, _width >> level), h = std::max(1u, _height >> level);
        // At least one byte, so that an image without data still maps to a non-null pointer.
        // Resizing does not clear old bytes, and a mapping for writing alone does not fetch the
        // current pixels, so the caller has to fill the whole image.
        _mappedBuffer.resize(std::max<size_t>(1, uploadSize(_texFormat, w, h, _depth)));
        // A read that the device cannot do is a failure, not a buffer of stale bytes.
        if (read && !Modules::device().getTextureData(_texObject, face, level, _mappedBuffer.data()))
            return nullptr;
        // Set only after a read has succeeded, so a failed one leaves the mapping free for others.
        _mappedTexture = this;
        _mappedWriteImage = write ? elemIdx : -1;
        return _mappedBuffer.data();
    }
    return Resource::mapStream(elem, elemIdx, stream, read, write);
}

void TextureResource::unmapStream()
{
    if (_mappedTexture != this)
    {
        Resource::unmapStream();
        return;
    }
    // A read-only mapping has -1 here and ends without an upload.
    if (_mappedWriteImage >= 0)
    {
        // Splits the index into face and level just as mapStream did, so the size and mipmap
        // setting must not change while mapped.
        int levels = getMipCount();
        Modules::device().uploadTextureData(_texObject, _mappedWriteImage / levels, _mappedWriteImage % levels,
                                            _mappedBuffer.data());
    }
    _mappedTexture = nullptr;
    _mappedWriteImage = -1;
}

} // namespace Horde3D
