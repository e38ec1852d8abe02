#pragma once

#include "engine/root/cActorMesh.h"
#include "game/actors/cActorMultiMesh.h"

#include <memory>
#include <string>

namespace Tesk
{
class cRenderNodePyro;
class cRenderResourcePyro;
class cRenderResourceMaterial;
} // namespace Tesk

// Several meshes and bodies read from a PREFAB file when the actor enters a world. Reflective
// ("cActorPrefab": PrefabFileName).
class cActorPrefab : public cActorMultiMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorPrefab(); }
    static void registerClass();

    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    // Appends one sub-mesh per NODE of the file (none for a missing, empty or foreign file).
    void loadPrefab(const std::string& fileName);
    // Adds the sub-meshes of a prefab text (the file's bytes; the name goes into messages).
    void parsePrefab(const char* text, size_t size, const std::string& name);

    std::string getPrefabFileName() const { return mFileName; }
    void setPrefabFileName(const char* v) { mFileName = v != nullptr ? v : ""; }

private:
    std::string mFileName;
};

// A mesh whose body a car's touch sets burning: pushed along its own +y with PropulsionForce for
// Life seconds under a nitro flame, once until reset. Reflective ("cActorRocketed":
// PropulsionForce, Life).
class cActorRocketed : public Tesk::cActorMesh
{
public:
    cActorRocketed();
    ~cActorRocketed() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorRocketed(); }
    static void registerClass();

    void postPhysicsUpdate(float dt) override;
    void update(float dt) override;
    void reset() override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    float getPropulsionForce() const { return mForce; }
    void setPropulsionForce(float v) { mForce = v; }
    float getLife() const { return mLife; }
    void setLife(float v) { mLife = v; }
    bool isIgnited() const { return mIgnited; }
    bool isBurntOut() const { return mBurntOut; }
    float getTimeLeft() const { return mTimeLeft; }
    Tesk::cRenderNodePyro* getFlame() const { return mFlame.get(); }

private:
    float mForce = 100;
    float mLife = 2;
    float mTimeLeft = 2;
    bool mIgnited = false;
    bool mBurntOut = false;
    std::unique_ptr<Tesk::cRenderResourcePyro> mEffect;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mFlameMaterial;
    std::unique_ptr<Tesk::cRenderNodePyro> mFlame;
};
