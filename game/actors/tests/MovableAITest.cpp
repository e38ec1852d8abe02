#include "engine/horde3d/formats/AnimationFile.h"
#include "game/actors/tests/WalkerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using actors_test::WalkerFixture;

namespace
{

constexpr float kPi = 3.14159265f;

class MovableAITest : public WalkerFixture
{};

// The orientation is the turn of h about +y (either sign of the quaternion).
void expectHeading(const Tesk::cActor& actor, float h)
{
    const Tesk::float4 q = actor.getOrientation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(q.y * std::sin(h / 2) + q.w * std::cos(h / 2)), 1.0f, 1e-5f) << "heading " << h;
}

// One cell along -x at walk speed 1.57: the walker first turns on the spot to -pi/2 (a quarter
// turn at 2.0 per second takes 0.5 s), then steps for 2.25 / 1.57 s at 0.57 x 1.57 units per
// second, 1.2825 units in all, short of the next centre (1.5 away); the cell is claimed at once.
TEST_F(MovableAITest, OneCellStepTurnsFirstThenMovesTheSquaredBudget)
{
    auto driver = addDriver();
    driver->placeAtCell(5, 5);
    const Tesk::float3 start = driver->getPosition();
    driver->findPath(6, 5);
    ASSERT_TRUE(driver->followPath(0.0f, false));
    EXPECT_EQ(mWorld->mOccupancy[5][6], driver->getMark());
    EXPECT_EQ(mWorld->mOccupancy[5][5], 0);
    EXPECT_FLOAT_EQ(driver->getStepBudget(), 2.25f);

    const float dt = 1.0f / 32.0f;
    float t = 0.0f, firstMove = -1.0f, lastMove = -1.0f;
    while (driver->followPath(dt, false))
    {
        t += dt;
        if (driver->getPosition().x != start.x)
        {
            if (firstMove < 0.0f)
                firstMove = t;
            lastMove = t;
        }
        ASSERT_LT(t, 5.0f);
    }
    EXPECT_NEAR(firstMove, 0.5f, 1e-6f) << "no step before the turn is complete";
    EXPECT_NEAR(lastMove - firstMove + dt, 2.25f / 1.57f, dt);
    const float step = 0.57f * 1.57f * dt;
    EXPECT_NEAR(start.x - driver->getPosition().x, 1.2825f, step);
    EXPECT_EQ(driver->getPosition().z, start.z) << "one axis at a time";
    EXPECT_NEAR(driver->getHeading(), -kPi / 2, 1e-5f);
    expectHeading(*driver, -kPi / 2);
    EXPECT_FALSE(driver->isStepping());
    EXPECT_EQ(driver->getCellX(), 6.0f);
}

// After the first step the walker keeps moving while it turns towards the next cell.
TEST_F(MovableAITest, LaterStepsTurnWhileMoving)
{
    auto driver = addDriver();
    driver->placeAtCell(5, 5);
    driver->findPath(6, 6);
    ASSERT_EQ(driver->getPath(), (std::deque<cActorBaseAI::sPathCell>{{5, 6}, {6, 6}})) << "+z first, then -x";
    const float dt = 1.0f / 32.0f;
    driver->followPath(0.0f, false);
    while (driver->getStepBudget() > 0.0f)
        driver->followPath(dt, false);
    // The second cell: the step starts from where the first one stopped.
    ASSERT_TRUE(driver->followPath(dt, false));
    const Tesk::float3 from = driver->getPosition();
    const Tesk::float3 centre = garageCellCentre(6, 6, 0);
    EXPECT_NEAR(driver->getStepBudget(),
                (centre.x - from.x) * (centre.x - from.x) + (centre.z - from.z) * (centre.z - from.z), 1e-4f);
    driver->followPath(dt, false);
    EXPECT_LT(driver->getPosition().x, from.x) << "moves on the first frame of the second step";
    EXPECT_EQ(driver->getPosition().z, from.z);
    EXPECT_GT(driver->getTurnProgress(), 0.0f);
    EXPECT_LT(driver->getTurnProgress(), 1.0f);
}

