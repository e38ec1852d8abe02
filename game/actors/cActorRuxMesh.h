#pragma once

#include "engine/root/cActorMesh.h"
#include "game/actors/cRaceWorldUser.h"

#include <cstdint>

// The game's mesh actor for level objects: not built below its detail level, sounds its
// material's impact sound when a car hits it fast, and sleeps once the camera has left it 50
// units behind. Reflective ("cActorRuxMesh": Detail).
class cActorRuxMesh : public Tesk::cActorMesh, public cRaceWorldUser
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorRuxMesh(); }
    static void registerClass();

    void update(float dt) override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;

    int32_t getDetail() const { return mDetail; }
    void setDetail(int32_t detail) { mDetail = detail; }

    // Plays the material's impact (or break) sound once its world's cool-down allows, and starts
    // the cool-down; false when nothing played.
    bool playMaterialSound(bool breakSound, float volume);

private:
    int32_t mDetail = 0;
};
