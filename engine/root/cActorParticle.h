#pragma once

#include "engine/root/cActor.h"

#include <memory>
#include <string>

namespace Tesk
{

class cRenderNodeModel;
class cRenderNodePyro;
class cRenderWorld;

// An actor showing a particle effect at its position (orientation and scale are not used). It
// may leave its world once the effect has run out. Reflective ("cActorParticle": EffectFilename,
// MaterialFilename, EmitterDirection, AirVector, Emitting, RemoveOnFinish).
class cActorParticle : public cActor
{
public:
    cActorParticle();
    ~cActorParticle() override;

    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActorParticle(); }
    static void registerClass();

    void setPosition(const float3& position) override;
    void update(float dt) override;
    // The editor marker, outside editor worlds null.
    cRenderNode* getRenderNode() override;
    bool ownsRenderNode(cRenderNode* node) override;
    void onAddedToWorld(cGameWorld* world) override;
    void onRemovedFromWorld() override;

    std::string getEffectFilename() const { return mEffectFilename; }
    void setEffectFilename(const char* name);
    std::string getMaterialFilename() const { return mMaterialFilename; }
    void setMaterialFilename(const char* name);
    // With a node the value goes to the node only; the stored one stays.
    float3 getEmitterDirection() const { return mEmitterDirection; }
    void setEmitterDirection(float3 direction);
    float3 getAirVector() const { return mAirVector; }
    void setAirVector(float3 air);
    bool getEmitting() const { return mEmitting; }
    void setEmitting(bool emitting);
    bool getRemoveOnFinish() const { return mRemoveOnFinish; }
    void setRemoveOnFinish(bool remove) { mRemoveOnFinish = remove; }

    cRenderNodePyro* getEffectNode() const { return mEffectNode.get(); }

    // The finishing rule of update, given the advanced effect's state: an effect has finished once
    // it is neither active nor has live particles, but only after it was active at least once
    // (started records that).
    static bool effectFinished(bool active, bool hasParticles, bool& started);

private:
    void createNode(cRenderWorld* world);
    void rebuildNodes();
    void placeNodes();

    std::unique_ptr<cRenderNodePyro> mEffectNode;
    std::unique_ptr<cRenderNodeModel> mMarkerNode;
    std::string mEffectFilename;
    std::string mMaterialFilename = "particle.material";
    bool mRemoveOnFinish = false;
    bool mStarted = false;
    float mEmitterFactor = 1.0f;
    float3 mEmitterDirection{0, 1, 0};
    float3 mAirVector{1, 0, 0};
    bool mAirVectorSet = false;
    bool mAdvance = true;
    bool mEmitting = true;
};

} // namespace Tesk
