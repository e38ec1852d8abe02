/*
 * Converts collision mesh bytes to and from index and vertex arrays, and derives the mesh file's
 * name. Parsing moves one cursor through the data, so the reads must follow the layout order, and
 * each count is checked against the bytes left before an array is sized from it. Encoding writes
 * the same order, so finite vertices and their indices parse back unchanged.
 */
#include "engine/physics/PhysicsMeshData.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"

#include <cmath>
#include <cstring>

namespace Tesk
{

namespace
{
float readFloat(cByteCursor& in)
{
    uint32_t bits = 0;
    in.readU32(bits);
    float f;
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer.
    std::memcpy(&f, &bits, 4);
    return f;
}

void appendFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    appendLE32(out, bits);
}
} // namespace

bool parseMeshData(const uint8_t* bytes, size_t size, sMeshData& out, const char* fileName)
{
    cByteCursor in(bytes, bytes ? size : 0);
    const uint8_t* header = nullptr;
    uint32_t indexCount = 0;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 10 bytes
    // left, at most 2 indices pass.
    if (!bytes || !in.readBytes(8, header) || !in.readU32(indexCount) || int32_t(indexCount) < 0 ||
        indexCount > in.remaining() / 4)
    {
        logMessage(kLogWarning, "Physics mesh data %s: bad index count", fileName);
        return false;
    }
    out.indices.resize(indexCount);
    for (int32_t& index : out.indices)
    {
        uint32_t value = 0;
        in.readU32(value);
        index = int32_t(value);
    }

    uint32_t vertexCount = 0;
    // A vertex takes 12 bytes, so 30 bytes left admit 2. The signed check keeps the count within
    // the int size of Bullet's array.
    if (!in.readU32(vertexCount) || int32_t(vertexCount) < 0 || vertexCount > in.remaining() / 12)
    {
        logMessage(kLogWarning, "Physics mesh data %s: bad vertex count", fileName);
        out.indices.clear();
        return false;
    }
    out.vertices.resize(int(vertexCount));
    for (int i = 0; i < int(vertexCount); ++i)
    {
        // Separate statements fix the read order; as arguments of one call, the three reads could
        // run in any order and swap the axes.
        const float x = readFloat(in);
        const float y = readFloat(in);
        const float z = readFloat(in);
        // One such vertex puts the whole mesh's bounds, and so every triangle, out of reach.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        {
            logMessage(kLogWarning, "Physics mesh data %s: vertex %d is not finite", fileName, i);
            out.indices.clear();
            out.vertices.clear();
            return false;
        }
        out.vertices[i].setValue(x, y, z);
    }
    return true;
}

std::vector<uint8_t> encodeMeshData(const sMeshData& data)
{
    std::vector<uint8_t> out(8, 0);
    appendLE32(out, uint32_t(data.indices.size()));
    for (int32_t index : data.indices)
        appendLE32(out, uint32_t(index));
    appendLE32(out, uint32_t(data.vertices.size()));
    for (int i = 0; i < data.vertices.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            appendFloat(out, data.vertices[i][axis]);
    return out;
}

std::string meshDataFileName(const char* descriptionName)
{
    std::string folder, base;
    splitPath(normalizePath(descriptionName ? descriptionName : ""), &folder, &base, nullptr);
    return folder.empty() ? base + ".phy" : folder + "/" + base + ".phy";
}

} // namespace Tesk
