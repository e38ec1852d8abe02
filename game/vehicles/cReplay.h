#pragma once

#include "engine/core/VectorMath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{
class BulletRigidBody;
class cFile;
class cSmartPtrBase;
} // namespace Tesk

// One recorded pose of a car: world position, rotation and seconds since the run began.
struct sReplayFrame
{
    Tesk::float3 position;
    Tesk::float4 rotation{0, 0, 0, 1};
    float time = 0;
};

// A run as a list of timed poses: recorded from the player car's chassis every 0.1 s of game time
// (at most the first three minutes), played back by interpolating between the bracketing frames,
// and stored as "replay_%d_%d.rpl" in the user storage.
//
// File: tagged chunks "RHDR" (version 4, vehicle id, frame count n), "RFRM" (per frame the floats
// position y, position z, angle about x, time) and a final "SIGN" holding 32 lower-case hex
// characters: the MD5 of every byte before the "SIGN" chunk, the salt (setting "replay_salt") and
// the replay id in decimal. A file stored for another id, changed, or unsigned plays nothing.
//
// Recording and the ghost's per-frame reads run on the main thread; playback steps run on the
// physics task, which the main thread joins before it reads the pose.
class cReplay
{
public:
    enum : int32_t
    {
        kIdle = 0,
        kPlaying = 1,
        kRecording = 3,
    };
    static constexpr int32_t kVersion = 4;
    static constexpr float kFrameInterval = 0.1f;
    static constexpr float kMaxRecordTime = 180.0f;
    // Bytes of the closing "SIGN" chunk: tag, size, 32 hex characters.
    static constexpr uint32_t kSignChunkSize = 40;

    cReplay() = default;

    void clearFrames() { mFrames.clear(); }
    // No frames, time and timer 0; the state stays.
    void reset();
    void startRecording();
    void startPlayback() { mState = kPlaying; }
    // Idle, time and timer 0; the frames stay (for save).
    void stop();
    // Advances time; records a frame of the body's world transform (recording, body given) or
    // moves the current pose along the frames (playing). Idle does nothing.
    void update(const Tesk::BulletRigidBody* body, float dt);

    // Writes the file under the name in the user storage; false (logged) when it could not.
    bool save(const char* fileName, int32_t replayId) const;
    // Reads the file of that name from the user storage. False when it is missing or was rejected
    // (wrong version, size or signature): the replay is then empty.
    bool load(const char* fileName, int32_t replayId);

    // The file's bytes for the replay id.
    std::vector<uint8_t> write(int32_t replayId) const;
    // Replaces the frames with those of the bytes, signed for the replay id. On rejection no frame
    // stays; nothing is allocated for a file whose sizes or signature do not hold.
    bool read(const uint8_t* data, uint32_t size, int32_t replayId);

    // The signature of a file body (its bytes before "SIGN") for the replay id.
    static std::string signature(const uint8_t* data, uint32_t size, int32_t replayId);

    int32_t getState() const { return mState; }
    int32_t getFrameCount() const { return int32_t(mFrames.size()); }
    const std::vector<sReplayFrame>& getFrames() const { return mFrames; }
    void addFrame(const sReplayFrame& frame) { mFrames.push_back(frame); }
    const Tesk::float3& getPosition() const { return mPosition; }
    const Tesk::float4& getRotation() const { return mRotation; }
    float getTime() const { return mTime; }
    void setTime(float time) { mTime = time; }

    // The catalog id of the recorded car.
    int32_t mVehicleId = 0;

private:
    void recordStep(const Tesk::BulletRigidBody* body, float dt);
    void playbackStep();
    void onFileLoaded(Tesk::cFile* file, Tesk::cSmartPtrBase* param);

    int32_t mState = kIdle;
    std::vector<sReplayFrame> mFrames;
    Tesk::float3 mPosition;
    Tesk::float4 mRotation{0, 0, 0, 1};
    float mTime = 0;
    float mTimer = 0;
    bool mLoaded = false; // the last onFileLoaded kept its frames
};
