#pragma once

#include "engine/core/VectorMath.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cVoxelDesc;

// The voxel word. 0 is an empty cell; the top byte holds flags, the low 24 bits the colour as the
// volume encodes it: a plain colour (red in bits 0-7), a voxel-description palette index (bits
// 0-7) or, in car bodies, a colour-table index (bits 0-11) with that entry's frame count (bits
// 16-19) and animation speed (bits 20-23). A cell takes part in drawing when its top byte is set.
enum : uint32_t
{
    kVoxelSolid = 0x01000000u,
    kVoxelFaceBits = 0x7E000000u, // one bit per face, 1 << (25 + face)
    kVoxelGlass = 0x80000000u,
    kVoxelFlagBits = 0xFF000000u,
    kVoxelColorBits = 0x00FFFFFFu,
    kVoxelTableIndexBits = 0x00000FFFu,
};

// Faces everywhere: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
inline uint32_t voxelFaceBit(int face)
{
    return 1u << (25 + face);
}

// Bounds of volumes made from outside data (model files); the car-body store keeps its own
// tighter bounds. A volume within them holds at most 32 MB of words, and every cell coordinate fits
// the 16-bit fields of a face record.
const int32_t kMaxVoxelVolumeAxis = 256;
const size_t kMaxVoxelVolumeCells = 8000000;
const int32_t kMaxVoxelVolumeOrigin = 16384;

// Result of a ray cast.
struct sVoxelRayHit
{
    int32_t cellX = 0, cellY = 0, cellZ = 0;
    // The face the ray entered through: one component -1 or +1, pointing back at the ray's origin.
    int32_t normalX = 0, normalY = 0, normalZ = 0;
    // Along the ray, in lengths of the direction vector.
    float distance = 0.0f;
};

// A box of cells in voxel coordinates (origin included), lo .. hi on each axis inclusive; empty
// when hi < lo on any axis: what an edit changed.
struct sVoxelCellBox
{
    int32_t lo[3] = {0, 0, 0};
    int32_t hi[3] = {-1, -1, -1};

    bool empty() const { return hi[0] < lo[0] || hi[1] < lo[1] || hi[2] < lo[2]; }
    // Grows the box to hold the cell.
    void add(int32_t x, int32_t y, int32_t z);
    // The box grown by n cells on every side (an empty box stays empty).
    sVoxelCellBox grown(int32_t n) const;
};

// An axis-aligned box of voxel words in integer voxel coordinates: car bodies, their carriages
// and ground segments. Cell (x, y, z) is element (x - originX) + sizeX * ((y - originY) + sizeY *
// (z - originZ)): x fastest, then y, then z. A volume may have a palette owner (its words index the
// voxel description's palette; not owned) or a colour table (owned, 1024 x 8 words); never both.
// Owned by whoever made it; not thread-safe, used on the main thread.
class cVoxelVolume
{
public:
    // An empty box at the origin.
    cVoxelVolume() = default;
    // Every voxel 0; negative sizes count as 0.
    cVoxelVolume(int32_t originX, int32_t originY, int32_t originZ, int32_t sizeX, int32_t sizeY, int32_t sizeZ);
    ~cVoxelVolume();
    cVoxelVolume(const cVoxelVolume&) = delete;
    cVoxelVolume& operator=(const cVoxelVolume&) = delete;

    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    int32_t getOriginX() const { return mOriginX; }
    int32_t getOriginY() const { return mOriginY; }
    int32_t getOriginZ() const { return mOriginZ; }
    int32_t getSizeX() const { return mSizeX; }
    int32_t getSizeY() const { return mSizeY; }
    int32_t getSizeZ() const { return mSizeZ; }

    // The words in storage order; getVoxelCount() of them.
    uint32_t* getVoxels() { return mVoxels.data(); }
    const uint32_t* getVoxels() const { return mVoxels.data(); }
    size_t getVoxelCount() const { return mVoxels.size(); }
    // Storage index of an inside cell (the caller checks contains()).
    size_t indexOf(int32_t x, int32_t y, int32_t z) const
    {
        return size_t(x - mOriginX) + size_t(mSizeX) * (size_t(y - mOriginY) + size_t(mSizeY) * size_t(z - mOriginZ));
    }
    // Replaces box and words; words must hold sizeX * sizeY * sizeZ entries (missing ones become 0).
    void assign(int32_t originX, int32_t originY, int32_t originZ, int32_t sizeX, int32_t sizeY, int32_t sizeZ,
                std::vector<uint32_t> words);

