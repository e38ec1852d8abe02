/*
 * Gives level actor tests a small race world and a fixture around it. SetUp starts the engine on a
 * one-car catalogue, builds box models, registers the actor classes and makes the world; a test
 * then adds ground, actors and perhaps a car, and calls run. While the world steps, it records
 * contacts, lifts and collected pickups in public members for the test to check.
 */
#pragma once

#include "engine/core/cConfig.h"
#include "engine/core/cObject.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/IRaceWorld.h"
#include "game/actors/cRaceWorldUser.h"
#include "game/actors/LevelActors.h"
#include "game/actors/Pickups.h"
#include "game/actors/ReactiveBridges.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/vehicles/tests/BoxCarTest.h"
#include "testing/BoxModel.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace actors_test
{

// Property names with their values in text form.
using tProperties = std::vector<std::pair<const char*, std::string>>;

// An actor of the class made by name, placed, configured from text and added to the world; null
// (and a failure) for a class that is not registered.
template <class T = Tesk::cActor>
T* spawnActor(Tesk::cGameWorld& world, const char* className, Tesk::float3 at, const tProperties& props)
{
    Tesk::cSmartPtr<Tesk::cActor> actor(static_cast<Tesk::cActor*>(Tesk::createObject(className)));
    EXPECT_NE(actor.get(), nullptr) << className;
    // EXPECT_NE only reports, so this return is what keeps a null actor from being used.
    if (!actor)
        return nullptr;
    // Position and properties come before addActor because actors build from them on entering the
    // world; cActorRope, for one, reads its length there.
    actor->setPosition(at);
    for (const auto& [name, value] : props)
    {
        Tesk::cProperty* p = actor->findProperty(name);
        EXPECT_NE(p, nullptr) << className << "." << name;
        if (p != nullptr)
            p->fromString(actor.get(), value.c_str());
    }
    world.addActor(actor.get());
    // The result owns nothing and is good only while the world keeps the actor. It is null, with
    // no failure reported, when the actor is not a T.
    return dynamic_cast<T*>(actor.get());
}

// A stand-in for the race world: the contact and wheel-contact dispatch at the start of each
// update, a viewer position, material cool-downs, chest slots and lift requests; pickups touched by
// the car are collected (removed) once, like the race world does.
class cTestRaceWorld : public Tesk::cGameWorld, public IRaceWorld
{
public:
    explicit cTestRaceWorld(bool softBodies = false) : Tesk::cGameWorld(false, softBodies, true)
    {
        getPhysicsWorld()->getMaterial(1).impactSound = "sounds/materials/wood.wav";
        getPhysicsWorld()->getMaterial(1).breakSound = "sounds/materials/woodbrake.wav";
        getPhysicsWorld()->getMaterial(4).impactSound = "sounds/materials/stone.wav";
    }

    cLevel* getLevel() const override { return mLevel; }
    Tesk::float3 getViewerPosition() const override { return mViewer; }
    // Clamping keeps any number inside the six counters: material 9 shares counter 5.
    float& impactCooldown(int material) override { return mCooldowns[std::clamp(material, 0, 5)]; }
    // The first caller gets slot 0, and mChestCount ends as the number of slots given out.
    int32_t takeChestSlot() override { return mChestCount++; }
    void applyLiftImpulse(float x, float y, float z, float force, float zMin, float zMax) override
    {
        mLifts.push_back({x, y, z, force, zMin, zMax});
    }
    // Without this, raceWorldIn would give null and the actors would skip their race behaviour.
    void onActorAdding(Tesk::cActor& actor) override { handRaceWorld(actor, this); }

    void update(float dt) override
    {
        dispatchContacts();
        if (mCar != nullptr)
            mCar->dispatchWheelContacts();
        Tesk::cGameWorld::update(dt);
        // A counter may end slightly below zero, which playMaterialSound takes as expired. A
        // cool-down of 0.5 lasts about 30 steps of 1/60.
        for (float& c : mCooldowns)
            if (c > 0)
                c -= dt;
    }

    void onActorContact(Tesk::cActor* actor, Tesk::cActor* other) override
    {
        // Recorded before any filtering, so a test also sees contacts that trigger nothing.
        mActorContacts.emplace_back(actor, other);
        // Only the test's car sets anything off. The state test skips an actor that an earlier
        // contact has already removed, so a pickup counts once.
        if (other != mCar || mCar == nullptr || actor->getState() != Tesk::cActor::eState::InWorld)
            return;
        if (auto* bridge = dynamic_cast<cActorFallingBridge*>(actor))
            bridge->startFalling();
        else if (auto* ignot = dynamic_cast<cActorIgnot*>(actor))
        {
            // The type is read before removeActor, which may release the actor.
            mCollected.push_back(ignot->getType());
            removeActor(actor);
        }
    }

    cLevel* mLevel = nullptr;
    Tesk::float3 mViewer;
    float mCooldowns[6] = {};
    int32_t mChestCount = 0;
    std::vector<std::vector<float>> mLifts;
    cActorVehicle* mCar = nullptr;
    // Plain pointers that may outlive their actors: compare them, but do not follow them after a
    // removal.
    std::vector<std::pair<Tesk::cActor*, Tesk::cActor*>> mActorContacts;
    std::vector<int32_t> mCollected;
};

// Walkable ground, the buggy's physics, and box models for everything a test names.
class ActorTest : public vehicle_test::BoxCarTest<cTestRaceWorld>
{
protected:
    void SetUp() override
    {
        // Ends SetUp if the engine does not start. The size leaves out the closing zero of the
        // catalogue text.
        ASSERT_NO_FATAL_FAILURE(startEngine(kCatalog, sizeof kCatalog - 1));
        for (const char* name : {"body.h3d", "wheel.h3d", "ground.h3d", "box.h3d"})
            buildModel(name);
        registerLevelActorClasses();
        // mSoftBodies is read only here, so a derived fixture must set it before this SetUp runs.
        mWorld = std::make_unique<cTestRaceWorld>(mSoftBodies);
    }

    // A ground slab whose top is at y = 0 over z in [zFrom, zTo].
    void addGround(float zFrom = -200, float zTo = 200)
    {
        // The counter gives each slab its own file, so a second slab does not overwrite the first
        // one's description.
        const std::string name = "ground_" + std::to_string(mGroundCount++) + ".xml";
        writeData(name, "<Body friction=\"0.9\" walkable=\"1\"><Shape type=\"box\" a=\"40\" b=\"2\" c=\"" +
                            std::to_string(zTo - zFrom) + "\" mass=\"0\"/></Body>");
        // The box is 2 high, so a centre at y = -1 puts its top at 0. From z 0 to 100 it is 100
        // long and centred at 50.
        addMesh("cActorMesh", "ground.h3d", name, Tesk::float3{0, -1, 0.5f * (zFrom + zTo)});
    }

    template <class T = Tesk::cActor> T* addActor(const char* className, Tesk::float3 at, const tProperties& props)
    {
        return spawnActor<T>(*mWorld, className, at, props);
    }
    template <class T = Tesk::cActorMesh>
    T* addMesh(const char* className, const char* model, const std::string& physics, Tesk::float3 at,
               const tProperties& more = {})
    {
        tProperties props{{"RenderModelFilename", model}, {"PhysicsFilename", physics}};
        // Extra properties follow the two file names and are applied in order, so a repeated name
        // in them wins.
        props.insert(props.end(), more.begin(), more.end());
        return addActor<T>(className, at, props);
    }

    cActorVehicle& addCar(Tesk::float3 at)
    {
        mWorld->mCar = &placeCar(at);
        return *mCar;
    }

    void run(float seconds, float dt = 1.0f / 60)
    {
        for (float t = 0; t < seconds; t += dt)
        {
            mWorld->update(dt);
            // The viewer follows the car after each step, so during an update actors see where the
            // car was at the end of the previous one.
            if (mCar)
                mWorld->mViewer = mCar->getChassisPosition();
        }
    }

    static constexpr char kCatalog[] = R"(<VEHICLES>
  <VEHICLE id="7" name="Buggy"><CHASSIS><MESH name="body.h3d"/></CHASSIS>
    <WHEELMESH name="wheel.h3d"/><PHYSICS name="car.xml"/><WHEELPHYSICS name="wheel.xml" radius="0.35" width="0.3"/>
    <TUNING><ENGINE levels="1"/></TUNING></VEHICLE>
</VEHICLES>)";

    bool mSoftBodies = false;
    int mGroundCount = 0;
};

} // namespace actors_test
