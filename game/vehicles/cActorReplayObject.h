#pragma once

#include "engine/root/cActorMesh.h"
#include "game/vehicles/cReplay.h"

#include <cstdint>
#include <memory>

// The ghost car: a mesh actor that drives a stored run again. Its replay advances by playback
// speed x the step after every physics step (the physics task); each frame on the main thread the
// model is put half a unit beside the replay's pose, off the player's line.
class cActorReplayObject : public Tesk::cActorMesh
{
public:
    static constexpr float kSideOffset = 0.5f;
    static constexpr int32_t kHiddenFlags = 15;

    cActorReplayObject() = default;
    ~cActorReplayObject() override = default;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorReplayObject(); }
    // Registers "cActorReplayObject" (base "cActorMesh") once; later calls do nothing.
    static void registerClass();

    void postPhysicsUpdate(float step) override;
    void update(float dt) override;

    // Empties (or makes) the replay and loads the file into it; false when the file is missing or
    // was rejected, and the ghost then has no frames.
    bool loadReplay(const char* fileName, int32_t replayId);
    void startPlayback();
    // Replay idle at time 0, playback speed 1.
    void resetPlayback();
    void setHidden(bool hidden);
    // Alpha of the "diffuseColor" of the model's first mesh material (a missing uniform stays
    // missing).
    void setOpacity(float alpha);
    // The replay's current position while it plays, else the origin.
    Tesk::float3 getPose() const;
    int32_t getFrameCount() const { return mReplay ? mReplay->getFrameCount() : 0; }
    cReplay* getReplay() const { return mReplay.get(); }

    // Factor on the replay's time step; the race modes slow a ghost that runs far ahead.
    float mPlaybackSpeed = 1.0f;

private:
    std::unique_ptr<cReplay> mReplay;
};
