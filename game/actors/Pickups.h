#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/root/cActorMesh.h"
#include "game/actors/cRaceWorldUser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A sensor mesh the car collects: it reports its contacts to the world (which credits and removes
// it), wobbles about its heading, and with a parent follows it over the track's ground profile.
// Reflective ("cActorPickable", no properties of its own).
class cActorPickable : public Tesk::cActorMesh, public cRaceWorldUser
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorPickable(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void setOrientation(const Tesk::float4& orientation) override;
    void update(float dt) override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void setParent(Tesk::cActor* parent) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void syncPhysicsTransform() override;
    virtual void setOrientationYPR(Tesk::float3 angles);

    float getGroundHeight() const { return mGroundHeight; }
    float getGroundOffset() const { return mGroundOffset; }
    float getBaseHeading() const { return mBaseHeading; }

protected:
    void snapToGround();
    void takeBaseHeading();

    float mElapsed = 0;
    float mWobble = 0;
    float mPhase = 0;
    float mBaseHeading = 0;
    Tesk::float3 mParentPosition;
    float mGroundOffset = 0;
    float mGroundHeight = 0;
};

// Coin, fuel, corn or chest by Type (0 bronze, 1 silver, 2 gold coin, 3 fuel, 4 corn, 5 chest).
// Reflective ("cActorIgnot": Type, Contains).
class cActorIgnot : public cActorPickable
{
public:
    enum eType : int32_t
    {
        Bronze = 0,
        Silver = 1,
        Gold = 2,
        Fuel = 3,
        Corn = 4,
        Chest = 5,
    };

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorIgnot(); }
    static void registerClass();

    void onAddedToWorld(Tesk::cGameWorld* world) override;

    int32_t getType() const { return mType; }
    void setType(int32_t type) { mType = type; }
    int32_t getContains() const { return mContains; }
    void setContains(int32_t contains) { mContains = contains; }
    int32_t getTrack() const { return mTrack; }
    int32_t getChestSlot() const { return mChestSlot; }

    // The model a coin cloud gives a pickup of the type (bronze for anything but 1 to 4).
    static const char* modelForType(int32_t type);

private:
    int32_t mType = 0;
    int32_t mContains = 0;
    int32_t mTrack = 0;
    int32_t mChestSlot = 0;
};

// Scatters the COIN pattern of its cloud file as pickups, following the ground of the track in a
// race. Reflective ("cActorPickupCloud": CloudFile).
class cActorPickupCloud : public Tesk::cActorMesh, public cRaceWorldUser
{
public:
    struct sCoinRecord
    {
        float x = 0, y = 0, z = 0;
        int32_t type = 0;
    };

    cActorPickupCloud();
    ~cActorPickupCloud() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorPickupCloud(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void reset() override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    void syncRenderTransform() override;

    std::string getCloudFile() const { return mCloudFile; }
    void setCloudFile(const char* name) { mCloudFile = name != nullptr ? name : ""; }

    // Reads the COIN records of the named file (none for a missing, empty or foreign file).
    void loadCloudFile(const std::string& name);
    // The coin records of a cloud text (the file's bytes; the name goes into messages).
    void parseCloud(const char* text, size_t size, const std::string& name);
    void spawnPickups();

    const std::vector<std::unique_ptr<sCoinRecord>>& getCoins() const { return mCoins; }
    const std::vector<Tesk::cWeakPtr<cActorIgnot>>& getSpawned() const { return mSpawned; }

private:
    void removeSpawned();

    std::vector<std::unique_ptr<sCoinRecord>> mCoins;
    std::vector<Tesk::cWeakPtr<cActorIgnot>> mSpawned;
    std::string mCloudFile = "none";
};

// Bobbing and spinning over its place, from a base height, with a random height offset: the
// motion of the nitro bottle and the gravity modifier.
struct sBobbing
{
    float baseHeight = 0;
    float heightOffset = 0;
    float elapsed = 0;
    float spin = 0; // degrees
    void start(float y);
    void update(Tesk::cActorMesh& actor, float dt);
};

// A bobbing, spinning sensor that meets cars only and reports their contacts to the world, which
// acts on them for LifeTime seconds: the nitro bottle and the gravity modifier.
class cActorBobbingSensor : public Tesk::cActorMesh
{
public:
    void setPosition(const Tesk::float3& position) override;
    void update(float dt) override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;

    float getLifeTime() const { return mLifeTime; }
    void setLifeTime(float v) { mLifeTime = v; }
    const sBobbing& getBobbing() const { return mBob; }

protected:
    explicit cActorBobbingSensor(float lifeTime) : mLifeTime(lifeTime) {}

private:
    float mLifeTime;
    sBobbing mBob;
};

namespace Tesk
{
// A nitro bottle: touching it starts the car's nitro for LifeTime seconds (a short blue burn at
// 1 s or less). Reflective ("cActorNitro": LifeTime).
class cActorNitro : public cActorBobbingSensor
{
public:
    cActorNitro() : cActorBobbingSensor(1.5f) {}
    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActorNitro(); }
    static void registerClass();
};
} // namespace Tesk

// The short-lived copy that rises from a collected pickup; made by the race world.
class cActorPickedIgnot : public Tesk::cActorMesh
{
public:
    void update(float dt) override;
    float getLife() const { return mLife; }

private:
    float mLife = 1.0f;
};
