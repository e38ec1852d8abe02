#pragma once

#include "game/actors/cActorRuxMesh.h"

#include <memory>
#include <string>

namespace Tesk
{
class cRenderResourceAnimation;
}

// A creature of the scenery that idles, turns and walks at random inside a rectangle centred on
// where the level put it (RectHeight across x, RectWidth along z). The actor's own position stays
// the centre; the creature moves only in its own transform. Reflective ("cActorLivingObject":
// RectWidth, RectHeight, AnimationName).
class cActorLivingObject : public cActorRuxMesh
{
public:
    enum eState : int32_t
    {
        Idle = 0,
        Turn = 1,
        Walk = 2,
    };

    cActorLivingObject();
    ~cActorLivingObject() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorLivingObject(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void setOrientation(const Tesk::float4& orientation) override;
    void setScale(float scale) override;
    void update(float dt) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    float getRectWidth() const { return mRectWidth; }
    void setRectWidth(float v) { mRectWidth = v; }
    float getRectHeight() const { return mRectHeight; }
    void setRectHeight(float v) { mRectHeight = v; }
    std::string getAnimationName() const { return mAnimationName; }
    void setAnimationName(const char* name) { mAnimationName = name != nullptr ? name : ""; }

    int32_t getState() const { return mState; }
    float getStateTimer() const { return mStateTimer; }
    float getAnimTime() const { return mAnimTime; }
    // The creature's world transform (rotation columns carry the scale).
    const Tesk::float4x4& getCreatureTransform() const { return mTransform; }
    void setCreatureTransform(const Tesk::float4x4& m) { mTransform = m; }

private:
    void chooseNextState();
    void takeModelTransform();

    float mRectWidth = 2.0f;
    float mRectHeight = 2.0f;
    std::string mAnimationName;
    int32_t mState = Idle;
    float mStateTimer = 0;
    Tesk::float4 mTurnTarget{0, 0, 0, 1};
    Tesk::float4 mTurnStart{0, 0, 0, 1};
    Tesk::float4 mRotation{0, 0, 0, 1};
    Tesk::float4x4 mTransform;
    float mTurnProgress = 0;
    float mAnimTime = 0;
    std::unique_ptr<Tesk::cRenderResourceAnimation> mAnimation;
};

// A model that plays one animation range in a loop. Reflective ("cActorAnimated": AnimStart,
// AnimEnd, AnimSpeed in frames a second, AnimationName).
class cActorAnimated : public cActorRuxMesh
{
public:
    cActorAnimated();
    ~cActorAnimated() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorAnimated(); }
    static void registerClass();

    void update(float dt) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;

    float getAnimStart() const { return mAnimStart; }
    // Also restarts the loop from that frame.
    void setAnimStart(float v)
    {
        mAnimStart = v;
        mFrame = v;
    }
    float getAnimEnd() const { return mAnimEnd; }
    void setAnimEnd(float v) { mAnimEnd = v; }
    float getAnimSpeed() const { return mAnimSpeed; }
    void setAnimSpeed(float v) { mAnimSpeed = v; }
    std::string getAnimationName() const { return mAnimationName; }
    void setAnimationName(const char* name) { mAnimationName = name != nullptr ? name : ""; }
    float getFrame() const { return mFrame; }

private:
    float mAnimStart = 0;
    float mAnimEnd = 30;
    float mAnimSpeed = 48;
    std::string mAnimationName;
    float mFrame = 0;
    std::unique_ptr<Tesk::cRenderResourceAnimation> mAnimation;
};

// Binds the named animation (a name inside the data folder; empty binds none) to stage 0 of the
// model node; the resource is kept in `keep`.
void bindAnimation(Tesk::cRenderNodeModel* node, const std::string& name,
                   std::unique_ptr<Tesk::cRenderResourceAnimation>& keep);
