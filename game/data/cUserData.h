#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "game/voxel/cVoxelVolume.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cCloudSaveData;
namespace Tesk
{
class cConfigChunkReader;
class cConfigChunkWriter;
class cFile;
} // namespace Tesk

struct eCurrency
{
    enum Enum : int32_t
    {
        Coins = 0,
        Corn = 1,
    };
};

struct eUpgradeType
{
    enum Enum : int32_t
    {
        Engine = 0,
        Drivetrain = 1,
        Suspension = 2,
        Chassis = 3,
        Count = 4,
    };
};

struct eFeatureFlag
{
    enum Enum : uint32_t
    {
        GarageUnlocked = 0x01,
        ProTracksUnlocked = 0x02,
        RaceStarted = 0x04,
        CarBuildingHintSeen = 0x10,
        CarCraftingHintSeen = 0x20,
        ProTrackMapOpened = 0x40,
    };
};

struct eCloudLoadState
{
    enum Enum : int32_t
    {
        NotStarted = 0,
        Fetching = 1,
        Failed = 2, // also: cloud save off, or the player cancelled
        Fetched = 3,
    };
};

struct eCarKind
{
    enum Enum : int32_t
    {
        Stock = -2,    // the catalog's body
        Imported = -3, // downloaded from the community
        Custom = -1,   // built from an empty body; 0 and above: from that chassis mesh of the vehicle
    };
};

// An unlocked story track.
struct sTrackProgress
{
    int32_t id = 0;
    uint32_t chests = 0;       // bit i: chest i collected
    float bestDistance = 0.0f; // metres, 0 when none
};

// A challenge track with a recorded time.
struct sProTrackProgress
{
    int32_t id = 0;
    float bestTime = 0.0f; // seconds
};

// One of the player's cars.
struct sUserCar
{
    int32_t vehicle = 0;
    int32_t levels[eUpgradeType::Count] = {};
    int32_t kind = eCarKind::Stock;
    int32_t fileNumber = 0;             // n of its body entry "chassis_%d.dat"
    std::unique_ptr<cVoxelVolume> body; // its voxel body with colour table, or null
    std::string name;
    std::string sourceId; // community id of the car a downloaded car came from
    std::string link;     // shared link of the car's file
    std::string author;
    bool rated = false;
};

// An animal's hunger countdown.
struct sHungerEntry
{
    uint8_t type = 0;
    uint8_t index = 0;    // which animal of that type
    uint16_t seconds = 0; // until hungry; 0 = hungry
};

// Run statistics: value 0 and value 9 are floats, values 1 to 8 counters.
struct sStatistics
{
    float value0 = 0.0f;
    int32_t counters[8] = {}; // values 1 .. 8
    float value9 = 0.0f;
};

// The player's whole saved state: currencies, unlocked tracks, challenge times, owned vehicles and
// cars, farm gifts, statistics, driver skins, features, rated community cars, the cloud switch and
// the animals' hunger. One instance (cSingleton<cUserData>::mSingleton) for the program's lifetime,
// created by the splash state, which then loads it (load) and starts the cloud fetch
// (loadFromCloud). Everything is main-thread only; cloud completions are handed to the main thread
// before they reach it. Changes stay in memory until save.
//
// Accessors take indices and ids as int32 and answer neutral values (0, false, null, "") for
// anything out of range, without logging.
class cUserData : public cSingleton<cUserData>, public Tesk::cWeakPtrBase
{
public:
    static constexpr uint32_t kMaxCoins = 999999;
    static constexpr int32_t kMaxCustomCars = 9;
    static constexpr uint32_t kBlobVersion = 2;
    static constexpr int32_t kFeedSeconds = 14400;

    // Defaults; stamps the hunger clock and registers the one-second hunger tick on the engine's
    // main event queue (when the engine exists).
    cUserData();
    ~cUserData() override;
    cUserData(const cUserData&) = delete;
    cUserData& operator=(const cUserData&) = delete;

    // The central save (the application's saveAll: progress, achievements, configuration). Used
    // after a cloud merge and by addVehicleAndSave; without a handler the progress and the
    // configuration are saved directly.
    void setSaveAllHandler(fastdelegate::FastDelegate0<void> handler) { mSaveAll = handler; }

    // Story tracks.
    void addTrack(int32_t id);
    bool hasTrack(int32_t id) const;
    void setCurrentTrack(int32_t id);
    int32_t getCurrentTrack() const { return mCurrentTrack; }
    bool setTrackBestDistance(int32_t id, float distance);
    float getTrackBestDistance(int32_t id) const;
    bool isTrackChestCollected(int32_t id, int32_t chest) const;
    void setTrackChestCollected(int32_t id, int32_t chest);
    const std::vector<sTrackProgress>& getTracks() const { return mTracks; }

