/*
 * Recognizes DDS, KTX, PVR and TEX image containers and records where each face and level lies in
 * the data, without copying pixels. Each parser returns false when the data is not its format,
 * which lets the next one try, and true once the header is recognized, even if the pixel format is
 * Unknown. All of them fill one table indexed by face * levels + level, whatever the order in the
 * file; an entry of size 0 means the image is not available. getImageLevel turns an entry into a
 * pointer into the caller's data. writeTexContainer produces the TEX form, under the same size
 * limits the parsers apply.
 */
#include "engine/horde3d/formats/ImageContainer.h"

#include "engine/horde3d/formats/BinaryIO.h"

#include <algorithm>

namespace Horde3D
{

namespace
{

// Each level halves the side, rounding down, but stays at least 1: a side of 5 gives 5, 2, 1, 1.
// The test on level is needed because shifting a 32-bit value by 32 or more is undefined.
uint32_t levelSide(uint32_t side, uint32_t level)
{
    return std::max(1u, level < 32 ? side >> level : 0u);
}

// Containers refuse sides and counts past these: no device takes larger textures, and they keep
// size computations far from overflow.
constexpr uint32_t kMaxSide = 65536;
// A side of 65536 is 2 to the 16th, so its full chain down to 1 has 17 levels.
constexpr uint32_t kMaxLevels = 17;

// Marks a header past the limits as an unknown format; its level count is capped so that the
// per-image table stays small.
void checkLimits(ImageContainerInfo& info)
{
    // Zero is refused as well, so a parser must raise fields where its format lets 0 stand for 1
    // before it calls this.
    bool sane = info.width > 0 && info.height > 0 && info.depth > 0 && info.width <= kMaxSide &&
                info.height <= kMaxSide && info.depth <= kMaxSide && info.levels > 0 && info.levels <= kMaxLevels;
    if (!sane)
    {
        info.kind = ImageKind::Unknown;
        info.levels = std::clamp(info.levels, 1u, kMaxLevels);
    }
}

// Valid just for headers whose face count is 1 or 6; the parsers that read a face count mark
// others as Unknown.
uint32_t faceCount(const ImageContainerInfo& info)
{
    return info.cubeMap ? 6u : 1u;
}

// Lays the images out one after another: face-major (DDS and TEX: each face holds all its
// levels) or level-major (PVR: each level holds every face).
void layoutImages(ImageContainerInfo& info, size_t offset, size_t size, bool levelMajor)
{
    // The table is sized even for an unknown format, so index calculations hold and the entries
    // simply read as missing.
    info.images.assign(size_t(faceCount(info)) * info.levels, {});
    if (info.kind == ImageKind::Unknown)
        return;
    const uint32_t outer = levelMajor ? info.levels : faceCount(info);
    const uint32_t inner = levelMajor ? faceCount(info) : info.levels;
    for (uint32_t o = 0; o < outer; ++o)
        for (uint32_t i = 0; i < inner; ++i)
        {
            // The loop order follows the file, while f and l are sorted out here so that the table
            // index stays face-major in both cases.
            uint32_t f = levelMajor ? i : o, l = levelMajor ? o : i;
            size_t bytes =
                imageDataSize(info.kind, levelSide(info.width, l), levelSide(info.height, l), levelSide(info.depth, l));
            // Comparing against size - offset avoids an overflowing sum, and is meaningful only
            // once offset <= size is known. An image that does not fit keeps size 0. For a 4x4 BC1
            // DDS with three levels, the offsets are 128, 136 and 144, as each level takes one
            // 8-byte block.
            if (offset <= size && bytes <= size - offset)
                info.images[size_t(f) * info.levels + l] = {offset, bytes};
            offset += bytes;
        }
}

bool parseDds(const uint8_t* data, size_t size, ImageContainerInfo& info)
{
    BinaryReader r(data, size);
    // 128 bytes are the 4-byte magic plus a header of 31 words, the 124 that the size field must
    // state.
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    r.skip(4);
    uint32_t h[31];
    r.read(h, sizeof h);
    enum
    {
        kSize = 0,
        kFlags = 1,
        kHeight = 2,
        kWidth = 3,
        kDepth = 5,
        kMipCount = 6,
        kPfFlags = 19,
        kFourCC = 20,
        kBitCount = 21,
        kRMask = 22,
        kGMask = 23,
        kBMask = 24,
        kAMask = 25,
        kCaps2 = 27,
    };
    if (h[kSize] != 124)
        return false;
    info.width = h[kWidth];
    info.height = h[kHeight];
    // Depth counts only when both the header flag and the volume capability are set; otherwise the
    // field is ignored and the image is flat. The level count likewise needs its flag.
    info.depth = (h[kFlags] & 0x800000u) && (h[kCaps2] & 0x200000u) ? std::max(1u, h[kDepth]) : 1u;
    info.levels = (h[kFlags] & 0x20000u) ? std::max(1u, h[kMipCount]) : 1u;
    info.cubeMap = (h[kCaps2] & 0x200u) != 0;
    size_t dataStart = 128;
    uint32_t fourCC = h[kFourCC];
    // Builds the code with the first character in the lowest byte: "DXT1" becomes 0x31545844.
    auto tag = [](const char* s) {
        return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
               uint32_t(uint8_t(s[3])) << 24;
    };
    info.kind = ImageKind::Unknown;
    if (h[kPfFlags] & 0x4u) // four-character code
    {
        if (fourCC == tag("DXT1"))
            info.kind = ImageKind::BC1;
        else if (fourCC == tag("DXT3"))
            info.kind = ImageKind::BC2;
        else if (fourCC == tag("DXT5"))
            info.kind = ImageKind::BC3;
        else if (fourCC == tag("ETC1"))
            info.kind = ImageKind::ETC1;
        else if (fourCC == 113) // 16-bit float RGBA
            info.kind = ImageKind::RGBA16F;
        else if (fourCC == tag("DX10"))
        {
            // The extension is 20 bytes, so pixel data then starts at 148 instead of 128. If it is
            // cut short the result is false, although info is already partly filled.
            uint32_t ext[5];
            if (!r.read(ext, sizeof ext))
                return false;
            dataStart += sizeof ext;
            uint32_t dxgi = ext[0];
            // 0 matches none of the codes below, so the kind stays Unknown.
            if (ext[3] > 1) // arrays are not supported
                dxgi = 0;
            // Where two codes share a kind, the difference between them is not kept in info.
            if (dxgi == 71 || dxgi == 72)
                info.kind = ImageKind::BC1;
            else if (dxgi == 74 || dxgi == 75)
                info.kind = ImageKind::BC2;
            else if (dxgi == 77 || dxgi == 78)
                info.kind = ImageKind::BC3;
            else if (dxgi == 87 || dxgi == 91)
                info.kind = ImageKind::BGRA8;
            else if (dxgi == 10)
                info.kind = ImageKind::RGBA16F;
        }
    }
    else if ((h[kPfFlags] & 0x40u) && h[kBitCount] == 32 && h[kRMask] == 0x00FF0000u && h[kGMask] == 0x0000FF00u &&
             h[kBMask] == 0x000000FFu && (h[kAMask] == 0xFF000000u || h[kAMask] == 0))
    {
        info.kind = ImageKind::BGRA8;
    }
    checkLimits(info);
    // This runs after checkLimits because the layout relies on the capped level count and on the
    // kind being Unknown for refused sizes.
    layoutImages(info, dataStart, size, false);
    return true;
}

bool parseKtx(const uint8_t* data, size_t size, ImageContainerInfo& info)
{
    static const uint8_t kId[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // 64 bytes are the 12-byte identifier plus the 13 header words read below.
    if (size < 64 || std::memcmp(data, kId, 12) != 0)
        return false;
    BinaryReader r(data, size);
    r.skip(12);
    uint32_t h[13];
    r.read(h, sizeof h);
    enum
    {
        kEndian = 0,
        kType = 1,
        kFormat = 3,
        kInternal = 4,
        kWidth = 6,
        kHeight = 7,
        kDepth = 8,
        kArray = 9,
        kFaces = 10,
        kLevels = 11,
        kKeyValue = 12,
    };
    // The marker reads as this value only when the file's byte order matches the reader's; files
    // in the opposite order are not accepted.
    if (h[kEndian] != 0x04030201u)
        return false;
    info.width = h[kWidth];
    // A KTX header uses 0 for dimensions the texture does not have, and for a level count left to
    // the loader. Width is not raised, so a width of 0 ends up as Unknown.
    info.height = std::max(1u, h[kHeight]);
    info.depth = std::max(1u, h[kDepth]);
    info.levels = std::max(1u, h[kLevels]);
    info.cubeMap = h[kFaces] == 6;
    switch (h[kInternal])
    {
    case 0x83F0:
    case 0x83F1:
        info.kind = ImageKind::BC1;
        break;
    case 0x83F2:
        info.kind = ImageKind::BC2;
        break;
    case 0x83F3:
        info.kind = ImageKind::BC3;
        break;
    case 0x8D64:
        info.kind = ImageKind::ETC1;
        break;
    case 0x8C00:
        info.kind = ImageKind::PVRTC4_RGB;
        break;
    case 0x8C01:
        info.kind = ImageKind::PVRTC2_RGB;
        break;
    case 0x8C02:
        info.kind = ImageKind::PVRTC4_RGBA;
        break;
    case 0x8C03:
        info.kind = ImageKind::PVRTC2_RGBA;
        break;
    default:
        if (h[kFormat] == 0x80E1 && h[kType] == 0x1401) // BGRA, unsigned bytes
            info.kind = ImageKind::BGRA8;
        else if (h[kFormat] == 0x1908 && (h[kType] == 0x140B || h[kType] == 0x8D61)) // RGBA, half floats
            info.kind = ImageKind::RGBA16F;
        else
            info.kind = ImageKind::Unknown;
    }
    // An array count of 0 means the texture is no array, so only counts above 1 are refused.
    if (h[kArray] > 1 || (h[kFaces] != 1 && h[kFaces] != 6))
        info.kind = ImageKind::Unknown;
    checkLimits(info);

    // Each level: its byte count, then every face padded to 4 bytes.
    info.images.assign(size_t(faceCount(info)) * info.levels, {});
    // When the key/value block runs past the data, the header still counts as recognized and the
    // images stay empty.
    if (info.kind == ImageKind::Unknown || !r.skip(h[kKeyValue]))
        return true;
    for (uint32_t l = 0; l < info.levels; ++l)
    {
        uint32_t imageSize = r.get<uint32_t>();
        if (r.failed())
            break;
        // The stored count covers one face. An 8x8 BC1 texture must state 32 bytes for level 0
        // (four blocks of 8) and 8 bytes for level 1.
        size_t expected =
            imageDataSize(info.kind, levelSide(info.width, l), levelSide(info.height, l), levelSide(info.depth, l));
        if (imageSize != expected)
            break; // a level of the wrong size breaks the layout of everything behind it
        for (uint32_t f = 0; f < faceCount(info); ++f)
        {
            size_t offset = size - r.remaining();
            // Images recorded before the data ran out stay usable.
            if (!r.skip(imageSize))
                return true;
            info.images[size_t(f) * info.levels + l] = {offset, imageSize};
            // The outer remainder turns a padding of 4 into 0: a size of 32 adds nothing, a size
            // of 34 adds 2 bytes.
            r.skip((4 - imageSize % 4) % 4);
        }
    }
    return true;
}

bool parsePvr3(const uint8_t* data, size_t size, ImageContainerInfo& info)
{
    if (size < 52)
        return false;
    BinaryReader r(data, size);
    uint32_t version = r.get<uint32_t>();
    if (version != 0x03525650u)
        return false;
    r.get<uint32_t>(); // flags
    uint64_t pixelFormat = r.get<uint64_t>();
    r.get<uint32_t>(); // colour space
    uint32_t channelType = r.get<uint32_t>();
    // The fields are read in file order, where height comes before width; swapping these two lines
    // would transpose the sizes.
    info.height = r.get<uint32_t>();
    info.width = r.get<uint32_t>();
    info.depth = std::max(1u, r.get<uint32_t>());
    uint32_t surfaces = r.get<uint32_t>();
    uint32_t faces = r.get<uint32_t>();
    info.levels = std::max(1u, r.get<uint32_t>());
    uint32_t metaSize = r.get<uint32_t>();
    info.cubeMap = faces == 6;
    info.kind = ImageKind::Unknown;
    // A zero upper half means the lower half is a format number. Otherwise the lower four bytes
    // are channel letters and the upper four are the bits of each channel.
    if ((pixelFormat >> 32) == 0)
    {
        switch (pixelFormat)
        {
        case 0:
            info.kind = ImageKind::PVRTC2_RGB;
            break;
        case 1:
            info.kind = ImageKind::PVRTC2_RGBA;
            break;
        case 2:
            info.kind = ImageKind::PVRTC4_RGB;
            break;
        case 3:
            info.kind = ImageKind::PVRTC4_RGBA;
            break;
        case 6:
            info.kind = ImageKind::ETC1;
            break;
        case 7:
            info.kind = ImageKind::BC1;
            break;
        case 9:
            info.kind = ImageKind::BC2;
            break;
        case 11:
            info.kind = ImageKind::BC3;
            break;
        default:
            break;
        }
    }
    else
    {
        // The first letter goes into the lowest byte: "bgra" with 8 bits gives 0x0808080861726762.
        auto layout = [](const char* order, uint8_t bits) {
            uint64_t v = 0;
            for (int i = 0; i < 4; ++i)
            {
                v |= uint64_t(uint8_t(order[i])) << (8 * i);
                v |= uint64_t(bits) << (32 + 8 * i);
            }
            return v;
        };
        if (pixelFormat == layout("bgra", 8) && channelType == 0)
            info.kind = ImageKind::BGRA8;
        else if (pixelFormat == layout("rgba", 16) && channelType == 12)
            info.kind = ImageKind::RGBA16F;
    }
    if (surfaces > 1 || (faces != 1 && faces != 6))
        info.kind = ImageKind::Unknown;
    checkLimits(info);
    // Metadata longer than the rest of the data leaves no place for pixels, so the table is filled
    // with empty entries.
    if (metaSize > r.remaining())
    {
        info.images.assign(size_t(faceCount(info)) * info.levels, {});
        return true;
    }
    layoutImages(info, 52 + size_t(metaSize), size, true);
    return true;
}

bool parseTex(const uint8_t* data, size_t size, ImageContainerInfo& info)
{
    // 28 bytes are the magic and six words, in the order writeTexContainer puts them.
    if (size < 28 || std::memcmp(data, "TEX\0", 4) != 0)
        return false;
    BinaryReader r(data, size);
    r.skip(4);
    uint32_t kind = r.get<uint32_t>();
    info.width = r.get<uint32_t>();
    info.height = r.get<uint32_t>();
    info.depth = r.get<uint32_t>();
    info.levels = r.get<uint32_t>();
    uint32_t faces = r.get<uint32_t>();
    info.cubeMap = faces == 6;
    // The stored number is the ImageKind value itself, so renumbering that enum would change the
    // meaning of existing TEX files. The range is tested before the cast.
    info.kind = kind >= 1 && kind <= 10 ? ImageKind(kind) : ImageKind::Unknown;
    if (faces != 1 && faces != 6)
        info.kind = ImageKind::Unknown;
    checkLimits(info);
    layoutImages(info, 28, size, false);
    return true;
}

} // namespace

size_t imageDataSize(ImageKind kind, uint32_t width, uint32_t height, uint32_t depth)
{
    size_t w = width, h = height, d = depth;
    // Block formats store whole 4x4 blocks, so sides round up: 5x5 needs 2 x 2 = 4 blocks, and a
    // 1x1 level still takes one.
    size_t blocks = d * ((w + 3) / 4) * ((h + 3) / 4);
    switch (kind)
    {
    case ImageKind::BC1:
    case ImageKind::ETC1:
        return blocks * 8;
    case ImageKind::BC2:
    case ImageKind::BC3:
        return blocks * 16;
    case ImageKind::PVRTC2_RGB:
    case ImageKind::PVRTC2_RGBA:
        // PVRTC has a minimum size of 16x8 pixels at 2 bits and 8x8 at 4 bits. A flat 4x4 image
        // therefore takes 256 bits, or 32 bytes, in either form.
        return d * (std::max<size_t>(w, 16) * std::max<size_t>(h, 8) * 2 + 7) / 8;
    case ImageKind::PVRTC4_RGB:
    case ImageKind::PVRTC4_RGBA:
        return d * (std::max<size_t>(w, 8) * std::max<size_t>(h, 8) * 4 + 7) / 8;
    case ImageKind::BGRA8:
        return w * h * d * 4;
    case ImageKind::RGBA16F:
        return w * h * d * 8;
    case ImageKind::Unknown:
        break;
    }
    return 0;
}

bool parseImageContainer(const uint8_t* data, size_t size, ImageContainerInfo& info)
{
    // Clears results of an earlier parse. When the function returns false, info may hold leftovers
    // of a failed attempt and should not be used.
    info = ImageContainerInfo();
    if (data == nullptr)
        return false;
    return parseDds(data, size, info) || parseKtx(data, size, info) || parsePvr3(data, size, info) ||
           parseTex(data, size, info);
}

bool getImageLevel(const ImageContainerInfo& info, uint32_t face, uint32_t level, const uint8_t* data, size_t size,
                   ImageLevel& out)
{
    if (face >= faceCount(info) || level >= info.levels)
        return false;
    size_t index = size_t(face) * info.levels + level;
    // Size 0 is how the parsers mark an image that is cut off or of unknown format.
    if (index >= info.images.size() || info.images[index].size == 0)
        return false;
    const ImageContainerInfo::Image& image = info.images[index];
    // Checked again because the data passed here need not be as long as the data that was parsed.
    if (image.offset > size || image.size > size - image.offset)
        return false;
    // The result points into the caller's buffer, which must outlive it. On failure out is left
    // unchanged.
    out.data = data + image.offset;
    out.size = image.size;
    out.width = levelSide(info.width, level);
    out.height = levelSide(info.height, level);
    out.depth = levelSide(info.depth, level);
    return true;
}

bool writeTexContainer(ImageKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, bool cubeMap,
                       const std::vector<std::vector<uint8_t>>& images, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    uint32_t faces = cubeMap ? 6 : 1;
    ImageContainerInfo check;
    check.kind = kind;
    check.width = width;
    check.height = height;
    check.depth = depth;
    check.levels = levels;
    // Running the parsers' own limits here keeps the writer from producing a header that parseTex
    // would refuse for its size or level count.
    checkLimits(check);
    if (check.kind == ImageKind::Unknown || images.size() != size_t(faces) * levels)
    {
        error = "Invalid texture description";
        return false;
    }
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < levels; ++l)
            if (images[size_t(f) * levels + l].size() !=
                imageDataSize(kind, levelSide(width, l), levelSide(height, l), levelSide(depth, l)))
            {
                // The number is the position in images: with a cube map of three levels, face 1 at
                // level 0 is image 3.
                error = "Image " + std::to_string(f * levels + l) + " has the wrong size";
                return false;
            }
    BinaryWriter w(out);
    // The fourth byte is the literal's NUL, which parseTex compares as part of the magic.
    w.write("TEX\0", 4);
    for (uint32_t v : {uint32_t(kind), width, height, depth, levels, faces})
        w.put<uint32_t>(v);
    // images is already ordered face by face with all levels of each, so writing it straight
    // through gives the layout parseTex expects, with no padding in between.
    for (const std::vector<uint8_t>& image : images)
        w.write(image.data(), image.size());
    return true;
}

} // namespace Horde3D
