#include "game/vehicles/cReplay.h"

#include "engine/core/FastDelegate.h"
#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cEvent.h"
#include "engine/core/cFile.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cMD5.h"
#include "engine/core/cSettings.h"
#include "engine/physics/BulletRigidBody.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Tesk;

namespace
{

constexpr uint32_t kHeaderTag = makeChunkTag("RHDR");
constexpr uint32_t kFramesTag = makeChunkTag("RFRM");
constexpr uint32_t kSignTag = makeChunkTag("SIGN");
constexpr uint32_t kFrameBytes = 16;
constexpr uint32_t kSignatureLength = 32;

uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The salt ships inside the program's data, so anyone can sign a replay: the signature only tells
// a damaged or foreign file from one this game wrote for the same track, it proves nothing more.
std::string replaySalt()
{
    const cSettings* settings = cSingleton<cSettings>::mSingleton;
    return settings ? settings->getString("replay_salt") : std::string();
}

// The rotation's angle about x (the only axis a car on a track in the y-z plane turns about).
float angleAboutX(const float4& q)
{
    const float w = std::clamp(q.w, -1.0f, 1.0f);
    float angle = 2.0f * std::acos(w);
    const float s = 1.0f - w * w;
    const float axisX = s < 1.1920929e-6f ? 1.0f : q.x / std::sqrt(s);
    return axisX < 0 ? -angle : angle;
}

bool isFinite(const sReplayFrame& f)
{
    return std::isfinite(f.position.y) && std::isfinite(f.position.z) && std::isfinite(f.time) &&
           std::isfinite(f.rotation.x) && std::isfinite(f.rotation.w);
}

} // namespace

void cReplay::reset()
{
    clearFrames();
    mTime = 0;
    mTimer = 0;
}

void cReplay::startRecording()
{
    mState = kRecording;
    mTimer = 0;
}

void cReplay::stop()
{
    mState = kIdle;
    mTime = 0;
    mTimer = 0;
}

void cReplay::update(const BulletRigidBody* body, float dt)
{
    if (mState == kIdle)
        return;
    mTime += dt;
    if (mState == kPlaying)
        playbackStep();
    else if (mState == kRecording)
        recordStep(body, dt);
}