    // Challenge tracks.
    void setCurrentProTrack(int32_t id);
    int32_t getCurrentProTrack() const { return mCurrentProTrack; }
    bool setProTrackTime(int32_t id, float time);
    float getProTrackTime(int32_t id) const;
    bool isProTrackUnlocked(int32_t id) const;
    const std::vector<sProTrackProgress>& getProTracks() const { return mProTracks; }

    // Currencies (eCurrency). addCurrency caps coins at 999999 (completing the maximum-coins
    // achievement) and corn at its limit; a negative amount lowers the balance, never below 0.
    uint32_t getCurrency(int32_t currency) const;
    void addCurrency(int32_t currency, int32_t amount);
    uint32_t getCurrencyLimit(int32_t currency) const;
    bool spendCurrency(int32_t currency, uint32_t amount);

    void setFeature(uint32_t bits) { mFeatures |= bits; }
    bool hasFeature(uint32_t bits) const { return (mFeatures & bits) != 0; }
    uint32_t getFeatures() const { return mFeatures; }
    // Share of the farm rewards opened, 0 .. 100.
    int32_t getGarageProgressPercent() const;
    void addSkin(int32_t id);
    // Skin ids outside 0 .. 31 are never owned.
    bool ownsSkin(int32_t id) const { return id >= 0 && id < 32 && (mOwnedSkins >> uint32_t(id) & 1u) != 0; }
    // The driver's chosen skin of a part: 0 head, 1 body, 2 legs; 0 for other parts.
    int32_t getDriverSkin(int32_t part) const
    {
        return part == 0 ? mHeadSkin : part == 1 ? mBodySkin : part == 2 ? mLegsSkin : 0;
    }
    // Other parts are ignored.
    void setDriverSkin(int32_t part, int32_t skin)
    {
        int32_t* slots[3] = {&mHeadSkin, &mBodySkin, &mLegsSkin};
        if (part >= 0 && part < 3)
            *slots[part] = skin;
    }

    // Vehicles and cars.
    void addVehicle(int32_t id);
    bool hasVehicle(int32_t id) const;
    void addVehicleAndSave(int32_t id);
    const std::vector<int32_t>& getOwnedVehicles() const { return mOwnedVehicles; }
    int32_t addCar(int32_t vehicle, int32_t kind);
    void removeCar(int32_t i);
    int32_t getCarCount() const { return int32_t(mCars.size()); }
    const sUserCar* getCar(int32_t i) const;
    int32_t getCarVehicle(int32_t i) const;
    int32_t getCarKind(int32_t i) const;
    bool isImportedCar(int32_t i) const;
    bool isCustomCar(int32_t i) const;
    int32_t getCustomCarCount() const;
    bool canAddCustomCar() const;
    bool isCarVehicleLocked(int32_t i) const;
    int32_t getCarUpgradeLevel(int32_t i, int32_t type) const;
    void setCarUpgradeLevel(int32_t i, int32_t type, int32_t level);
    // Coins for an upgrade of the current car; level 0 means its current level in that group.
    int32_t getUpgradePrice(int32_t type, int32_t level) const;
    // The texts of a car: "" outside the list (null for the source id and the link). Setting them
    // changes cars that are not stock only; null sets "".
    const char* getCarName(int32_t i) const { return carText(i, &sUserCar::name, ""); }
    void setCarName(int32_t i, const char* text) { setCarText(i, &sUserCar::name, text); }
    const char* getCarSourceId(int32_t i) const { return carText(i, &sUserCar::sourceId, nullptr); }
    const char* getCarLink(int32_t i) const { return carText(i, &sUserCar::link, nullptr); }
    void setCarSourceId(int32_t i, const char* text) { setCarText(i, &sUserCar::sourceId, text); }
    void setCarLink(int32_t i, const char* text) { setCarText(i, &sUserCar::link, text); }
    const char* getCarAuthor(int32_t i) const { return carText(i, &sUserCar::author, ""); }
    void setCarAuthor(int32_t i, const char* text) { setCarText(i, &sUserCar::author, text); }
    void setCarRated(int32_t i);
    bool isCarRated(int32_t i) const;
    void setCurrentCar(int32_t i);
    int32_t getCurrentCar() const { return mCurrentCar; }
    // The car's voxel body, or null.
    cVoxelVolume* getCarBody(int32_t i);
    const cVoxelVolume* getCarBody(int32_t i) const;
    // Stores a copy of the body (one with a colour table; others are ignored) and marks the car's
    // body for the next save. The caller keeps its own.
    void setCarBody(int32_t i, const cVoxelVolume* body);
    // The same after an edit: when the stored body has the body's box and name, only the words of
    // the cells in `cells` (and the colour table) are copied; otherwise the whole body.
    void setCarBody(int32_t i, const cVoxelVolume* body, const sVoxelCellBox& cells);
    // Cars whose body is written at the next save.
    const std::vector<int32_t>& getPendingBodies() const { return mPendingBodies; }
    const std::vector<std::string>& getRatedLinks() const { return mRatedLinks; }

