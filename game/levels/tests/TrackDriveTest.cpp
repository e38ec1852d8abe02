#include "game/levels/tests/TrackTestSupport.h"

#include "engine/core/cJson.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "game/levels/LevelData.h"
#include "game/levels/cNode.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <vector>

using namespace track_test;

namespace
{

// A track the catalogs name: its level file, theme and, for story tracks, length.
struct sCatalogTrack
{
    std::string file;
    std::string theme;
    float length = 0.0f; // 0: the catalog gives none
};

// The twelve story tracks and eight challenge tracks of "levels/tracks.json" and
// "levels/pro_tracks.json" (the game-data catalogs), with their themes and lengths.
const sCatalogTrack kCatalogTracks[] = {
    {"levels/tracks/level1.lvl", "green", 800},    {"levels/tracks/level2.lvl", "green", 1000},
    {"levels/tracks/level3.lvl", "green", 1200},   {"levels/tracks/level4.lvl", "green", 1400},
    {"levels/tracks/level5.lvl", "sahara", 1500},  {"levels/tracks/level6.lvl", "sahara", 1700},
    {"levels/tracks/level7.lvl", "sahara", 1900},  {"levels/tracks/level8.lvl", "sahara", 2100},
    {"levels/tracks/level9.lvl", "winter", 2200},  {"levels/tracks/level10.lvl", "winter", 2400},
    {"levels/tracks/level11.lvl", "winter", 2600}, {"levels/tracks/level12.lvl", "winter", 3000},
    {"levels/tracks/pro_level1.lvl", "green", 0},  {"levels/tracks/pro_level2.lvl", "green", 0},
    {"levels/tracks/pro_level3.lvl", "green", 0},  {"levels/tracks/pro_level4.lvl", "sahara", 0},
    {"levels/tracks/pro_level5.lvl", "sahara", 0}, {"levels/tracks/pro_level6.lvl", "sahara", 0},
    {"levels/tracks/pro_level7.lvl", "winter", 0}, {"levels/tracks/pro_level8.lvl", "winter", 0},
};

// The tracks above; where the data folder holds the catalogs, each of their entries must be one of
// them with the same theme and length.
std::vector<sCatalogTrack> catalogTracks()
{
    std::vector<sCatalogTrack> tracks(std::begin(kCatalogTracks), std::end(kCatalogTracks));
    for (const char* catalog : {"levels/tracks.json", "levels/pro_tracks.json"})
    {
        std::vector<char> text;
        Tesk::cJsonAllocator allocator;
        const Tesk::sJsonNode* root = loadJsonFile(catalog, text, allocator);
        for (const Tesk::sJsonNode* entry = root ? root->firstChild : nullptr; entry != nullptr; entry = entry->next)
        {
            const sCatalogTrack named{jsonText(entry->findChild("LevelFile")), jsonText(entry->findChild("Theme")),
                                      jsonNumber(entry->findChild("Length"))};
            const auto known = std::find_if(tracks.begin(), tracks.end(),
                                            [&](const sCatalogTrack& t) { return t.file == named.file; });
            if (known == tracks.end())
            {
                ADD_FAILURE() << catalog << " names a track the data has no level for: " << named.file;
                tracks.push_back(named);
                continue;
            }
            EXPECT_EQ(known->theme, named.theme) << named.file;
            EXPECT_FLOAT_EQ(known->length, named.length) << named.file;
        }
    }
    return tracks;
}

// What a run of the car did.
struct sRun
{
    float seconds = 0.0f;
    float distance = 0.0f; // from the start, along +z
    float longestUpsideDown = 0.0f;
    float deepestBelowGround = -1e9f; // how far the chassis centre ever was under the collision strip
    float longestAirborne = 0.0f;
    bool finished = false;
};

// The car of the physics tests, dropped at the race's start and held in the plane x = 0 the way
// the race world holds it, driven at full throttle. In the air the driver leans the car like a
// player would (the race's lean rule: gas turns the nose up, brake down) to meet the ground level.
class cTestDriver
{
public:
    cTestDriver(Tesk::PhysicsWorld* physics, const cLevelComponent_Heightmap& ground)
        : mPhysics(physics), mGround(ground)
    {
        mCar = std::make_unique<Tesk::BulletVehicle>(physics);
        const float startZ = 25.0f;
        mCar->load("vehicles/physics/buggy.xml",
                   btTransform(btQuaternion::getIdentity(),
                               btVector3(0.0f, ground.getSmoothedHeight(startZ) + 1.0f, startZ - 1.6f)));
        btRigidBody* chassis = mCar->getChassis()->getBody();
        mPlane =
            std::make_unique<btGeneric6DofConstraint>(*ground.getCollisionBody()->getBody(), *chassis,
                                                      btTransform::getIdentity(), btTransform::getIdentity(), true);
        mPlane->setLinearLowerLimit(btVector3(0.0f, 10000.0f, 0.0f));
        mPlane->setLinearUpperLimit(btVector3(0.0f, -10000.0f, 10000.0f));
        mPlane->setAngularLowerLimit(btVector3(-SIMD_PI, 0.0f, 0.0f));
        mPlane->setAngularUpperLimit(btVector3(SIMD_PI, 0.0f, 0.0f));
        physics->addConstraint(mPlane.get());
        mStartZ = mCar->getChassisWorldTransform().getOrigin().z();
    }
    ~cTestDriver()
    {
        mPhysics->removeConstraint(mPlane.get());
        mPlane.reset();
        mCar.reset();
    }

