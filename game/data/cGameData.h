#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSingleton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One upgrade group of a vehicle: `levels` upgrade steps (a car's level runs 0 .. levels - 1), the
// base coin price of an upgrade and its price factor per level. A value pair gives the value at
// level 0 (start) and at the top level (end); the car interpolates linearly between them.
struct sTuningPair
{
    float start = 0.0f;
    float end = 0.0f;
};

struct sTuningGroup
{
    int32_t levels = 5;
    int32_t price = 10;
    float pricemod = 2.0f;
};

struct sEngineTuning : sTuningGroup
{
    sTuningPair fuel;               // fuel used per second
    sTuningPair torque{1.0f, 1.0f}; // scale of the engine's torque table
};

struct sDrivetrainTuning : sTuningGroup
{
    static constexpr int kMaxWheels = 8;
    // Per wheel of the vehicle definition, in wheel order.
    float driveRatioStart[kMaxWheels] = {};
    float driveRatioEnd[kMaxWheels] = {};
    sTuningPair friction;
};

struct sSuspensionTuning : sTuningGroup
{
    sTuningPair ypos;
    sTuningPair stiffness;
    sTuningPair compression;
    sTuningPair relaxation;
    sTuningPair length;
};

struct sChassisTuning : sTuningGroup
{
    sTuningPair boost{1.0f, 1.0f}; // the CHASSIS element's own start/end
    sTuningPair durability;
};

// One vehicle of "vehicles/vehicles.xml". Owned by cGameData; read-only after loading.
struct sVehicleInfo
{
    std::vector<std::string> chassisMeshes;
    std::string physicsFile; // vehicle definition file
    std::string wheelMesh;
    std::string rightWheelMesh = "none";
    std::string wheelPhysics;
    std::string ghostName;
    std::string ghostIndicator;
    std::string idleSound, onloadSound, offloadSound, brakeOnSound, brakeOffSound;
    std::string name;
    Tesk::float3 driverPos;
    Tesk::float3 enginePos;
    float wheelRadius = 0.35f;
    float wheelWidth = 0.2f;
    int32_t id = 0;
    bool hasRightWheelMesh = false;
    int32_t price = 2000;
    float balanceForce = 750.0f;
    float height = 1.1f; // spawn height of the car spot
    int32_t power = 0;
    int32_t bodyStrength = 100;  // starting health of the body
    int32_t wheelStrength = 100; // starting health of each wheel
    int32_t icon = -1;
    sEngineTuning engine;
    sDrivetrainTuning drivetrain;
    sSuspensionTuning suspension;
    sChassisTuning chassis;

    // The i-th chassis mesh name; empty outside the list.
    const std::string& getChassisMeshFilename(int32_t i) const;
    int32_t getChassisMeshCount() const { return int32_t(chassisMeshes.size()); }
    const std::string& getWheelMeshFilename() const { return wheelMesh; }
    const std::string& getPhysicsFilename() const { return physicsFile; }
    const std::string& getWheelPhysicsFilename() const { return wheelPhysics; }
    const std::string& getName() const { return name; }
};

// What a track of either catalog names: its level file, name, icon and theme.
struct sTrackRecord
{
    std::string levelFile;
    std::string name;
    std::string iconFile;
    std::string theme;
    int32_t id = 0;
};

// One story track of "levels/tracks.json".
struct sTrackInfo : sTrackRecord
{
    int32_t price = 0;  // coins to unlock
    int32_t length = 0; // metres
};

// One challenge track of "levels/pro_tracks.json", driven against the clock.
struct sProTrackInfo : sTrackRecord
{
    float bronzeTime = 0.0f; // seconds
    float silverTime = 0.0f;
    float goldTime = 0.0f;
    int32_t bonusCar = -1; // vehicle given once this track has a medal; -1 none

    // 0 none (also for a negative time), 1 bronze, 2 silver, 3 gold.
    int32_t getMedal(float time) const;
};

struct eRewardType
{
    enum Enum : int32_t
    {
        Meshes = 1,
        Coins = 2,
        Craftium = 3,
        Animals = 4,
        Car = 5,
        Skins = 6,
        Garage = 7,
        ProTracks = 8,
    };
};

struct eRewardActionType
{
    enum Enum : int32_t
    {
        RemoveMesh = 0,
        AddMesh = 1,
        AddCar = 3,
        AddSkin = 4,
        AddAnimatedMesh = 5,
        RemoveAnimatedMesh = 6,
        AddAnimals = 7,
        SetLightmap = 8,
    };
};

struct sRewardAction
{
    int32_t type = 0; // eRewardActionType
    std::string argument;
};