    // The "UserData" blob of the configuration. save stores it (and with the flag starts a cloud
    // upload when allowed), then writes the pending car bodies; the caller writes the configuration.
    // load replaces the progress with the stored blob, or the first-run state without one.
    void save(bool allowCloudUpload);
    void load();
    std::vector<uint8_t> buildBlob() const;
    // Reads blob bytes over the current state, as load does after emptying the lists.
    void readBlob(const uint8_t* bytes, uint32_t size);

    // Car bodies: each car's entry "chassis_%d.dat" in user storage holds its "VOXL" and "PALE"
    // chunks (the community car files embed the same chunks). saveCarBody is false (logged) when
    // the entry could not be written; the stored entry then keeps its previous bytes.
    void writeCarBody(Tesk::cConfigChunkWriter& writer, int32_t i) const;
    void readCarBody(Tesk::cConfigChunkReader& reader, int32_t i);
    bool saveCarBody(int32_t i);
    void onCarBodyLoaded(Tesk::cFile* file, Tesk::cSmartPtrBase* param);

    // The player's "CLOUD SYNC" setting, kept in the progress.
    bool isCloudSaveOn() const { return mCloudSaveOn; }
    void setCloudSaveOn(bool on) { mCloudSaveOn = on; }
    // Cloud save: the start-up fetch, its merge and the upload completion.
    void loadFromCloud();
    void onCloudLoadFinished(bool ok, cCloudSaveData* data, Tesk::cSmartPtrBase* param);
    void onCloudSaveFinished(bool ok, Tesk::cSmartPtrBase* param);
    void mergeBlob(const uint8_t* bytes, uint32_t size);
    // No coins and exactly one unlocked story track without a best distance.
    bool isFreshInstall() const;

    // Animal hunger (types and indices 0 .. 255).
    void feedAnimal(uint32_t type, uint32_t index);
    bool isAnimalHungry(uint32_t type, uint32_t index);
    void onHungerTick();
    // The tick at a given Unix second.
    void advanceHungerClock(int64_t now);
    int64_t getHungerClock() const { return mHungerClock; }
    void setHungerClock(int64_t clock) { mHungerClock = clock; }
    const std::vector<sHungerEntry>& getHungerEntries() const { return mHunger; }

    // Fields their users read and write directly.
    uint32_t mOwnedSkins = 0x401; // bit i: driver skin i owned (skins 0 and 10 at first)
    int32_t mHeadSkin = 0;
    int32_t mBodySkin = 0;
    int32_t mLegsSkin = 0;
    sStatistics mStats;
    int32_t mGiftsEarned = -1; // index of the last farm reward earned, -1 none
    int32_t mGiftsOpened = -1; // index of the last farm reward opened, -1 none
    int32_t mCloudLoadState = eCloudLoadState::NotStarted;
    // The race kind the player chose last (0 story, 1 challenge): the loading window picks its
    // picture from that kind's current track. Not saved.
    int32_t mRaceMode = 0;
    bool mAdsc = false;
    bool mUploadRunning = false;
    bool mCloudSaveOn = true; // the player's "CLOUD SYNC" setting

private:
    sUserCar* car(int32_t i);
    const sUserCar* car(int32_t i) const;
    const char* carText(int32_t i, std::string sUserCar::*text, const char* outside) const;
    void setCarText(int32_t i, std::string sUserCar::*text, const char* value);
    sTrackProgress* track(int32_t id);
    const sTrackProgress* track(int32_t id) const;
    void clearProgress();
    void makeFirstRunState();
    // Reads (merge false) or merges (merge true) the chunks of a blob.
    void walkBlob(const uint8_t* bytes, uint32_t size, bool merge);
    void readCars(Tesk::cConfigChunkReader& reader, uint32_t version, bool merge, bool fresh);
    // Requests every car's body entry; each read completes before the call returns.
    void loadCarBodies();
    void clearCarBody(int32_t i);
    void saveAll();
    void startUpload(const std::vector<uint8_t>& blob);
    void onHungerEvent(float dt) { onHungerTick(); }
    void addPendingBody(int32_t i);
    // 1 + the largest file number of the cars (0 for none).
    int32_t nextFileNumber() const;

    std::vector<sTrackProgress> mTracks;
    int32_t mCurrentTrack = 0;
    std::vector<sProTrackProgress> mProTracks;
    int32_t mCurrentProTrack = 0;
    std::vector<int32_t> mOwnedVehicles;
    std::vector<sUserCar> mCars;
    int32_t mCurrentCar = 0;
    std::vector<int32_t> mPendingBodies;
    std::vector<std::string> mRatedLinks;
    uint32_t mCoins = 0;
    uint32_t mCorn = 0;
    uint32_t mFeatures = 0;
    int64_t mHungerClock = 0; // Unix second of the last hunger update; 64 bits to outlive 2038
    std::vector<sHungerEntry> mHunger;
    fastdelegate::FastDelegate0<void> mSaveAll;
};
