#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/root/cActorMesh.h"
#include "game/actors/cActorRuxMesh.h"

#include <memory>
#include <string>

class cDebrisSpawner;

namespace Tesk
{
class cRenderResourceMaterial;
}

// Shatters into three tumbling debris pieces on a contact whose applied impulse exceeds 10.
// Reflective ("cActorBreakable": DebrisType1-3, each a model and physics name without extension).
class cActorBreakable : public cActorRuxMesh
{
public:
    cActorBreakable();
    ~cActorBreakable() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorBreakable(); }
    static void registerClass();

    void update(float dt) override;
    void reset() override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    // Vanishes below the track, throws the pieces and sounds the material's break.
    void breakApart();

    std::string getDebrisType1() const { return mDebrisTypes[0]; }
    void setDebrisType1(const char* v) { mDebrisTypes[0] = v != nullptr ? v : ""; }
    std::string getDebrisType2() const { return mDebrisTypes[1]; }
    void setDebrisType2(const char* v) { mDebrisTypes[1] = v != nullptr ? v : ""; }
    std::string getDebrisType3() const { return mDebrisTypes[2]; }
    void setDebrisType3(const char* v) { mDebrisTypes[2] = v != nullptr ? v : ""; }
    bool isBroken() const { return mBroken; }
    int32_t getTemplateCount() const { return mTemplateCount; }
    cDebrisSpawner* getDebris() const { return mDebris.get(); }

private:
    std::string mDebrisTypes[3];
    std::unique_ptr<cDebrisSpawner> mDebris;
    int32_t mTemplateCount = 0;
    bool mBroken = false;
};

// A tile-animated flash that plays once per play and hides itself again; made by the exploding
// object and by the race world for its mines. Not registered.
class cActorExplosion : public Tesk::cActorMesh
{
public:
    cActorExplosion();
    ~cActorExplosion() override;

    void update(float dt) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    // Shows the explosion and restarts its animation (24 tiles a second over the "Tile" grid).
    void play();
    // Hides it.
    void stop();

    float getElapsed() const { return mElapsed; }
    float getDuration() const { return mDuration; }
    Tesk::cRenderResourceMaterial* getMaterial() const { return mMaterial.get(); }

private:
    std::unique_ptr<Tesk::cRenderResourceMaterial> mMaterial;
    float mElapsed = 0;
    float mDuration = 0;
};

// Blows up with its own explosion on a contact whose applied impulse exceeds 30. Reflective
// ("cActorExplodingObject").
class cActorExplodingObject : public cActorRuxMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorExplodingObject(); }
    static void registerClass();

    void update(float dt) override;
    void reset() override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    bool hasExploded() const { return mExploded; }
    cActorExplosion* getExplosion() const { return mExplosion.get(); }

private:
    bool mExploded = false;
    Tesk::cSmartPtr<cActorExplosion> mExplosion;
};

// A plain mesh; the car's own contact handling wrecks a car that touches it. Reflective
// ("cActorLava").
class cActorLava : public Tesk::cActorMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorLava(); }
    static void registerClass();
};

namespace Tesk
{
// Meets cars only and reports their touch to the world, which wrecks the car during a race.
// Reflective ("cActorMine").
class cActorMine : public cActorRuxMesh
{
public:
    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActorMine(); }
    static void registerClass();

    void update(float dt) override;
    void onContact(const btManifoldPoint& contact, cActor* other) override;
    void onAddedToWorld(cGameWorld* world) override;
};
} // namespace Tesk

// The rotation a level object's explosion is shown with: -1.57 rad about +y.
Tesk::float4 explosionOrientation();