void cReplay::recordStep(const BulletRigidBody* body, float dt)
{
    mTimer -= dt;
    if (mTimer > 0 || mTime >= kMaxRecordTime || body == nullptr)
        return;
    const btTransform t = body->getCenterOfMassTransform();
    btQuaternion q;
    t.getBasis().getRotation(q);
    const btVector3& p = t.getOrigin();
    sReplayFrame frame;
    frame.position = {float(p.x()), float(p.y()), float(p.z())};
    frame.rotation = {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
    frame.time = mTime;
    mFrames.push_back(frame);
    mTimer += kFrameInterval;
}

void cReplay::playbackStep()
{
    if (mFrames.empty())
        return;
    // The last pair of neighbours around the time; past either end the ghost holds the last pose.
    for (size_t i = mFrames.size() - 1; i-- > 0;)
    {
        const sReplayFrame& a = mFrames[i];
        const sReplayFrame& b = mFrames[i + 1];
        if (a.time <= mTime && mTime <= b.time)
        {
            const float span = b.time - a.time;
            // Two frames at one time (a paused step) have no span to divide: take the later one.
            const float f = span > 0 ? (mTime - a.time) / span : 1.0f;
            // Weighted this way the blend of any two finite positions stays finite.
            mPosition = a.position * (1.0f - f) + b.position * f;
            mRotation = quatNlerp(a.rotation, b.rotation, f);
            return;
        }
    }
    mPosition = mFrames.back().position;
    mRotation = mFrames.back().rotation;
}

std::string cReplay::signature(const uint8_t* data, uint32_t size, int32_t replayId)
{
    return saltedDigest(std::string(), data, size, replaySalt() + std::to_string(replayId));
}

std::vector<uint8_t> cReplay::write(int32_t replayId) const
{
    cConfigChunkWriter writer;
    writer.chunkBegin(kHeaderTag);
    writer.writeU32(uint32_t(kVersion));
    writer.writeU32(uint32_t(mVehicleId));
    writer.writeU32(uint32_t(mFrames.size()));
    writer.chunkEnd();
    writer.chunkBegin(kFramesTag);
    for (const sReplayFrame& f : mFrames)
    {
        // x and the other axes stay out: the track lies in the y-z plane.
        writer.writeFloat(f.position.y);
        writer.writeFloat(f.position.z);
        writer.writeFloat(angleAboutX(f.rotation));
        writer.writeFloat(f.time);
    }
    writer.chunkEnd();
    const uint8_t* body = writer.getData();
    if (body == nullptr)
        return {};
    const std::string sign = signature(body, writer.getSize(), replayId);
    writer.chunkBegin(kSignTag);
    writer.write(sign.data(), kSignatureLength);
    writer.chunkEnd();
    const uint8_t* data = writer.getData();
    return data ? std::vector<uint8_t>(data, data + writer.getSize()) : std::vector<uint8_t>();
}

bool cReplay::save(const char* fileName, int32_t replayId) const
{
    cFileManager* files = cSingleton<cFileManager>::mSingleton;
    if (files == nullptr || fileName == nullptr)
    {
        logMessage(kLogError, "cReplay::save: no file manager or file name");
        return false;
    }
    const std::vector<uint8_t> bytes = write(replayId);
    if (bytes.empty())
    {
        logMessage(kLogError, "cReplay::save: could not build %s", fileName);
        return false;
    }
    return files->saveUserData(fileName, bytes.data(), uint32_t(bytes.size()));
}

bool cReplay::read(const uint8_t* data, uint32_t size, int32_t replayId)
{
    clearFrames();
    mTime = 0;
    mTimer = 0;
    // The signature closes the file: check it, and so the file's size, before reading anything.
    if (data == nullptr || size < kSignChunkSize)
        return false;
    const uint32_t bodySize = size - kSignChunkSize;
    const uint8_t* sign = data + bodySize;
    if (loadU32(sign) != kSignTag || loadU32(sign + 4) != kSignatureLength ||
        signature(data, bodySize, replayId) != std::string(reinterpret_cast<const char*>(sign + 8), kSignatureLength))
        return false;

    std::vector<sReplayFrame> frames;
    int32_t vehicleId = 0;
    uint32_t count = 0;
    cConfigChunkReader reader(data, bodySize, true);
    uint32_t tag = 0, chunkSize = 0;
    while (reader.chunkBegin(tag, chunkSize))
    {
        if (tag == kHeaderTag)
        {
            if (reader.readU32() != uint32_t(kVersion))
                return false;
            vehicleId = int32_t(reader.readU32());
            count = reader.readU32();
        }
        else if (tag == kFramesTag)
        {
            // The count must fit the bytes really there (a declared size may run past the file's
            // end) before any room is made for it.
            const uint32_t available = uint32_t(std::max(reader.getRemaining(), 0));
            if (uint64_t(count) * kFrameBytes > available)
            {
                logMessage(kLogWarning, "Replay: %u frames do not fit a chunk of %u bytes", count, available);
                return false;
            }
            frames.reserve(frames.size() + count);
            for (uint32_t i = 0; i < count; ++i)
            {
                sReplayFrame f;
                f.position.y = reader.readFloat();
                f.position.z = reader.readFloat();
                f.rotation = quatFromAxisAngle({1, 0, 0}, reader.readFloat());
                f.time = reader.readFloat();
                if (!isFinite(f))
                {
                    logMessage(kLogWarning, "Replay: frame %u is not a number", i);
                    return false;
                }
                frames.push_back(f);
            }
        }
        reader.chunkEnd();
    }
    mFrames = std::move(frames);
    mVehicleId = vehicleId;
    return true;
}

bool cReplay::load(const char* fileName, int32_t replayId)
{
    cFileManager* files = cSingleton<cFileManager>::mSingleton;
    if (files == nullptr || fileName == nullptr)
        return false;
    mLoaded = false;
    cSmartPtr<cEventParam<int32_t>> param = new cEventParam<int32_t>(replayId);
    // The read and the delegate are done before this returns.
    files->loadUserDataAsync(fileName, fastdelegate::MakeDelegate(this, &cReplay::onFileLoaded), param.get());
    return mLoaded;
}

void cReplay::onFileLoaded(cFile* file, cSmartPtrBase* param)
{
    const auto* id = dynamic_cast<const cEventParam<int32_t>*>(param);
    if (file == nullptr || !file->isLoaded() || id == nullptr)
        return;
    mLoaded = read(file->getData(), uint32_t(std::max(file->getSize(), 0)), id->getValue());
}
