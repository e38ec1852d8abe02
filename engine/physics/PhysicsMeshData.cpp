#include "engine/physics/PhysicsMeshData.h"

#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"

#include <cstring>

namespace Tesk
{

namespace
{
bool readInt32(const uint8_t* bytes, size_t size, size_t& at, int32_t& value)
{
    if (size < 4 || at > size - 4)
        return false;
    uint32_t v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                 uint32_t(bytes[at + 3]) << 24;
    value = int32_t(v);
    at += 4;
    return true;
}

float readFloat(const uint8_t* bytes, size_t& at)
{
    int32_t bits = 0;
    readInt32(bytes, at + 4, at, bits);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void writeInt32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void writeFloat(std::vector<uint8_t>& out, float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    writeInt32(out, bits);
}
} // namespace

bool parseMeshData(const uint8_t* bytes, size_t size, sMeshData& out, const char* fileName)
{
    size_t at = 8;
    int32_t indexCount = -1;
    if (!bytes || !readInt32(bytes, size, at, indexCount) || indexCount < 0 ||
        size_t(indexCount) > (size - at) / 4)
    {
        logMessage(kLogWarning, "Physics mesh data %s: bad index count", fileName);
        return false;
    }
    out.indices.resize(size_t(indexCount));
    for (int32_t& index : out.indices)
        readInt32(bytes, size, at, index);

    int32_t vertexCount = -1;
    if (!readInt32(bytes, size, at, vertexCount) || vertexCount < 0 || size_t(vertexCount) > (size - at) / 12)
    {
        logMessage(kLogWarning, "Physics mesh data %s: bad vertex count", fileName);
        out.indices.clear();
        return false;
    }
    out.vertices.resize(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
    {
        const float x = readFloat(bytes, at);
        const float y = readFloat(bytes, at);
        const float z = readFloat(bytes, at);
        out.vertices[i].setValue(x, y, z);
    }
    return true;
}

std::vector<uint8_t> encodeMeshData(const sMeshData& data)
{
    std::vector<uint8_t> out(8, 0);
    writeInt32(out, int32_t(data.indices.size()));
    for (int32_t index : data.indices)
        writeInt32(out, index);
    writeInt32(out, data.vertices.size());
    for (int i = 0; i < data.vertices.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            writeFloat(out, data.vertices[i][axis]);
    return out;
}

std::string meshDataFileName(const char* descriptionName)
{
    std::string folder, base;
    splitPath(normalizePath(descriptionName ? descriptionName : ""), &folder, &base, nullptr);
    return folder.empty() ? base + ".phy" : folder + "/" + base + ".phy";
}

} // namespace Tesk
