#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/cActorBaseAI.h"

#include <LinearMath/btMatrix3x3.h>

#include <memory>

namespace Tesk
{
class cRenderNodeModel;
}

// A grid walker that moves: it walks its path cell by cell (one axis at a time, 0.57 walk-speed
// units per second, a step lasting its squared length over the walk speed), turns smoothly
// towards each cell, plays frames of its walk animation on stage 0, turns its head towards a look
// target and shows an emote billboard above itself ("models/Resources/emotes.h3d", its material
// copied so "tileIndex" picks this walker's tile). Registered as "cActorMovableAI" (base
// "cActorBaseAI", not registered). Main thread only.
class cActorMovableAI : public cActorBaseAI
{
public:
    // Frames of the walk animation.
    static constexpr float kStandFrame = 30.0f;
    struct eAnimMode
    {
        enum Enum : int32_t
        {
            IdleLoop = 0,
            Stand = 1,
            Walk = 2,
        };
    };
    static constexpr const char* kEmoteModel = "models/Resources/emotes.h3d";

    explicit cActorMovableAI(int32_t aiMode);
    ~cActorMovableAI() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorMovableAI(0); }
    static void registerClass();

    void update(float dt) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    void placeAtCell(float x, float y) override;
    // State time; in state 2 the turn, in state 3 the walk.
    void advanceStateTime(float dt) override;
    void enterState(int32_t state) override;

    // One frame of walking along the path; false when the walk is over. With `wait` a blocked
    // next cell is waited for and the walker does not turn.
    virtual bool followPath(float dt, bool wait);
    // Advances the turn towards the target heading at `rate` (fraction per second); true when
    // complete.
    virtual bool turnStep(float rate, float dt, float limit);
    virtual void walkToRandomCell();
    // Inside the grid and stood on by another walker (in a farm world).
    virtual bool isCellBlocked(int32_t x, int32_t y);
    virtual void updateEmote(float dt);

    void stopWalking();
    // A cell around the home cell (or anywhere but the last row and column); not clamped.
    sPathCell pickRandomCell(float homeX, float homeY, float rangeX, float rangeY) const;
    void setTargetHeading(float heading);
    void moveStep(float dt);
    void animateWalk(int32_t mode, float dt);
    void resetWalkAnimation();
    // Shows the emote's tile for `seconds`; indices without a tile show tile 0.
    void showEmote(int32_t index, float seconds);
    void hideEmote();
    static int32_t emoteTile(int32_t index);

    float getHeading() const { return mHeading; }
    float getTurnFrom() const { return mTurnFrom; }
    float getTurnTo() const { return mTurnTo; }
    float getTurnProgress() const { return mTurnProgress; }
    float getStepBudget() const { return mStepBudget; }
    bool isStepping() const { return mStepping; }
    float getWalkAnimTime() const { return mWalkAnimTime; }
    float getWalkSpeed() const { return mWalkSpeed; }
    float getEmoteTimer() const { return mEmoteTimer; }
    int32_t getHeadNode() const { return mHeadNode; }
    const btMatrix3x3& getHeadRotation() const { return mHeadRotation; }
    void setHeadPivot(const Tesk::float3& pivot) { mHeadPivot = pivot; }
    const Tesk::float3& getLookTarget() const { return mLookTarget; }
    void setLookTarget(const Tesk::float3& target) { mLookTarget = target; }
    bool isLookAtActive() const { return mLookAtActive; }
    void setLookAtActive(bool active) { mLookAtActive = active; }
    void setHeadTurnRate(float rate) { mHeadTurnRate = rate; }
    void setHeadReturnRate(float rate) { mHeadReturnRate = rate; }
    void setEmoteHeight(float height) { mEmoteHeight = height; }
    Tesk::cRenderNodeModel* getEmoteNode() const { return mEmoteNode.get(); }
    const Tesk::cRenderResourceMaterial* getEmoteMaterial() const { return mEmoteMaterial.get(); }
    Tesk::cActor* getVehicle() const { return mVehicle.get(); }

protected:
    void updateHead(float dt);
    // Puts the emote over the seat of the car the walker sits in; false when it sits in none.
    bool placeEmoteOnVehicle();

    int32_t mHeadNode = -1;
    btMatrix3x3 mHeadRestRotation = btMatrix3x3::getIdentity();
    Tesk::float3 mHeadRestTranslation;
    btMatrix3x3 mHeadRotation = btMatrix3x3::getIdentity();
    Tesk::float3 mHeadPivot;
    Tesk::float3 mLookTarget;
    bool mLookAtActive = false;
    bool mStepping = false;
    float mWalkSpeed = 1.0f;
    float mStepBudget = 0.0f;
    float mWalkAnimRate = 90.0f;
    int32_t mStepDirX = 0;
    int32_t mStepDirZ = 0;
    float mTurnFrom = 0.0f;
    float mTurnTo = 0.0f;
    float mWalkAnimTime = 0.0f;
    float mHeadTurnRate = 0.7f;
    float mHeadReturnRate = 7.0f;
    float mWalkTurnRate = 0.5f;
    float mHeading = 0.0f;
    float mTurnProgress = 0.0f;
    std::unique_ptr<Tesk::cRenderNodeModel> mEmoteNode;
    float mEmoteTimer = 0.0f;
    Tesk::cWeakPtr<Tesk::cActor> mVehicle;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mEmoteMaterial;
    float mEmoteHeight = 1.1f;
};

// Binds the animation file to stage 0 of the actor's model (layer 0, whole model, not additive);
// nothing without a model.
void setActorAnimation(Tesk::cActorMesh* actor, const char* animationFile);
