#pragma once

#include "engine/core/VectorMath.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorMesh.h"
#include "game/actors/cActorMovableAI.h"

#include <cstdint>
#include <memory>
#include <string>

// A farm animal: a walker that wanders near its home cell, turns, pecks or grazes, calls out now
// and then, shows the hunger emote while hungry and, a few seconds after it is fed, has the farm
// throw out a reward item. Nine types, 0 to 8: pug, pig, chicken, cow, yeti, penguin, goat, pony,
// turkey. The cow stands on the 3 x 3 cells around its cell. Made with its thinking off; the farm
// switches it on. Registered as "cActorAnimal" (base "cActorMovableAI"). Main thread only.
class cActorAnimal : public cActorMovableAI
{
public:
    static constexpr int32_t kTypeCount = 9;
    static constexpr int32_t kPug = 0;
    static constexpr int32_t kChicken = 2;
    static constexpr int32_t kCow = 3;
    static constexpr int32_t kYeti = 4;
    static constexpr int32_t kPenguin = 5;
    static constexpr int32_t kTurkey = 8;
    // States besides idle (1).
    static constexpr int32_t kTurn = 2;
    static constexpr int32_t kWalk = 3;
    // Emotes of the walkers' atlas.
    static constexpr int32_t kFedEmote = 2;
    static constexpr int32_t kHungryEmote = 5;
    // The reward type of a lucky feeding (2 in 100).
    static constexpr int32_t kRareReward = 5;

    cActorAnimal(int32_t type, int32_t index);

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorAnimal(0, 0); }
    static void registerClass();

    // The walker's update, then the calls and the reward countdown.
    void update(float dt) override;
    // Radius and emote height from the model's bounds.
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void enterState(int32_t state) override;
    void advanceStateTime(float dt) override;
    // The cow takes and leaves the 3 x 3 cells around its cell.
    void setCell(float x, float y) override;
    // For the cow, also any cell around (x, y) that another walker stands on.
    bool isCellBlocked(int32_t x, int32_t y) override;

    // Turns at once to the heading (radians about +y).
    void setHeading(float heading);
    // One of the two calls at random, at volume 0.85; re-arms the call timer.
    void playSound();
    // Shows or hides the hunger emote.
    void setHungry(bool hungry);
    // Hunger gone, the fed emote for 2.5 s and the reward 2 to 5 s from now (restarted by a second
    // feeding, so one reward follows).
    void feed();

    // The reward type a fed animal of the type throws (before the rare one).
    static int32_t rewardTypeOf(int32_t type);
    // Walk animation frames per second by type.
    static float walkAnimRateOf(int32_t type);

    int32_t getType() const { return mType; }
    int32_t getIndex() const { return mIndex; }
    bool isHungry() const { return mHungry; }
    float getRewardTimer() const { return mRewardTimer; }
    float getIdleSoundTimer() const { return mIdleSoundTimer; }
    void setIdleSoundTimer(float seconds) { mIdleSoundTimer = seconds; }
    float getRadius() const { return mRadius; }
    const std::string& getSound(int32_t which) const { return which == 0 ? mSound1 : mSound2; }

private:
    void turnAtRandom();
    // Plays the call at the volume when it exists; whether it did.
    bool call(const std::string& sound, float volume);
    void markBlock(float x, float y, int32_t value);

    int32_t mType;
    int32_t mIndex;
    float mIdleSoundTimer = 0.0f;
    std::string mSound1, mSound2;
    bool mHungry = false;
    float mRewardTimer = 0.0f;
    float mRadius = 3.0f;
};

// A reward item thrown out by a fed animal: a tile of the emote atlas (chosen by its type) that
// flies, falls and rests on the floor at y = 0.5, its speed dying away by a factor of 0.2 a
// second. The farm sets its model ("models/Resources/emotes.h3d"), type, velocity and position,
// adds it to its world and removes it when it is collected. Not registered. Main thread only.
class cActorAnimalReward : public Tesk::cActorMesh
{
public:
    static constexpr float kFloor = 0.5f;

    cActorAnimalReward();

    void update(float dt) override;
    // Copies the atlas material for this item and shows its tile.
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    // The atlas tile of a reward type.
    static int32_t tileOf(int32_t type);

    int32_t getType() const { return mType; }
    void setType(int32_t type) { mType = type; }
    const Tesk::float3& getVelocity() const { return mVelocity; }
    void setVelocity(const Tesk::float3& velocity) { mVelocity = velocity; }
    const Tesk::cRenderResourceMaterial* getMaterial() const { return mMaterial.get(); }

private:
    int32_t mType = 2;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mMaterial;
    Tesk::float3 mVelocity;
};