    // Drives until the time is up or the car is within 30 units of the track's end.
    sRun drive(float seconds)
    {
        const float dt = 1.0f / 60.0f;
        const float end = mGround.getHeightfield()->getLength() - 30.0f;
        float airborne = 0.0f, upsideDown = 0.0f;
        sRun run;
        for (int i = 0; i < int(seconds * 60.0f); ++i)
        {
            const btTransform t = mCar->getChassisWorldTransform();
            const btVector3 at = t.getOrigin();
            const btVector3 forward = t.getBasis().getColumn(2);
            const btVector3 up = t.getBasis().getColumn(1);
            airborne = mCar->getNumWheelsInContact() == 0 ? airborne + dt : 0.0f;
            upsideDown = up.y() < 0.0f ? upsideDown + dt : 0.0f;
            run.longestUpsideDown = std::max(run.longestUpsideDown, upsideDown);
            run.longestAirborne = std::max(run.longestAirborne, airborne);
            run.deepestBelowGround = std::max(run.deepestBelowGround, mGround.getSmoothedHeight(at.z()) - at.y());
            run.distance = at.z() - mStartZ;
            run.seconds = float(i) * dt;
            if (at.z() >= end)
            {
                run.finished = true;
                break;
            }
            mCar->setThrottle(1.0f);
            if (airborne > 0.15f)
                lean(forward, at.z(), dt);
            mPhysics->step(1, dt);
            mCar->update(dt);
        }
        return run;
    }

private:
    // The race's air control: a step of (5 dt / m) x 800 on the pitch rate, towards the slope of
    // the ground a little ahead.
    void lean(const btVector3& forward, float z, float dt)
    {
        btRigidBody* body = mCar->getChassis()->getBody();
        const float pitch = std::atan2(forward.y(), forward.z()); // nose up is positive
        const float groundPitch = std::atan(mGround.getSmoothedHeight(z + 6.0f) - mGround.getSmoothedHeight(z + 5.0f));
        const float step = 5.0f * dt / mCar->getChassis()->getMass() * 800.0f;
        btVector3 rate = body->getAngularVelocity();
        // Turning about +x by a positive angle lowers the nose.
        if (pitch > groundPitch + 0.05f && rate.x() < 1.0f)
            rate.setX(rate.x() + step);
        else if (pitch < groundPitch - 0.05f && rate.x() > -1.0f)
            rate.setX(rate.x() - step);
        body->setAngularVelocity(rate);
    }

    Tesk::PhysicsWorld* mPhysics;
    const cLevelComponent_Heightmap& mGround;
    std::unique_ptr<Tesk::BulletVehicle> mCar;
    std::unique_ptr<btGeneric6DofConstraint> mPlane;
    float mStartZ = 0.0f;
};

class TrackDriveTest : public TrackTest
{
protected:
    // Loads a level and builds it the way a race does.
    void buildRace(const std::string& file)
    {
        ASSERT_TRUE(loadLevel(file.c_str())) << file;
        ASSERT_NE(ground(), nullptr) << file;
        mWorld->getPhysicsWorld()->setGravity(btVector3(0.0f, -11.81f, 0.0f));
        mWorld->getPhysicsWorld()->setSolverIterations(4);
        ground()->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        for (const auto& component : mLevel->getComponents())
            component->build();
        ASSERT_NE(ground()->getCollisionBody(), nullptr) << file;
    }

    Tesk::cPhysicsMeshManager mMeshes;
};

} // namespace

TEST_F(TrackDriveTest, TheCarDrivesTwentySecondsOnTheFirstTrack)
{
    buildRace("levels/tracks/level1.lvl");
    cTestDriver driver(mWorld->getPhysicsWorld(), *ground());
    const sRun run = driver.drive(20.0f);
    // Full throttle on gentle meadows for 20 s: well over 200 m, on its wheels, never through the
    // ground.
    EXPECT_GT(run.distance, 200.0f);
    EXPECT_FLOAT_EQ(run.seconds, 20.0f - 1.0f / 60.0f);
    EXPECT_EQ(run.longestUpsideDown, 0.0f);
    EXPECT_LT(run.deepestBelowGround, 0.0f);
}

TEST_F(TrackDriveTest, EveryCataloguedTrackLoadsBuildsAndCanBeDrivenToItsEnd)
{
    const std::vector<sCatalogTrack> tracks = catalogTracks();
    EXPECT_EQ(tracks.size(), 20u);
    for (const sCatalogTrack& track : tracks)
    {
        SCOPED_TRACE(track.file);
        buildRace(track.file);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(ground()->getThemeName(), track.theme);
        EXPECT_EQ(mLevel->getEnvironmentName(), track.theme);
        const float length = ground()->getHeightfield()->getLength();
        if (track.length > 0.0f)
            EXPECT_FLOAT_EQ(length, track.length);
        EXPECT_GT(ground()->getRoadMeshCount(), 0u);
        EXPECT_GE(ground()->getSegmentCount(), size_t(length / 16.0f));
        for (const auto& node : mLevel->getNodes())
            EXPECT_NE(node->getTemplate(), nullptr);

        cTestDriver driver(mWorld->getPhysicsWorld(), *ground());
        const sRun run = driver.drive(length / 6.0f);
        std::printf("%s: %.0f m in %.1f s, %.2f s in the air at most, upside down %.2f s at most, chassis %.2f "
                    "above the ground at least\n",
                    track.file.c_str(), double(run.distance), double(run.seconds), double(run.longestAirborne),
                    double(run.longestUpsideDown), double(-run.deepestBelowGround));
        EXPECT_TRUE(run.finished) << run.distance << " m in " << run.seconds << " s";
        EXPECT_LT(run.longestUpsideDown, 0.5f);
        EXPECT_LT(run.deepestBelowGround, 0.0f);
    }
}
