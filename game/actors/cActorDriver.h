#pragma once

#include "game/actors/cActorMovableAI.h"

// The human character: the farm avatar (mode FarmAvatar, "models/driver/player.h3d"), the driver
// seated in a car (SeatedDriver or Plain, driven by the car) and the base of the paratrooper.
// States: 1 idle, 2 look around, 3 walk, 4 nothing, 5 stand at the spot, 6 face the spot, 7 walk
// the prepared path. Walks at 1.57 and turns at 2.0 per second. Now and then it looks at an animal
// near it and shows emote 2. Registered as "cActorDriver" (base "cActorMovableAI"). Main thread.
class cActorDriver : public cActorMovableAI
{
public:
    struct eDriverState
    {
        enum Enum : int32_t
        {
            Idle = 1,
            LookAround = 2,
            Walk = 3,
            Nothing = 4,
            StandAtSpot = 5,
            FaceSpot = 6,
            WalkPath = 7,
        };
    };

    explicit cActorDriver(int32_t aiMode);

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorDriver(0); }
    // After cActorMovableAI::registerClass.
    static void registerClass();

    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void enterState(int32_t state) override;
    void advanceStateTime(float dt) override;
    // Also empties the path and shows the standing frame.
    void clearActions() override;
    void walkToRandomCell() override;
    void updateEmote(float dt) override;

    // The farm's orders: stand at the stored spot; walk four cells towards +cell x; walk to the
    // cell, then face the spot and stay.
    void placeAtSpot();
    void walkForward();
    void walkToSpot(int32_t x, int32_t y, const Tesk::float3& spot);
    // The car the driver sits in (weakly held); its emote rides over the car's seat.
    void setVehicle(Tesk::cActor* car) { mVehicle = car; }

    void lookAround();
    Tesk::float3 pickLookTarget() const;
    void jumpToSpot();
    void faceSpot();
    // The farm camera's position; the origin outside a farm world.
    Tesk::float3 getCameraPosition() const;

    float getAnimalCheckTimer() const { return mAnimalCheckTimer; }

protected:
    // A point near the driver: x and z within [-0.5, 0.51], y within [-0.1, 0.1].
    Tesk::float3 pointNearby() const;

    float mAnimalCheckTimer = 6.0f;
};

// The driver floating down under a parachute after a crash: sinks 2.5 units a second, wears the
// player's chosen skins. Not registered.
class cActorParatrooper : public cActorDriver
{
public:
    static constexpr const char* kParachuteModel = "models/driver/parashute.h3d";

    cActorParatrooper();
    ~cActorParatrooper() override;

    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    void update(float dt) override;

    Tesk::cRenderNodeModel* getParachute() const { return mParachute.get(); }

private:
    std::unique_ptr<Tesk::cRenderNodeModel> mParachute;
};

// Dresses the model's part in the driver skin: part 0 the meshes named "head", part 1 "body",
// "r_arm", "l_arm", part 2 "r_leg", "l_leg". The skin is clamped to 0 .. the largest catalogued
// skin id, and the meshes' own materials get "models/driver/driver%02d.png" (skin + 1) as their
// "albedoMap".
void applyDriverSkin(Tesk::cActorMesh* actor, int32_t skin, int32_t part);
