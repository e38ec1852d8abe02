#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class cVoxelDesc;
class cVoxelVolume;
struct sVoxelCellBox;

// A visible block face becomes four vertices and two triangles; each vertex carries the ambient
// occlusion of its corner, from the blocks in front of the face around that corner.

// Bodies with more visible faces than this are not meshed (bodies come from other players too):
// about 2 million vertices, 80 MB of vertex data.
const int32_t kMaxVoxelMeshFaces = 1 << 19;

// One visible face of a volume.
struct sVoxelFace
{
    int16_t x, y, z; // the cell, origin included
    int16_t face;    // 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z
    uint32_t word;
    float ao[4]; // occlusion of corners 0-3
};

// The visible faces of a volume with their occlusion: what the ground keeps of a hidden segment.
// Owned by its creator.
struct sVoxelFaceList
{
    cVoxelDesc* paletteOwner = nullptr;
    int32_t count = 0;
    std::unique_ptr<sVoxelFace[]> faces;
};

// Vertex streams and indices of a voxel mesh, as the renderer's geometry takes them.
struct sVoxelMeshData
{
    std::vector<float> positions;  // 3 per vertex
    std::vector<int16_t> normals;  // 3 per vertex
    std::vector<float> texCoords0; // 2 per vertex
    std::vector<float> texCoords1; // 2 per vertex
    std::vector<uint32_t> indices; // 6 per face of four vertices
    // Opaque faces come first, then glass faces (body meshes); terrain meshes have no glass.
    int32_t opaqueFaces = 0;
    int32_t glassFaces = 0;
    // Where each face's vertices and indices begin, one entry more than faces (the ends). A face is
    // four vertices and six indices, except in a merged mesh, where a rectangle that other faces'
    // corners touch on its edges takes those points too, drawn as a fan around its middle, so no
    // corner lies on another face's edge (where the rasteriser could leave a crack).
    std::vector<uint32_t> faceVertexStart;
    std::vector<uint32_t> faceIndexStart;

    int32_t faceCount() const { return opaqueFaces + glassFaces; }
    // The vertices and indices of the opaque faces (those of the glass faces follow them).
    uint32_t opaqueVertices() const { return faceVertexStart.empty() ? 0 : faceVertexStart[size_t(opaqueFaces)]; }
    uint32_t opaqueIndices() const { return faceIndexStart.empty() ? 0 : faceIndexStart[size_t(opaqueFaces)]; }
};

// The occlusion of corner (0-3) of a face of cell (x, y, z): 1 for an open corner, falling to 0 as
// the blocks in front of the face around the corner fill up; half of that for a palette-mapped
// volume. Cells outside the volume count as empty.
float computeVoxelAO(const cVoxelVolume* volume, int32_t x, int32_t y, int32_t z, int32_t face, int32_t corner);

// The visible faces (by the face flags of the words whose top byte is set) with their occlusion,
// owned by the caller; null for a null volume or one with more than kMaxVoxelMeshFaces faces.
sVoxelFaceList* buildVoxelFaceList(const cVoxelVolume* volume);

enum eVoxelMeshOptions : uint32_t
{
    // Neighbouring faces of a direction and slice that show the same colour and occlusion become
    // one rectangle (at most 16 cells a side) wherever the occlusion does not change along it, its
    // texture coordinates 0 counting the cells across, so a sampler that wraps repeats the block's
    // pattern on it: the same picture from far fewer triangles.
    kVoxelMeshMerge = 1,
    // Every corner open (occlusion 1): for shaders that do not show it, so more faces merge.
    kVoxelMeshOpen = 2,
};

// The body mesh of a plain or colour-table volume at scale world units per voxel: texture
// coordinates 0 carry the corner in their integer part and the colour data in their fraction,
// texture coordinates 1 the colour (index) and the occlusion. A volume without visible faces gives
// one all-zero face. False (and out untouched) for a palette-mapped volume or more than
// kMaxVoxelMeshFaces faces. Options (eVoxelMeshOptions) for models that are not edited: see there.
bool buildVoxelBodyMesh(const cVoxelVolume& volume, float scale, sVoxelMeshData& out, uint32_t options = 0);

// A run of vertices that a local rebuild rewrote.
struct sVoxelVertexRange
{
    uint32_t first = 0;
    uint32_t count = 0;
};

// A body mesh with the faces of buildVoxelBodyMesh (not merged), laid out so that an edit rebuilds
// only the part of the body it touched. The body's box is cut into chunks of kChunkCells cells a
// side; each chunk owns a run of face slots among the opaque faces and one among the glass faces,
// with room to grow. Slots a chunk does not use hold degenerate faces (every corner at the box's
// low corner: nothing is drawn). Each part begins with one degenerate face reaching from the box's
// low to its high corner, so the part's bounds are the body's box whatever an edit adds. Indices
// never change: four vertices and six indices a face, as the plain mesh has them.
class cVoxelEditMesh
{
public:
    static constexpr int32_t kChunkCells = 16;

    // Lays out and fills the whole mesh of the body at scale world units per voxel; false, as
    // buildVoxelBodyMesh, for a palette-mapped body or one with too many faces.
    bool build(const cVoxelVolume& body, float scale);
    // Whether the mesh was built for this body's box at this scale.
    bool fits(const cVoxelVolume& body, float scale) const;
    // Rebuilds the chunks whose faces a change of the words in `changed` can alter: the changed
    // cells grown by three (their face bits already recomputed; the occlusion of a corner reads
    // three cells around it). Appends the vertex runs it rewrote to `ranges`. False when a chunk
    // outgrew its slots (then build again).
    bool update(const cVoxelVolume& body, const sVoxelCellBox& changed, std::vector<sVoxelVertexRange>& ranges);

    const sVoxelMeshData& mesh() const { return mMesh; }

private:
    // Faces: a chunk's slots among the opaque and among the glass faces.
    struct sChunkSlots
    {
        uint32_t opaqueFirst = 0, opaqueCount = 0, glassFirst = 0, glassCount = 0;
    };

    sVoxelMeshData mMesh;
    std::vector<sChunkSlots> mChunks; // x fastest, then y, then z
    int32_t mChunkCount[3] = {0, 0, 0};
    int32_t mOrigin[3] = {0, 0, 0};
    int32_t mSize[3] = {0, 0, 0};
    float mScale = 0.0f;
    bool mBuilt = false;
};

// The terrain mesh of a face list: texture coordinates 0 inside the atlas tile of each face's
// palette colour, texture coordinates 1 the occlusion.
void buildVoxelTerrainMesh(const sVoxelFaceList& list, const cVoxelDesc& desc, float scale, sVoxelMeshData& out);