// One farm reward of "levels/garage.json"; the garage hands them out in file order.
struct sRewardInfo
{
    int32_t index = 0;
    int32_t type = eRewardType::Meshes;
    int32_t amount = 1;
    std::vector<sRewardAction> actions;
    std::vector<Tesk::float3> particlePositions;
    std::string name = "REWARD";
    std::string description;
    int32_t icon = 0;

    void addAction(int32_t actionType, const std::string& argument) { actions.push_back({actionType, argument}); }
    void addParticlePos(float x, float y, float z) { particlePositions.push_back({x, y, z}); }
};

// One driver skin of "models/driver/skins.json".
struct sSkinInfo
{
    int32_t id = 0;
    std::string name;
};

// The read-only catalogs: vehicles, story tracks, challenge tracks, farm rewards and driver skins.
// One instance (cSingleton<cGameData>::mSingleton), created by the splash state, which loads the
// catalogs in that order; nothing changes them afterwards. Main thread only.
class cGameData : public cSingleton<cGameData>
{
public:
    cGameData();
    ~cGameData();
    cGameData(const cGameData&) = delete;
    cGameData& operator=(const cGameData&) = delete;

    // Empties the vehicle, track, challenge-track and reward lists.
    void clear();

    // Each reads its catalog file through the file manager, or its text in memory (name: the file,
    // for messages). A catalog that is missing, empty, not XML or JSON, or has no records is
    // refused: false, and "Catalog <file>: <what is wrong>" is logged and kept in getProblems.
    // Records of a catalog that is read are added to what is there.
    bool loadVehicles(const char* path);
    bool parseVehicles(const char* text, size_t length, const char* name = "vehicles/vehicles.xml");
    bool loadTracks(const char* path);
    bool parseTracks(const char* text, size_t length, const char* name = "levels/tracks.json");
    bool loadProTracks(const char* path);
    bool parseProTracks(const char* text, size_t length, const char* name = "levels/pro_tracks.json");
    bool loadRewards(const char* path);
    bool parseRewards(const char* text, size_t length, const char* name = "levels/garage.json");
    // Replaces the reward list (records indexed in the given order); tests make their own lists.
    void setRewards(const std::vector<sRewardInfo>& rewards);
    bool loadSkins(const char* path);
    bool parseSkins(const char* text, size_t length, const char* name = "models/driver/skins.json");
    // "<file>: <what is wrong>" for every catalog refused so far: the game cannot start with any.
    const std::vector<std::string>& getProblems() const { return mProblems; }

    // First record with the id in file order, or null.
    const sVehicleInfo* getVehicle(int32_t id) const;
    const sTrackInfo* getTrack(int32_t id) const;
    const sProTrackInfo* getProTrack(int32_t id) const;
    // Null outside 0 .. count - 1.
    const sRewardInfo* getReward(int32_t index) const;
    // Null (logged) outside the list.
    const sSkinInfo* getSkin(int32_t index) const;
    int32_t getMaxSkinId() const;

    // The five vehicles the garage marks as special when the player does not own them.
    static bool isSpecialVehicle(int32_t id);
    // Coin price of the next custom car slot for a player with n non-stock cars.
    static int32_t getCarSlotPrice(int32_t n);

    int32_t getVehicleCount() const { return int32_t(mVehicles.size()); }
    int32_t getTrackCount() const { return int32_t(mTracks.size()); }
    int32_t getProTrackCount() const { return int32_t(mProTracks.size()); }
    int32_t getRewardCount() const { return int32_t(mRewards.size()); }
    int32_t getSkinCount() const { return int32_t(mSkins.size()); }
    // By position in file order (challenge tracks unlock in this order); null outside.
    const sVehicleInfo* getVehicleAt(int32_t index) const;
    const sTrackInfo* getTrackAt(int32_t index) const;
    const sProTrackInfo* getProTrackAt(int32_t index) const;
    // Every VEHICLE id in file order, duplicates included.
    const std::vector<int32_t>& getVehicleIds() const { return mVehicleIds; }

private:
    bool loadCatalog(const char* path, bool (cGameData::*parse)(const char*, size_t, const char*));
    template <class Read> bool parseRecords(const char* text, size_t length, const char* name, Read read);
    // Logs and keeps a catalog's problem; false.
    bool problem(const char* name, const std::string& what);

    std::vector<std::string> mProblems;
    std::vector<std::unique_ptr<sVehicleInfo>> mVehicles;
    std::vector<std::unique_ptr<sTrackInfo>> mTracks;
    std::vector<std::unique_ptr<sProTrackInfo>> mProTracks;
    std::vector<int32_t> mVehicleIds;
    std::vector<std::unique_ptr<sRewardInfo>> mRewards;
    std::vector<sSkinInfo> mSkins;
};
