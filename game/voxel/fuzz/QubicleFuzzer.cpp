/*
 * Feeds arbitrary bytes to the Qubicle reader and traps when a volume it returns breaks a rule.
 * One description, parsed from built-in JSON, serves every input. Each input is read six times,
 * with two names and three flag settings, and each volume that comes back has its size, occlusion
 * values and mesh indices checked.
 */
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
cVoxelDesc& description()
{
    static cVoxelDesc* desc = [] {
        auto* d = new cVoxelDesc();
        const char json[] = R"({"Texture": {"Filename": "a.png", "Width": 64, "Height": 64, "TileSize": 16},
            "Palette": {"40a020": {"top": [0, 0], "side": [1, 0]}, "ffffff": {"top": [2, 0], "side": [3, 0]}}})";
        // sizeof counts the literal's closing zero byte, so 1 is taken off to pass the JSON text
        // alone.
        d->readDescription(reinterpret_cast<const uint8_t*>(json), sizeof json - 1);
        return d;
    }();
    return *desc;
}

void check(const cVoxelVolume& v)
{
    // Each size is widened before multiplying, so the product is not worked out in 32 bits.
    const size_t cells = size_t(v.getSizeX()) * size_t(v.getSizeY()) * size_t(v.getSizeZ());
    if (v.getVoxelCount() != cells || cells > kMaxVoxelVolumeCells)
        __builtin_trap();
    // Meshing is checked on small volumes only, to keep the reader's runs fast.
    if (cells > 32 * 32 * 32)
        return;
    std::unique_ptr<sVoxelFaceList> faces(buildVoxelFaceList(&v));
    // A null list is accepted. The negated range test also traps on NaN, which fails both
    // comparisons.
    if (faces)
        for (int32_t i = 0; i < faces->count; ++i)
            for (float ao : faces->faces[size_t(i)].ao)
                if (!(ao >= 0.0f && ao <= 1.0f))
                    __builtin_trap();
    sVoxelMeshData mesh;
    if (v.getPaletteOwner() != nullptr)
    {
        if (faces)
            buildVoxelTerrainMesh(*faces, description(), 1.0f, mesh);
    }
    else if (!buildVoxelBodyMesh(v, 0.125f, mesh))
        __builtin_trap();
    auto checkIndices = [](const sVoxelMeshData& m) {
        // Three floats a vertex: 12 floats make 4 vertices, so index 4 traps.
        const size_t vertices = m.positions.size() / 3;
        for (uint32_t index : m.indices)
            if (index >= vertices)
                __builtin_trap();
    };
    checkIndices(mesh);
    // Merged as a player's car body is: every face's run of vertices and indices inside the streams.
    sVoxelMeshData merged;
    if (v.getPaletteOwner() == nullptr)
    {
        if (!buildVoxelBodyMesh(v, 0.125f, merged, kVoxelMeshMerge))
            __builtin_trap();
        checkIndices(merged);
        // One start more than there are faces: the last one marks the end of the streams.
        if (merged.faceVertexStart.size() != size_t(merged.faceCount()) + 1 ||
            merged.faceVertexStart.back() != merged.positions.size() / 3 ||
            merged.faceIndexStart.back() != merged.indices.size())
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    cVoxelDesc& desc = description();
    for (const char* name : {static_cast<const char*>(nullptr), "chassis"})
    {
        // Mode 0 sets neither flag, 1 the first, 2 the second; both together are not tried.
        for (int mode = 0; mode < 3; ++mode)
        {
            std::unique_ptr<cVoxelVolume> volume(
                desc.readQubicleVolume(bytes.data(), bytes.size(), "fuzz.qb", name, mode == 1, mode == 2));
            if (volume)
                check(*volume);
        }
    }
    return 0;
}