    cVoxelDesc* getPaletteOwner() const { return mPaletteOwner; }
    void setPaletteOwner(cVoxelDesc* owner) { mPaletteOwner = owner; }
    // 1024 x 8 words, or null.
    uint32_t* getColorTable() { return mColorTable.get(); }
    const uint32_t* getColorTable() const { return mColorTable.get(); }
    // Copies the 1024 x 8 words of the table, allocating the volume's own when it has none.
    void setColorTable(const uint32_t* table);
    // Drops the colour table.
    void clearColorTable() { mColorTable.reset(); }

    bool contains(int32_t x, int32_t y, int32_t z) const
    {
        return x >= mOriginX && y >= mOriginY && z >= mOriginZ && int64_t(x) < int64_t(mOriginX) + mSizeX &&
               int64_t(y) < int64_t(mOriginY) + mSizeY && int64_t(z) < int64_t(mOriginZ) + mSizeZ;
    }
    // False outside the box or for an empty word.
    bool getVoxel(int32_t x, int32_t y, int32_t z, uint32_t& word) const;
    // The word's colour, through the palette for a palette-mapped volume, each channel / 255.
    bool getColor(int32_t x, int32_t y, int32_t z, Tesk::float3& rgb) const;
    // Stores the word unchanged; false outside the box.
    bool setVoxel(int32_t x, int32_t y, int32_t z, uint32_t word);

    // A deep copy (name, box, palette owner, voxels, colour table), owned by the caller.
    cVoxelVolume* clone() const;

    // Recomputes the face flags of every solid cell: an opaque block shows a face wherever its
    // neighbour is not opaque, a glass block only where its neighbour is empty.
    void updateFaceFlags();
    // The same for the solid cells inside `cells` only (clipped to the box): after an edit, the
    // changed cells grown by one, as a face depends on its cell and the neighbour in front of it.
    void updateFaceFlags(const sVoxelCellBox& cells);
    // The cell box of the whole volume.
    sVoxelCellBox cellBox() const;
    // Clears, in the top byte of every word whose top byte is set, the bits of the mask's low byte
    // (mask 2 clears the +x face flag).
    void clearFaceFlags(uint32_t mask);
    // Appends count colours drawn at random (rand()) among the visible blocks' colour-table
    // colours, grey (0.1, 0.1, 0.1) when there is none; false and nothing appended without a table.
    bool pickRandomColors(std::vector<Tesk::float3>& colors, int32_t count) const;
    // The first solid cell along origin + t * direction within maxDistance.
    bool rayCast(const Tesk::float3& origin, const Tesk::float3& direction, sVoxelRayHit& hit, float maxDistance) const;
    // Paints the region of present voxels connected to the seed through faces and edges (not
    // corners) whose glass bit and colour equal the seed's with value's, keeping each cell's solid
    // and face bits. Returns how many cells it painted: 0 for a seed outside the box or empty, or
    // already of value's colour and glass bit. With `painted`, the storage indices of the painted
    // cells are appended to it: they all held the seed's colour and glass bit before, which is what
    // undo needs, at 4 bytes a cell instead of a copy of the whole volume.
    size_t floodFill(int32_t x, int32_t y, int32_t z, uint32_t value, std::vector<uint32_t>* painted = nullptr);

private:
    std::string mName;
    int32_t mOriginX = 0, mOriginY = 0, mOriginZ = 0;
    int32_t mSizeX = 0, mSizeY = 0, mSizeZ = 0;
    std::vector<uint32_t> mVoxels;
    cVoxelDesc* mPaletteOwner = nullptr;
    std::unique_ptr<uint32_t[]> mColorTable;
};

// Index of the volume with the nearest hit (earlier volumes win ties), -1 when none; hit.distance
// is maxDistance + 1 then. Null entries are skipped.
int32_t rayCastVoxelVolumes(const std::vector<cVoxelVolume*>& volumes, const Tesk::float3& origin,
                            const Tesk::float3& direction, sVoxelRayHit& hit, float maxDistance);
