#pragma once

#include "engine/core/cSingleton.h"
#include "engine/render/cRenderResources.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cVoxelVolume;
struct sVoxelFaceList;
struct sVoxelMeshData;
struct sVoxelVertexRange;

// One terrain colour of the voxel description: which atlas tile its faces show.
struct sVoxelPaletteEntry
{
    uint32_t color = 0;    // red in bits 0-7
    int32_t topTile = 0;   // +y faces
    int32_t sideTile = 0;  // -y faces, and side faces of blocks whose +y face is hidden
    int32_t side2Tile = 0; // side faces of blocks whose +y face is visible (the top layer)
};

// The voxel description: the terrain palette and atlas of "levels/voxeldesc.json", the cache of
// loaded voxel model files and the builders that turn volumes into renderer models. One instance
// for the program's life (cSingleton<cVoxelDesc>::mSingleton), made before any car or level is
// loaded. Main thread only.
class cVoxelDesc : public cSingleton<cVoxelDesc>
{
public:
    static const size_t kMaxPaletteEntries = 256;

    // Reads "levels/voxeldesc.json" through the file manager; a missing or damaged file leaves it
    // empty, logged with what is wrong and kept in getProblem.
    cVoxelDesc();
    ~cVoxelDesc();
    cVoxelDesc(const cVoxelDesc&) = delete;
    cVoxelDesc& operator=(const cVoxelDesc&) = delete;

    // Replaces atlas and palette with those of a description text (the file's content); false when
    // it is no description (not JSON, or without Texture or Palette), with what is wrong in
    // getProblem.
    bool readDescription(const uint8_t* text, size_t size);
    // "levels/voxeldesc.json: <what is wrong>", "" when the description was read.
    const std::string& getProblem() const { return mProblem; }

    const std::string& getAtlasTexture() const { return mAtlasTexture; }
    int32_t getAtlasWidth() const { return mAtlasWidth; }
    int32_t getAtlasHeight() const { return mAtlasHeight; }
    int32_t getTileSize() const { return mTileSize; }
    int32_t getTilesPerRow() const { return mTilesPerRow; }
    const std::vector<sVoxelPaletteEntry>& getPalette() const { return mPalette; }

    // A voxel model file's matrix (the first one for a null name) as a volume shared through the
    // cache: callers that change it clone it first. mapToPalette maps its colours onto the
    // palette (ground models); otherwise buildColorTable gives it a colour table of its colours
    // (car bodies, the file's glass bits dropped); otherwise its colours stay plain. Null when the file is missing or
    // shorter than its header; a file without the matrix gives an empty volume (logged).
    cVoxelVolume* loadQubicle(const char* path, const char* name, bool mapToPalette, bool buildColorTable);
    // The same from bytes in memory, without the cache: a new volume owned by the caller, null
    // only for data shorter than a header. path only names the data in messages.
    cVoxelVolume* readQubicleVolume(const uint8_t* data, size_t size, const char* path, const char* name,
                                    bool mapToPalette, bool buildColorTable);

    // The body model of a plain or colour-table volume (scale: world units per voxel); the
    // declared, empty model for a null or palette-mapped volume.
    Tesk::cRenderResourceModel createVoxelModel(const cVoxelVolume* volume, const char* name, float scale);
    // The same from a body mesh already made for the volume (opaque faces, then glass faces).
    Tesk::cRenderResourceModel createVoxelModel(const cVoxelVolume& volume, const char* name,
                                                const sVoxelMeshData& mesh);
    // After an edit of a model made from a mesh: uploads the mesh's vertex runs that changed into the
    // model's geometry, and the volume's colour table into the model's palette. False when the
    // model has no such geometry (nothing uploaded).
    bool updateVoxelModel(const cVoxelVolume& volume, const char* name, const sVoxelMeshData& mesh,
                          const std::vector<sVoxelVertexRange>& ranges);
    // The terrain model of a face list of a palette-mapped volume; the declared, empty model for a
    // null list or one without palette owner.
    Tesk::cRenderResourceModel createTerrainModel(const sVoxelFaceList* list, const char* name, float scale);

private:
    std::string mProblem;
    std::string mAtlasTexture;
    int32_t mAtlasWidth = 0;
    int32_t mAtlasHeight = 0;
    int32_t mTileSize = 0;
    int32_t mTilesPerRow = 0;
    std::vector<sVoxelPaletteEntry> mPalette;
    std::map<std::string, std::unique_ptr<cVoxelVolume>> mCache;
};
