#pragma once

#include "engine/root/cActor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tesk
{
class BulletSoftBody;
class cRenderNodeModel;
} // namespace Tesk

// A rope hanging Length units straight down from the actor's position, its top node fixed there,
// simulated by the physics world and drawn as one small ball per rope node. Reflective
// ("cActorRope": Length, Resolution = the rope's segment count).
class cActorRope : public Tesk::cActor
{
public:
    cActorRope();
    ~cActorRope() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorRope(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void postPhysicsUpdate(float dt) override {}
    void update(float dt) override;
    void reset() override;
    bool ownsRenderNode(Tesk::cRenderNode* node) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    float getLength() const { return mLength; }
    void setLength(float v) { mLength = v; }
    int32_t getResolution() const { return mResolution; }
    void setResolution(int32_t v) { mResolution = v; }

    Tesk::BulletSoftBody* getRope() const { return mRope.get(); }
    size_t getBallCount() const { return mBalls.size(); }
    Tesk::cRenderNodeModel* getBall(size_t i) const { return mBalls[i].get(); }

private:
    // The fixed top node goes to the actor's position without a velocity kick.
    void pinTop();

    float mLength = 4;
    int32_t mResolution = 8;
    std::unique_ptr<Tesk::BulletSoftBody> mRope;
    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> mBalls;
};
