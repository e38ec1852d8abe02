#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reader of texture containers: DDS, KTX (1.1), PVR (version 3) and our own "TEX" container, with
// software decoding of block-compressed (BC1-3), ETC1 and PVRTC data and BGRA data into RGBA8.
// All offsets and sizes are checked against the data; a level that is not wholly in the data is
// reported as missing. Plain functions, no GL; callable from any thread.
namespace Horde3D
{

enum class ImageKind : uint32_t
{
    Unknown = 0,
    BC1 = 1,
    BC2 = 2,
    BC3 = 3,
    ETC1 = 4,
    PVRTC2_RGB = 5,
    PVRTC4_RGB = 6,
    PVRTC2_RGBA = 7,
    PVRTC4_RGBA = 8,
    BGRA8 = 9,
    RGBA16F = 10,
};

struct ImageContainerInfo
{
    ImageKind kind = ImageKind::Unknown;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
    bool cubeMap = false;

    // Where each face and level lies in the data: faces x levels entries, face-major; size 0
    // when that image is not wholly in the data.
    struct Image
    {
        size_t offset = 0;
        size_t size = 0;
    };
    std::vector<Image> images;
};

struct ImageLevel
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t width = 0, height = 0, depth = 1;
};

// Whether the data is a container this reader knows; if so fills info (kind Unknown for pixel
// formats it does not decode, or for arrays).
bool parseImageContainer(const uint8_t* data, size_t size, ImageContainerInfo& info);

// Locates one face and level; false when it does not exist or is not wholly in the data.
bool getImageLevel(const ImageContainerInfo& info, uint32_t face, uint32_t level, const uint8_t* data, size_t size,
                   ImageLevel& out);

// Byte size of one image of a kind (all depth slices); block sizes round partial blocks up.
size_t imageDataSize(ImageKind kind, uint32_t width, uint32_t height, uint32_t depth);

// Converts one image (all depth slices, stacked) to RGBA8 rows of dstPitch bytes. src must hold
// imageDataSize(kind, width, height, depth) bytes and dst depth * height rows. RGBA16F is not
// converted (false).
bool convertImageToRGBA8(uint8_t* dst, size_t dstPitch, const uint8_t* src, uint32_t width, uint32_t height,
                         uint32_t depth, ImageKind kind);

// Expands count little-endian 16-bit floats (IEEE half precision) to 32-bit floats: the device
// uploads RGBA16F textures as 32-bit floats, so 16-bit float levels are widened before upload.
void convertHalfToFloat(float* dst, const uint8_t* src, size_t count);

// Writes a "TEX" container: a 28-byte header ("TEX\0", kind, width, height, depth, levels,
// faces) followed by every image, face-major, each imageDataSize bytes. images holds faces x
// levels entries in that order; false with a message when a size does not match.
bool writeTexContainer(ImageKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, bool cubeMap,
                       const std::vector<std::vector<uint8_t>>& images, std::vector<uint8_t>& out, std::string& error);

} // namespace Horde3D
