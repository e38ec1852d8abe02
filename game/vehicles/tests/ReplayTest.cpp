// Replays: the file read and written against its byte layout worked by hand, rejected files,
// playback between frames, recording times, and a real drive of the buggy played back as a ghost.
#include "engine/core/cFileManager.h"
#include "engine/core/cMD5.h"
#include "engine/core/cObject.h"
#include "engine/core/cSettings.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderNode.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/vehicles/cReplay.h"
#include "game/vehicles/tests/DataWorld.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

constexpr char kSalt[] = "tEsT5";

// Little-endian bytes of a file built field by field.
struct sBytes
{
    std::vector<uint8_t> b;
    sBytes& tag(const char* t)
    {
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    sBytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    sBytes& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    // The closing chunk: MD5 of the bytes so far, the salt and the id in decimal.
    sBytes& sign(int32_t id)
    {
        cMD5 md5;
        md5.update(b.data(), uint32_t(b.size()));
        md5.update(kSalt, 5);
        const std::string text = std::to_string(id);
        md5.update(text.data(), uint32_t(text.size()));
        md5.finalize();
        const std::string hex = md5.hexDigest();
        tag("SIGN").u32(32);
        b.insert(b.end(), hex.begin(), hex.end());
        return *this;
    }
};

// Header and frames chunks of a file holding the frames (y, z, angle, time) given.
sBytes fileBody(uint32_t version, uint32_t vehicle, uint32_t count, const std::vector<std::array<float, 4>>& frames)
{
    sBytes s;
    s.tag("RHDR").u32(12).u32(version).u32(vehicle).u32(count);
    s.tag("RFRM").u32(uint32_t(16 * frames.size()));
    for (const auto& f : frames)
        s.f32(f[0]).f32(f[1]).f32(f[2]).f32(f[3]);
    return s;
}

float u32At(const std::vector<uint8_t>& b, size_t at)
{
    return float(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

float f32At(const std::vector<uint8_t>& b, size_t at)
{
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

sReplayFrame frame(float x, float y, float z, float angle, float time)
{
    sReplayFrame f;
    f.position = {x, y, z};
    f.rotation = quatFromAxisAngle({1, 0, 0}, angle);
    f.time = time;
    return f;
}

void expectQuat(const float4& q, const float4& want, float tolerance = 1e-4f)
{
    // q and -q are one rotation.
    const float sign = dot(q, want) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, want.x, tolerance);
    EXPECT_NEAR(sign * q.y, want.y, tolerance);
    EXPECT_NEAR(sign * q.z, want.z, tolerance);
    EXPECT_NEAR(sign * q.w, want.w, tolerance);
}

class ReplayFileTest : public ::testing::Test
{
protected:
    void SetUp() override { mSettings.set("replay_salt", kSalt); }
    cSettings mSettings;
};

TEST_F(ReplayFileTest, HandBuiltFileReadsBack)
{
    const sBytes file = fileBody(4, 7, 2, {{1.5f, 2.0f, 0.5f, 0.1f}, {2.0f, 4.0f, -0.25f, 0.2f}}).sign(3);
    ASSERT_EQ(file.b.size(), 28u + 32u + 40u);
    cReplay replay;
    ASSERT_TRUE(replay.read(file.b.data(), uint32_t(file.b.size()), 3));
    EXPECT_EQ(replay.mVehicleId, 7);
    ASSERT_EQ(replay.getFrameCount(), 2);
    const sReplayFrame& a = replay.getFrames()[0];
    const sReplayFrame& b = replay.getFrames()[1];
    EXPECT_EQ(a.position, (float3{0, 1.5f, 2.0f}));
    EXPECT_EQ(b.position, (float3{0, 2.0f, 4.0f}));
    EXPECT_FLOAT_EQ(a.time, 0.1f);
    EXPECT_FLOAT_EQ(b.time, 0.2f);
    // Half angles about x: (sin 0.25, 0, 0, cos 0.25) and (sin -0.125, 0, 0, cos -0.125).
    expectQuat(a.rotation, {0.247404f, 0, 0, 0.968912f});
    expectQuat(b.rotation, {-0.124675f, 0, 0, 0.992198f});
}

TEST_F(ReplayFileTest, WriterLaysOutTheTableAndRoundTrips)
{
    cReplay replay;
    replay.mVehicleId = 5;
    replay.addFrame(frame(3.0f, 1.0f, 2.0f, 0.5f, 0.1f));
    replay.addFrame(frame(-1.0f, 1.5f, 6.0f, -0.75f, 0.2f));
    // A rotation given with a negative w (the same turn as +0.3 about x), and a turn of 0.2 about
    // y, which the file keeps as its angle only: 0.2 about x.
    sReplayFrame flipped = frame(0, 2.0f, 9.0f, 0.3f, 0.3f);
    flipped.rotation = {-flipped.rotation.x, 0, 0, -flipped.rotation.w};
    replay.addFrame(flipped);
    sReplayFrame yawed = frame(0, 2.5f, 12.0f, 0, 0.4f);
    yawed.rotation = quatFromAxisAngle({0, 1, 0}, 0.2f);
    replay.addFrame(yawed);

    const std::vector<uint8_t> b = replay.write(9);
    const size_t n = 4;
    ASSERT_EQ(b.size(), 28 + 16 * n + 40);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RHDR");
    EXPECT_EQ(u32At(b, 4), 12);
    EXPECT_EQ(u32At(b, 8), 4);
    EXPECT_EQ(u32At(b, 12), 5);
    EXPECT_EQ(u32At(b, 16), 4);
    EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 24), "RFRM");
    EXPECT_EQ(u32At(b, 24), 16 * n);
    const float want[n][4] = {{1.0f, 2.0f, 0.5f, 0.1f},
                              {1.5f, 6.0f, -0.75f, 0.2f},
                              {2.0f, 9.0f, 0.3f - 2 * M_PI, 0.3f},
                              {2.5f, 12.0f, 0.2f, 0.4f}};
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(f32At(b, 28 + 16 * i + 4 * k), want[i][k], 1e-4f) << "frame " << i << " field " << k;
    const size_t sign = 28 + 16 * n;
    EXPECT_EQ(std::string(b.begin() + sign, b.begin() + sign + 4), "SIGN");
    EXPECT_EQ(u32At(b, sign + 4), 32);
    sBytes body;
    body.b.assign(b.begin(), b.begin() + sign);
    EXPECT_EQ(body.sign(9).b, b) << "MD5 of the bytes before SIGN, the salt and \"9\"";

    // Read back: y, z, time and the turn about x stay; x becomes 0.
    cReplay back;
    ASSERT_TRUE(back.read(b.data(), uint32_t(b.size()), 9));
    ASSERT_EQ(back.getFrameCount(), 4);
    EXPECT_EQ(back.mVehicleId, 5);
    for (int i = 0; i < 4; ++i)
    {
        const sReplayFrame& in = replay.getFrames()[size_t(i)];
        const sReplayFrame& out = back.getFrames()[size_t(i)];
        EXPECT_EQ(out.position, (float3{0, in.position.y, in.position.z}));
        EXPECT_EQ(out.time, in.time);
    }
    expectQuat(back.getFrames()[0].rotation, quatFromAxisAngle({1, 0, 0}, 0.5f));
    expectQuat(back.getFrames()[1].rotation, quatFromAxisAngle({1, 0, 0}, -0.75f));
    expectQuat(back.getFrames()[2].rotation, quatFromAxisAngle({1, 0, 0}, 0.3f));
    expectQuat(back.getFrames()[3].rotation, quatFromAxisAngle({1, 0, 0}, 0.2f));
}

TEST_F(ReplayFileTest, RejectedFilesLeaveNoFrames)
{
    const std::vector<std::array<float, 4>> two = {{1, 2, 0.1f, 0.1f}, {1, 3, 0.2f, 0.2f}};
    const std::vector<uint8_t> good = fileBody(4, 1, 2, two).sign(3).b;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> unsigned_(good.begin(), good.end() - 40);
    std::vector<uint8_t> shortSign = good;
    shortSign[good.size() - 36] = 31;
    // A frames chunk that claims room for a million frames, past the end of the file.
    sBytes overlong = fileBody(4, 1, 1000000, two);
    overlong.b[24] = 0x00;
    overlong.b[25] = 0x24;
    overlong.b[26] = 0xf4; // 16000000
    sBytes nan = fileBody(4, 1, 2, {{1, 2, 0.1f, 0.1f}, {1, 3, 0.2f, std::nanf("")}});
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t id;
    } cases[] = {
        {"stored for track 3, read for track 4", good, 4},
        {"version 3", fileBody(3, 1, 2, two).sign(3).b, 3},
        {"last byte cut", truncated, 3},
        {"no SIGN chunk", unsigned_, 3},
        {"SIGN chunk shorter than the signature", shortSign, 3},
        {"39 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 39), 3},
        {"empty", {}, 3},
        // Signed, so only the size checks stand between these and the allocation.
        {"four billion frames in a chunk of two", fileBody(4, 1, 0xffffffffu, two).sign(3).b, 3},
        {"three frames in a chunk of two", fileBody(4, 1, 3, two).sign(3).b, 3},
        {"a million frames in a chunk declared past the file's end", overlong.sign(3).b, 3},
        {"a time that is no number", nan.sign(3).b, 3},
    };
    for (const sCase& c : cases)
    {
        cReplay replay;
        replay.addFrame(frame(0, 0, 0, 0, 0));
        EXPECT_FALSE(replay.read(c.bytes.data(), uint32_t(c.bytes.size()), c.id)) << c.name;
        EXPECT_EQ(replay.getFrameCount(), 0) << c.name;
    }
    // Any changed byte before the signature.
    for (size_t i = 0; i < good.size() - 40; ++i)
    {
        std::vector<uint8_t> changed = good;
        changed[i] ^= 0x10;
        cReplay replay;
        EXPECT_FALSE(replay.read(changed.data(), uint32_t(changed.size()), 3)) << "byte " << i;
        EXPECT_EQ(replay.getFrameCount(), 0) << "byte " << i;
    }
    cReplay replay;
    EXPECT_TRUE(replay.read(good.data(), uint32_t(good.size()), 3));
    EXPECT_EQ(replay.getFrameCount(), 2);
}

TEST_F(ReplayFileTest, ZeroFramesReadAndPlayNothing)
{
    const sBytes file = fileBody(4, 2, 0, {}).sign(1);
    cReplay replay;
    ASSERT_TRUE(replay.read(file.b.data(), uint32_t(file.b.size()), 1));
    EXPECT_EQ(replay.getFrameCount(), 0);
    replay.startPlayback();
    replay.update(nullptr, 0.5f);
    EXPECT_EQ(replay.getPosition(), (float3{}));
    EXPECT_EQ(replay.getRotation(), (float4{0, 0, 0, 1}));
}

// Frames (time, y, z, angle about x): 1 s (0, 0, 0), 2 s (2, 10, 1.0), 3 s (2, 20, 1.0).
TEST(ReplayPlayback, BlendsTheBracketingFramesAndHoldsTheLastOutside)
{
    const float4 one = quatFromAxisAngle({1, 0, 0}, 1.0f);
    struct sCase
    {
        float time;
        float3 position;
        float4 rotation;
    } cases[] = {
        {1.0f, {0, 0, 0}, {0, 0, 0, 1}},
        // f = 0.25: y 0.5, z 2.5; the rotation is (0.75 (0,0,0,1) + 0.25 (0.4794,0,0,0.8776))
        // normalised.
        {1.25f, {0, 0.5f, 2.5f}, {0.122668f, 0, 0, 0.992448f}},
        {2.0f, {0, 2, 10}, one},
        {2.5f, {0, 2, 15}, one},
        {3.0f, {0, 2, 20}, one},
        // Before the first and after the last frame: the pose of the last frame.
        {0.5f, {0, 2, 20}, one},
        {200.0f, {0, 2, 20}, one},
    };
    for (const sCase& c : cases)
    {
        cReplay replay;
        replay.addFrame(frame(0, 0, 0, 0, 1));
        replay.addFrame(frame(0, 2, 10, 1.0f, 2));
        replay.addFrame(frame(0, 2, 20, 1.0f, 3));
        replay.startPlayback();
        replay.update(nullptr, c.time);
        EXPECT_NEAR(replay.getPosition().y, c.position.y, 1e-5f) << c.time;
        EXPECT_NEAR(replay.getPosition().z, c.position.z, 1e-5f) << c.time;
        expectQuat(replay.getRotation(), c.rotation);
    }
}

TEST(ReplayPlayback, EqualFrameTimesNeverGiveNaN)
{
    cReplay replay;
    replay.addFrame(frame(0, 0, 0, 0, 0.5f));
    replay.addFrame(frame(0, 1, 1, 0.2f, 1.0f));
    replay.addFrame(frame(0, 1, 3, 0.4f, 1.0f)); // a step of no time at the end
    replay.startPlayback();
    replay.update(nullptr, 1.0f);
    EXPECT_EQ(replay.getPosition(), (float3{0, 1, 3}));
    expectQuat(replay.getRotation(), quatFromAxisAngle({1, 0, 0}, 0.4f));

    // Every frame at one time.
    cReplay still;
    for (int i = 0; i < 3; ++i)
        still.addFrame(frame(0, float(i), float(i), 0, 2.0f));
    still.startPlayback();
    for (int i = 0; i < 4; ++i)
    {
        still.update(nullptr, 0.5f + 0.0f * float(i));
        EXPECT_TRUE(std::isfinite(still.getPosition().z)) << still.getTime();
        EXPECT_TRUE(std::isfinite(still.getRotation().w)) << still.getTime();
    }
    EXPECT_EQ(still.getPosition(), (float3{0, 2, 2}));
}

// A body standing at (1, 2, 3) turned 0.3 about x, recorded for 200 s at 60 frames a second.
TEST(ReplayRecording, KeepsAFrameEveryTenthOfASecondForThreeMinutes)
{
    PhysicsWorld physics;
    physics.init({0, -9.81f, 0}, 10, false, false);
    BulletShapeBox box;
    const float size[3] = {1, 1, 1};
    box.create(btTransform::getIdentity(), size, 0.0f);
    const btTransform at(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(1, 2, 3));
    std::unique_ptr<BulletRigidBody> body(physics.createRigidBody(&box, at));

    cReplay replay;
    replay.update(body.get(), 1.0f); // idle: nothing
    EXPECT_EQ(replay.getTime(), 0.0f);
    replay.startRecording();
    const float dt = 1.0f / 60;
    for (int i = 0; i < 200 * 60; ++i)
        replay.update(body.get(), dt);
    const std::vector<sReplayFrame>& frames = replay.getFrames();
    // Frames at dt, dt + 0.1, ... below 180 s: 1800 of them.
    ASSERT_NEAR(double(frames.size()), 1800.0, 1.0);
    EXPECT_FLOAT_EQ(frames.front().time, dt);
    EXPECT_LT(frames.back().time, 180.0f);
    EXPECT_GT(frames.back().time, 179.8f);
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_NEAR(frames[i].time - frames[i - 1].time, 0.1f, dt * 0.6f) << i;
    EXPECT_EQ(frames[900].position, (float3{1, 2, 3}));
    expectQuat(frames[900].rotation, quatFromAxisAngle({1, 0, 0}, 0.3f));

    // Stop keeps the frames for saving; played back after 180 s the pose is the last frame's.
    replay.stop();
    EXPECT_EQ(replay.getTime(), 0.0f);
    EXPECT_EQ(replay.getFrameCount(), int32_t(frames.size()));
    replay.startPlayback();
    replay.update(nullptr, 195.0f);
    EXPECT_EQ(replay.getPosition(), frames.back().position);
    body.reset();
}

// The catalog's buggy drives away at full throttle on the data folder's physics; its recording is
// saved, loaded into a ghost and played back in the same world.
class ReplayDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        mSettings.set("replay_salt", kSalt);
        mData.startEngine();
        ASSERT_TRUE(mCatalog.loadVehicles("vehicles/vehicles.xml"));
        mData.startWorld();
        cActorVehicle::registerClass();
        cActorReplayObject::registerClass();
    }
    void TearDown() override
    {
        mGhost.reset();
        mCar.reset();
        mData.world.reset();
    }

    cSettings mSettings;
    vehicle_test::sDataWorld mData;
    cGameData mCatalog;
    cUserData mUser;
    cSmartPtr<cActorVehicle> mCar;
    cSmartPtr<cActorReplayObject> mGhost;
};