TEST_F(MovableAITest, BlockedCellsEndOrdinaryWalksAndAreWaitedForWithWait)
{
    auto driver = addDriver();
    driver->placeAtCell(5, 5);
    mWorld->mOccupancy[5][6] = 999; // another walker's mark
    driver->findPath(8, 5);
    ASSERT_EQ(driver->getPath().size(), 3u) << "the search ignores the occupancy";
    EXPECT_FALSE(driver->followPath(0.1f, false));
    EXPECT_TRUE(driver->getPath().empty());

    driver->findPath(8, 5);
    const Tesk::float3 before = driver->getPosition();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(driver->followPath(0.1f, true));
    EXPECT_EQ(driver->getPosition(), before);
    EXPECT_EQ(driver->getPath().size(), 3u);
    mWorld->mOccupancy[5][6] = 0;
    driver->followPath(0.1f, true);
    driver->followPath(0.1f, true);
    EXPECT_NE(driver->getPosition().x, before.x) << "walks once the cell is free";
    EXPECT_EQ(driver->getHeading(), 0.0f) << "a waiting walk does not turn";

    // Its own mark and values below 1 (the avatar's start cell) do not block.
    mWorld->mOccupancy[9][9] = -1;
    EXPECT_FALSE(driver->isCellBlocked(9, 9));
    EXPECT_FALSE(driver->isCellBlocked(6, 5));
    EXPECT_FALSE(driver->isCellBlocked(-1, 5));
}

TEST_F(MovableAITest, WalkToAReservedTargetEndsOneCellShort)
{
    mWorld->setMap({"", "", "", "", "", ".......R"});
    auto driver = addDriver();
    driver->placeAtCell(5, 5);
    driver->findPath(7, 5);
    ASSERT_EQ(driver->getPath().size(), 2u);
    int frames = 0;
    for (bool walking = driver->followPath(0.0f, false); walking; walking = driver->followPath(0.05f, false))
        ASSERT_LT(++frames, 400);
    EXPECT_EQ(driver->getCellX(), 6.0f);
    EXPECT_EQ(mWorld->mOccupancy[5][7], 0);
}

// Turns blend from turnFrom to turnTo by the progress; across +-pi they take the short way.
TEST_F(MovableAITest, TurnsTakeTheShortWayAcrossPi)
{
    auto walker = addDriver();
    struct Case
    {
        float from, to;
        std::vector<float> headings; // after each quarter of the turn
    };
    const float across = 2 * kPi - 6.0f; // the short arc from 3 to -3
    for (const Case& c :
         std::vector<Case>{{0.0f, 1.0f, {0.25f, 0.5f, 0.75f, 1.0f}},
                           {3.0f, -3.0f, {3.0f + across / 4, -3.0f - across / 2, -3.0f - across / 4, -3.0f}},
                           {-1.0f, 1.0f, {-0.5f, 0.0f, 0.5f, 1.0f}}})
    {
        SCOPED_TRACE(c.from);
        walker->setTargetHeading(c.from);
        while (!walker->turnStep(4.0f, 1.0f, 1.0f))
        {}
        walker->setTargetHeading(c.to);
        ASSERT_EQ(walker->getHeading(), c.from);
        for (size_t i = 0; i < c.headings.size(); ++i)
        {
            const bool complete = walker->turnStep(1.0f, 0.25f, 1.0f);
            EXPECT_NEAR(walker->getHeading(), c.headings[i], 1e-5f) << i;
            expectHeading(*walker, c.headings[i]);
            EXPECT_EQ(complete, i + 1 == c.headings.size());
        }
        EXPECT_TRUE(walker->turnStep(1.0f, 0.25f, 1.0f)) << "at the target heading";
    }
}

TEST_F(MovableAITest, RandomCellsComeFromTheHomeAreaOrTheWholeGrid)
{
    auto walker = addDriver();
    srand(99);
    const int a = rand(), b = rand(), c = rand(), d = rand();
    srand(99);
    // Home (16, 16), range 12: 16 - 6 + r % 13 for x, then y.
    EXPECT_EQ(walker->pickRandomCell(16, 16, 12, 12),
              (cActorBaseAI::sPathCell{float(10 + a % 13), float(10 + b % 13)}));
    EXPECT_EQ(walker->pickRandomCell(-1, 3, 12, 12), (cActorBaseAI::sPathCell{float(c % 31), float(d % 31)}));
    // A negative range would divide by zero: the home cell itself.
    EXPECT_EQ(walker->pickRandomCell(4, 7, -1, -5), (cActorBaseAI::sPathCell{4, 7}));
}

