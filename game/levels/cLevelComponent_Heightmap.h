#pragma once

#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class BulletRigidBody;
class BulletShapeStaticConcave;
class cRenderNodeModel;
class cRenderWorld;
} // namespace Tesk

struct sTheme;
struct sVoxelFaceList;

// A stretch of ground: a voxel-ground segment (build modes 1 and 2) or a flat strip of 64 samples.
struct sGroundSegment
{
    float start = 0.0f;                           // distance along +z where it begins
    std::unique_ptr<sVoxelFaceList> faces;        // kept faces of a hidden segment (mode 2)
    std::unique_ptr<Tesk::cRenderNodeModel> node; // the model while shown

    sGroundSegment();
    sGroundSegment(sGroundSegment&&) noexcept;
    sGroundSegment& operator=(sGroundSegment&&) noexcept;
    ~sGroundSegment();
};

// The track's ground: its height profile, theme and ground ids as the level file holds them
// (nested chunks 'THME', 'HMAP', 'GDID'), and what is built from them: the collision strip, the
// road, the voxel ground, the background scenery, or in flat mode ground strips straight from the
// samples. Reflective ("cLevelComponent_Heightmap", no properties). Track coordinates: along +z
// from 0, heights +y, the road on x from -2 to 2, one ground voxel one world unit. Main thread only.
class cLevelComponent_Heightmap : public cLevelComponent
{
public:
    enum : int32_t
    {
        kBuildFlat = 0,
        kBuildAll = 1,  // every voxel-ground segment gets its model at once
        kBuildRace = 2, // segments get their model when the race world shows them
    };
    // Refused tracks: longer than this (in unit steps) or with heights beyond +-kMaxHeight.
    static const uint32_t kMaxSteps = 65536;
    static constexpr float kMaxHeight = 100000.0f;
    // Background tiles along one track, at most.
    static const int32_t kMaxBackgroundTiles = 1024;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cLevelComponent_Heightmap(); }
    // After cLevelComponent::registerClass.
    static void registerClass();

    // Takes the first theme of the theme table (made now if need be), build mode 1.
    cLevelComponent_Heightmap();
    ~cLevelComponent_Heightmap() override;

    bool load(Tesk::cConfigChunkReader& reader) override;
    void save(Tesk::cConfigChunkWriter& writer) override;
    void build() override;
    void unload(bool dropData) override;

    // The theme of that name, or the table's first when it has none (and the level's environment
    // follows the theme).
    void setTheme(const char* name);
    // Rebuilds the ground for another mode once it has been built; nothing when the mode is the
    // current one.
    void setBuildMode(int32_t mode);
    // Once a frame: the sun's shadow split from the camera offset, and the shader clock.
    void updateFrame(float offset);
    // Mode 2: gives segment i its model / takes it away (its face list stays).
    void showVoxelGround(uint32_t i);
    void hideVoxelGround(uint32_t i);

    // The smoothed ground height of the collision strip and the road at a distance: a triangle-
    // weighted mean over one unit around it, in quarter units.
    float getSmoothedHeight(float distance) const;

    // The level tool's side: replaces profile and ground ids.
    void setHeightfield(std::unique_ptr<cHeightfield> heightfield) { mHeightfield = std::move(heightfield); }
    void setGroundIds(const std::vector<int32_t>& ids) { mGroundIds = ids; }

    const cHeightfield* getHeightfield() const { return mHeightfield.get(); }
    const std::string& getThemeName() const { return mThemeName; }
    const std::vector<int32_t>& getGroundIds() const { return mGroundIds; }
    int32_t getBuildMode() const { return mBuildMode; }
    size_t getSegmentCount() const { return mSegments.size(); }
    const sGroundSegment& getSegment(size_t i) const { return mSegments[i]; }
    size_t getRoadMeshCount() const { return mRoadMeshes.size(); }
    Tesk::cRenderNodeModel* getRoadMesh(size_t i) const { return mRoadMeshes[i].get(); }
    size_t getBackgroundCount() const { return mBackground.size(); }
    Tesk::cRenderNodeModel* getBackground(size_t i) const { return mBackground[i].get(); }
    Tesk::BulletShapeStaticConcave* getCollisionShape() const { return mCollisionShape.get(); }
    Tesk::BulletRigidBody* getCollisionBody() const { return mCollisionBody.get(); }
    float getTime() const { return mTime; }

private:
    bool readHeightmap(Tesk::cConfigChunkReader& reader);
    bool readGroundIds(Tesk::cConfigChunkReader& reader);
    const sTheme* findTheme() const;
    Tesk::cRenderWorld* getRenderWorld() const;
    void clearGround();
    void buildMeshes();
    void buildCollision();
    bool buildRoad();
    void buildBackground();
    void buildFlatGround(uint32_t segment);
    // cLevelComponent_Heightmap_voxel.cpp
    void buildVoxelGround();

    std::unique_ptr<cHeightfield> mHeightfield;
    std::string mThemeName;
    float mTime = 0.0f;
    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> mBackground;
    std::vector<sGroundSegment> mSegments;
    std::vector<int32_t> mGroundIds;
    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> mRoadMeshes;
    int32_t mBuildMode = kBuildAll;
    bool mBuilt = false; // build ran since the last unload
    // The body goes before the shape it was made on.
    std::unique_ptr<Tesk::BulletShapeStaticConcave> mCollisionShape;
    std::unique_ptr<Tesk::BulletRigidBody> mCollisionBody;
};