TEST_F(ReplayDriveTest, RecordedDrivePlaysBackAsTheGhost)
{
    mCar = cSmartPtr<cActorVehicle>(static_cast<cActorVehicle*>(createObject("cActorVehicle")));
    mCar->setVehicleInfo(mCatalog.getVehicle(0));
    mData.world->addActor(mCar.get());
    mCar->placeAt({0, 1.0f, 0}, btQuaternion::getIdentity());
    mCar->wakeUp();
    mData.run(1.0f); // settle on the wheels
    EXPECT_FALSE(mCar->saveReplay("replay_0_3.rpl", 3)) << "nothing recorded yet";

    struct sSample
    {
        float time;
        btTransform chassis;
    };
    std::vector<sSample> samples;
    mCar->startReplayRecording();
    mCar->setThrottle(1.0f);
    for (int i = 0; i < 180; ++i)
    {
        mData.world->update(1.0f / 60);
        samples.push_back({mCar->getReplay()->getTime(), mCar->getCarModel()->getChassisWorldTransform()});
    }
    mCar->stopReplayRecording();
    const cReplay& recorded = *mCar->getReplay();
    ASSERT_GE(recorded.getFrameCount(), 29);
    ASSERT_LE(recorded.getFrameCount(), 31);
    EXPECT_EQ(recorded.mVehicleId, 0);
    EXPECT_GT(samples.back().chassis.getOrigin().z(), 5.0f) << "the buggy drove off";
    // Each frame is the chassis pose of the frame it was taken in.
    size_t s = 0;
    for (const sReplayFrame& f : recorded.getFrames())
    {
        while (s < samples.size() && samples[s].time != f.time)
            ++s;
        ASSERT_LT(s, samples.size()) << "a frame at " << f.time << " that no update had";
        const btVector3& p = samples[s].chassis.getOrigin();
        EXPECT_EQ(f.position, (float3{float(p.x()), float(p.y()), float(p.z())}));
    }
    ASSERT_TRUE(mCar->saveReplay("replay_0_3.rpl", 3));

    // A ghost of another track or of a missing file has nothing to play.
    mGhost = cSmartPtr<cActorReplayObject>(new cActorReplayObject());
    EXPECT_FALSE(mGhost->loadReplay("replay_0_3.rpl", 4));
    EXPECT_EQ(mGhost->getFrameCount(), 0);
    EXPECT_FALSE(mGhost->loadReplay("replay_0_8.rpl", 8));
    ASSERT_TRUE(mGhost->loadReplay("replay_0_3.rpl", 3));
    ASSERT_EQ(mGhost->getFrameCount(), recorded.getFrameCount());
    EXPECT_EQ(mGhost->getPose(), (float3{})) << "not playing yet";
    mGhost->setPosition(mCar->getChassisPosition());
    mData.world->addActor(mGhost.get());

    // The file kept each frame's y, z, time and turn about x (the buggy drives straight, so that
    // is all its turn).
    const std::vector<sReplayFrame>& frames = recorded.getFrames();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const sReplayFrame& back = mGhost->getReplay()->getFrames()[i];
        EXPECT_EQ(back.position, (float3{0, frames[i].position.y, frames[i].position.z}));
        EXPECT_EQ(back.time, frames[i].time);
        expectQuat(back.rotation, frames[i].rotation, 2e-3f);
    }

    // Played back (in the world's physics steps), the ghost is on the straight line between the
    // two frames around its time.
    mGhost->startPlayback();
    int between = 0;
    for (int i = 0; i < 180; ++i)
    {
        mData.world->update(1.0f / 60);
        const float t = mGhost->getReplay()->getTime();
        EXPECT_NEAR(t, float(i + 1) / 60, 0.011f);
        const float3 pose = mGhost->getPose();
        size_t b = 1;
        while (b < frames.size() && frames[b].time < t)
            ++b;
        if (b >= frames.size() || frames[b - 1].time > t)
            continue;
        const sReplayFrame& fa = frames[b - 1];
        const sReplayFrame& fb = frames[b];
        const float f = (t - fa.time) / (fb.time - fa.time);
        between += f > 0.2f && f < 0.8f ? 1 : 0;
        EXPECT_EQ(pose.x, 0.0f);
        EXPECT_NEAR(pose.y, fa.position.y + (fb.position.y - fa.position.y) * f, 1e-4f) << t;
        EXPECT_NEAR(pose.z, fa.position.z + (fb.position.z - fa.position.z) * f, 1e-4f) << t;
    }
    EXPECT_GT(between, 60) << "most steps fall between two frames";
    // Past the end it waits where the run ended; a reset stops it at time 0 and full speed.
    mGhost->mPlaybackSpeed = 0.5f;
    mData.run(1.0f);
    EXPECT_EQ(mGhost->getPose(), (float3{0, frames.back().position.y, frames.back().position.z}));
    mGhost->resetPlayback();
    EXPECT_EQ(mGhost->getReplay()->getState(), cReplay::kIdle);
    EXPECT_EQ(mGhost->getReplay()->getTime(), 0.0f);
    EXPECT_EQ(mGhost->mPlaybackSpeed, 1.0f);
    EXPECT_EQ(mGhost->getPose(), (float3{}));

    // A new run starts a new recording at time 0, even without a stop between.
    mCar->startReplayRecording();
    mData.run(0.5f);
    mCar->startReplayRecording();
    EXPECT_EQ(mCar->getReplay()->getFrameCount(), 0);
    mData.world->update(1.0f / 60);
    ASSERT_EQ(mCar->getReplay()->getFrameCount(), 1);
    EXPECT_FLOAT_EQ(mCar->getReplay()->getFrames()[0].time, 1.0f / 60);
}

} // namespace