// The walk animation moves the model's "body" mesh to x = the frame number.
TEST_F(MovableAITest, WalkAnimationShowsStandWalkAndIdleFrames)
{
    Horde3D::AnimationFileData anim;
    anim.version = 3;
    anim.frameCount = 130;
    Horde3D::AnimTrack track;
    track.name = "body";
    for (uint32_t f = 0; f < anim.frameCount; ++f)
    {
        Horde3D::AnimFrame frame;
        frame.translation[0] = float(f);
        track.frames.push_back(frame);
    }
    anim.tracks.push_back(track);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Horde3D::writeAnimationFile(anim, bytes, error)) << error;
    mData.write("walk.anim", bytes);

    auto driver = addDriver();
    setActorAnimation(driver.get(), "walk.anim");
    const H3DNodeId body = meshNamed(*driver, "body");
    auto bodyX = [&] {
        const float* relative = nullptr;
        Tesk::cRenderNodeModel::getNodeTransformMatrices(body, &relative, nullptr);
        return relative[12];
    };
    struct Step
    {
        int32_t mode;
        float dt;
        float frame;
    };
    // Rate 90 frames a second; the idle loop runs from 60 and wraps at 120.
    for (const Step& s : std::vector<Step>{{cActorMovableAI::eAnimMode::Stand, 0.5f, 30},
                                           {cActorMovableAI::eAnimMode::Walk, 0.5f, 45},
                                           {cActorMovableAI::eAnimMode::Walk, 0.25f, 67.5f},
                                           {cActorMovableAI::eAnimMode::Stand, 0.0f, 30},
                                           {cActorMovableAI::eAnimMode::IdleLoop, 0.5f, 112.5f},
                                           {cActorMovableAI::eAnimMode::IdleLoop, 0.1f, 60},
                                           {cActorMovableAI::eAnimMode::IdleLoop, 0.1f, 69}})
    {
        driver->animateWalk(s.mode, s.dt);
        // The renderer shows the whole frame the time falls in.
        EXPECT_NEAR(bodyX(), std::floor(s.frame), 1e-3f) << s.mode << " " << s.dt;
        if (s.mode != cActorMovableAI::eAnimMode::Stand)
            EXPECT_FLOAT_EQ(driver->getWalkAnimTime(), s.frame);
    }
    driver->resetWalkAnimation();
    EXPECT_EQ(driver->getWalkAnimTime(), 0.0f);
    EXPECT_NEAR(bodyX(), 30.0f, 1e-3f);
    // The idle loop starts at frame 60 from a reset walk.
    driver->animateWalk(cActorMovableAI::eAnimMode::IdleLoop, 0.1f);
    EXPECT_NEAR(bodyX(), 60.0f, 1e-3f);
}

