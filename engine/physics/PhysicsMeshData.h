#pragma once

#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// Contents of a ".phy" mesh data file: vertices (x, y, z; the fourth float unused) and 32-bit indices,
// three per triangle. Layout, little-endian: 8 unused bytes, index count N, N indices, vertex count V,
// V vertices of three float32. No magic, version or checksum.
struct sMeshData
{
    btAlignedObjectArray<btVector3> vertices;
    std::vector<int32_t> indices;
};

// Parses the bytes; false (with a warning naming the file) when the counts are negative or run past
// the end of the data, or a vertex is not finite.
bool parseMeshData(const uint8_t* bytes, size_t size, sMeshData& out, const char* fileName = "");

// The file bytes for the data (the unused header is zero).
std::vector<uint8_t> encodeMeshData(const sMeshData& data);

// The mesh data file of a physics description: the folder of the normalised name, "/", the base name
// (up to its first "."), ".phy". A name without folder gives no leading "/".
std::string meshDataFileName(const char* descriptionName);

} // namespace Tesk
