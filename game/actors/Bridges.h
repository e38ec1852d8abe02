#pragma once

#include "game/actors/cActorMultiMesh.h"
#include "game/actors/cActorRuxMesh.h"

#include <memory>
#include <string>
#include <vector>

class btHingeConstraint;

// A row of plank segments along the actor's +z, hinged to each other and to the world at both
// ends, so it sags and swings under the car. Reflective ("cActorChainBridge":
// SegmentRenderFileName, SegmentPhysicsFileName, BridgeLen, SegmentLen).
class cActorChainBridge : public cActorMultiMesh
{
public:
    cActorChainBridge();
    ~cActorChainBridge() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorChainBridge(); }
    static void registerClass();

    void onRemovedFromWorld() override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void updatePhysicsBodies() override;

    std::string getSegmentRenderFileName() const { return mSegmentRender; }
    void setSegmentRenderFileName(const char* v) { mSegmentRender = v != nullptr ? v : ""; }
    std::string getSegmentPhysicsFileName() const { return mSegmentPhysics; }
    void setSegmentPhysicsFileName(const char* v) { mSegmentPhysics = v != nullptr ? v : ""; }
    float getBridgeLen() const { return mBridgeLen; }
    void setBridgeLen(float v) { mBridgeLen = v; }
    float getSegmentLen() const { return mSegmentLen; }
    void setSegmentLen(float v) { mSegmentLen = v; }

    // BridgeLen / SegmentLen truncated; 0 (with a log line) for a segment length that is not a
    // positive number or a count beyond reason.
    int segmentCount() const;
    size_t getHingeCount() const { return mHinges.size(); }

private:
    void removeHinges();

    std::string mSegmentRender = "models/platforms/bridge.h3d";
    std::string mSegmentPhysics = "models/platforms/bridge.xml";
    float mBridgeLen = 20;
    float mSegmentLen = 2;
    std::vector<std::unique_ptr<btHingeConstraint>> mHinges;
};

// A mesh whose body is hinged to the world at ConnectionPoint about ConnectionAxis (body frame),
// within [LimitMin, LimitMax] radians: a swinging gate, a see-saw. Reflective
// ("cActorConstrained": ConnectionPoint, ConnectionAxis, LimitMin, LimitMax).
class cActorConstrained : public cActorRuxMesh
{
public:
    cActorConstrained();
    ~cActorConstrained() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorConstrained(); }
    static void registerClass();

    void reset() override;
    void onWheelContact(float value) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    Tesk::float3 getConnectionPoint() const { return mPoint; }
    void setConnectionPoint(const Tesk::float3& v) { mPoint = v; }
    Tesk::float3 getConnectionAxis() const { return mAxis; }
    void setConnectionAxis(const Tesk::float3& v) { mAxis = v; }
    float getLimitMin() const { return mLimitMin; }
    void setLimitMin(float v) { mLimitMin = v; }
    float getLimitMax() const { return mLimitMax; }
    void setLimitMax(float v) { mLimitMax = v; }
    btHingeConstraint* getHinge() const { return mHinge.get(); }

private:
    Tesk::float3 mPoint{0, 0, 0};
    Tesk::float3 mAxis{1, 0, 0};
    float mLimitMin = -3.14f;
    float mLimitMax = 3.14f;
    std::unique_ptr<btHingeConstraint> mHinge;
};