// The head turns towards the look target at the head turn rate (at most 0.1 rad a frame), within
// a quarter turn either way; a target behind leaves it facing forward; without a target it
// returns to rest.
TEST_F(MovableAITest, HeadTurnsTowardsTheTargetWithinItsLimitsAndReturns)
{
    auto driver = addDriver();
    ASSERT_EQ(driver->getHeadNode(), int32_t(meshNamed(*driver, "head")));
    auto headMatrix = [&] {
        const float* relative = nullptr;
        Tesk::cRenderNodeModel::getNodeTransformMatrices(H3DNodeId(driver->getHeadNode()), &relative, nullptr);
        return std::vector<float>(relative, relative + 16);
    };
    // Ahead-left (+x, +z) at 45 degrees: a turn of pi/4 about +y (Bullet's "pitch").
    driver->setLookTarget({5.0f, 0.0f, 5.0f});
    driver->setLookAtActive(true);
    for (int i = 0; i < 5; ++i)
        driver->update(0.1f);
    btScalar yaw, pitch, roll;
    driver->getHeadRotation().getEulerYPR(yaw, pitch, roll);
    EXPECT_NEAR(pitch, 0.35f, 1e-5f) << "0.7 rad/s for 0.5 s";
    driver->update(1.0f);
    driver->getHeadRotation().getEulerYPR(yaw, pitch, roll);
    EXPECT_NEAR(pitch, 0.45f, 1e-5f) << "at most 0.1 rad in one update";
    for (int i = 0; i < 20; ++i)
        driver->update(0.1f);
    driver->getHeadRotation().getEulerYPR(yaw, pitch, roll);
    EXPECT_NEAR(pitch, kPi / 4, 1e-5f);
    EXPECT_NEAR(yaw, 0.0f, 1e-5f);
    EXPECT_NEAR(roll, 0.0f, 1e-5f);
    std::vector<float> m = headMatrix();
    EXPECT_NEAR(m[8], std::sin(kPi / 4), 1e-5f) << "the head's +z points at the target";
    EXPECT_NEAR(m[10], std::cos(kPi / 4), 1e-5f);

    // Straight behind: yaw and roll come out as pi and are dropped; the head turns back forward.
    driver->setLookTarget({0.0f, 0.0f, -5.0f});
    for (int i = 0; i < 20; ++i)
        driver->update(0.1f);
    driver->getHeadRotation().getEulerYPR(yaw, pitch, roll);
    EXPECT_NEAR(yaw, 0.0f, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);
    EXPECT_NEAR(roll, 0.0f, 1e-5f);

    // Return to rest at 7 rad/s once the look ends, and the rest pose reaches the node.
    driver->setLookTarget({5.0f, 0.0f, 5.0f});
    for (int i = 0; i < 20; ++i)
        driver->update(0.1f);
    driver->setLookAtActive(false);
    driver->update(0.1f);
    driver->getHeadRotation().getEulerYPR(yaw, pitch, roll);
    EXPECT_NEAR(pitch, kPi / 4 - 0.7f, 1e-5f);
    driver->update(0.1f);
    m = headMatrix();
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[8], 0.0f, 1e-6f);
    EXPECT_NEAR(m[10], 1.0f, 1e-6f);
}

TEST_F(MovableAITest, EmotesShowTheirTileOnAPrivateMaterialAboveTheWalker)
{
    auto a = addDriver();
    auto b = addDriver();
    ASSERT_NE(a->getEmoteNode(), nullptr);
    ASSERT_NE(a->getEmoteMaterial(), nullptr);
    EXPECT_NE(a->getEmoteMaterial()->getHandle(), b->getEmoteMaterial()->getHandle());
    EXPECT_EQ(h3dGetNodeFlags(a->getEmoteNode()->getNode()), 15) << "hidden until shown";
    auto tile = [](const cActorMovableAI& w) {
        float t = -1, unused;
        w.getEmoteMaterial()->getUniform("tileIndex", &t, &unused, &unused, &unused);
        return t;
    };
    struct Case
    {
        int32_t index, tile;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 5}, {7, 0}, {-1, 0}})
    {
        a->showEmote(c.index, 1.0f);
        EXPECT_EQ(tile(*a), float(c.tile)) << c.index;
    }
    EXPECT_EQ(tile(*b), 0.0f) << "the other walker's copy is untouched";

    const H3DNodeId emote = a->getEmoteNode()->getNode();
    a->setPosition({2.0f, 0.5f, 3.0f});
    a->showEmote(2, 0.25f);
    EXPECT_EQ(h3dGetNodeFlags(emote), 0);
    a->update(0.1f);
    float x, y, z;
    a->getEmoteNode()->getTransform(&x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 0.5f + 1.1f);
    EXPECT_FLOAT_EQ(z, 3.0f);
    a->update(0.1f);
    EXPECT_EQ(h3dGetNodeFlags(emote), 0);
    a->update(0.1f);
    EXPECT_EQ(h3dGetNodeFlags(emote), 15) << "hidden once its time ran out";
    EXPECT_EQ(a->getEmoteTimer(), 0.0f);

    a->showEmote(5, 1000000.0f);
    a->hideEmote();
    a->update(0.1f);
    EXPECT_EQ(h3dGetNodeFlags(emote), 15) << "hideEmote hides at the next update";
}

} // namespace
