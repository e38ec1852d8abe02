#pragma once

#include "engine/horde3d/formats/RenderMath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The "H3DG" geometry file, versions 5 and 6: reading into the vertex records the renderer draws
// from, and writing from plain per-vertex arrays (for the tools that make the game's models and
// for the engine's geometry builder).
namespace Horde3D
{

// Per-vertex record of the tangent buffer (28 bytes).
struct VertexTangent
{
    float normal[3];
    float tangent[3];
    float handedness; // +1 or -1
};

// Per-vertex record of the static buffer (28 bytes).
struct VertexStatic
{
    float u0, v0;
    uint8_t jointVec[4];
    uint8_t weightVec[4]; // weight = byte / 255
    float u1, v1;
    uint8_t color[4];
};

static_assert(sizeof(VertexTangent) == 28 && sizeof(VertexStatic) == 28, "GPU record layouts");

struct MorphVertex
{
    uint32_t vertIndex;
    float posDiff[3];
    float normDiff[3];
    float tanDiff[3];
};

struct MorphTarget
{
    std::string name;
    std::vector<MorphVertex> diffs;
};

struct GeometryData
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    bool indices16 = false;
    std::vector<uint8_t> indexData; // indexCount x 2 or x 4 bytes
    std::vector<std::array<float, 3>> positions;
    std::vector<VertexTangent> tangents;
    std::vector<VertexStatic> statics;
    std::vector<Mat4> joints; // inverse bind matrices; at least one after a read
    std::vector<MorphTarget> morphTargets;
    uint32_t minMorphIndex = 0, maxMorphIndex = 0;
    float jointBoxMin[3] = {0, 0, 0}, jointBoxMax[3] = {0, 0, 0};
    // 32-bit indices had to stay 32-bit (65536 or more vertices); the resource reports it.
    bool kept32BitIndices = false;
};

// A stored normal or tangent component (value x 32767) as the unit float the buffers hold.
float int16ToUnit(int16_t v);

// Reads an "H3DG" file. On failure returns false with the message (for "Geometry resource '%s':
// %s"). Warnings (texts without the resource prefix) are appended for the caller to report.
// Besides the format's own checks, every count and size is checked against the data, and vertex
// indices, joint indices and morph vertex indices must lie within their ranges.
bool readGeometryFile(const uint8_t* data, size_t size, GeometryData& out, std::string& error,
                      std::vector<std::string>& warnings);

// Plain arrays for the writer. Every per-vertex array is either empty (no stream) or holds one
// entry per position.
struct GeometrySource
{
    int version = 5; // 5 or 6
    // Version 6 only: write 16-bit indices (needs fewer than 65536 vertices).
    bool indices16 = false;
    std::vector<Mat4> joints;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;  // unit vectors, stored as int16
    std::vector<std::array<float, 4>> tangents; // unit xyz and handedness (+1 / -1), stored as 2 int16
    std::vector<std::array<uint8_t, 4>> jointIndices;
    std::vector<std::array<uint8_t, 4>> weights;
    std::vector<std::array<float, 2>> texCoords1; // stored as floats
    std::vector<std::array<float, 2>> texCoords2;
    std::vector<std::array<uint8_t, 4>> colors;
    std::vector<uint32_t> indices;

    struct Morph
    {
        std::string name;
        std::vector<uint32_t> vertices;
        std::vector<std::array<float, 3>> positionDeltas; // each empty or one per vertex
        std::vector<std::array<float, 3>> normalDeltas;
        std::vector<std::array<float, 3>> tangentDeltas;
    };
    std::vector<Morph> morphTargets;
};

// Writes an "H3DG" file; false with a message when the source is inconsistent.
bool writeGeometryFile(const GeometrySource& source, std::vector<uint8_t>& out, std::string& error);

// The two int16 values of the tangent stream for a unit tangent and handedness: the parity of the
// first carries the sign of z, the parity of the second the handedness.
void encodeTangent(const float tangent[3], float handedness, int16_t out[2]);

} // namespace Horde3D
