/*
 * Checks how the driver actor behaves: walking and standing, looking around, noticing animals,
 * wearing skins, sinking under a parachute and showing an emote from a car seat. The tests put
 * actors into the fixture's world, give an order, push time forward in small steps and read the
 * state back. Where behaviour hangs on chance, a test reseeds rand() just before the call that
 * draws, so any new draw placed between the two would change the branch taken. The world's
 * occupancy grid and camera are shared between test and driver, and the grid is indexed by cell y
 * first, then cell x.
 */
#include "engine/core/cConfig.h"
#include "engine/physics/BulletVehicle.h"
#include "game/actors/tests/WalkerTestSupport.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "testing/FileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using actors_test::WalkerFixture;

namespace
{

class DriverTest : public WalkerFixture
{
protected:
    // Runs the owner's side of a driver in mode Plain: its state time, frame by frame.
    void run(cActorDriver& driver, float seconds, float dt = 0.05f)
    {
        // Time goes in whole steps, rounded up: 0.1 s at the default 0.05 makes two calls. The
        // timed tests leave a margin around their thresholds because t gathers rounding error.
        for (float t = 0; t < seconds; t += dt)
            driver.advanceStateTime(dt);
    }
    // A seed whose first draw (rand() / 2^31) lies in [lo, hi).
    static unsigned seedWithFirstDraw(double lo, double hi)
    {
        // There is no upper limit on the search, so the range must be wide enough for some seed to
        // hit it; an empty range would loop for good.
        for (unsigned seed = 1;; ++seed)
        {
            // The search itself reseeds rand() and uses up one draw, so the caller has to pass the
            // returned seed to srand() again before the code under test draws.
            srand(seed);
            // With RAND_MAX at 2^31 - 1 the quotient lies in [0, 1), so 1.0 as the upper bound
            // excludes nothing.
            const double r = double(rand()) / 2147483648.0;
            if (r >= lo && r < hi)
                return seed;
        }
    }
    // The name of the texture the mesh's material shows as "albedoMap", or "".
    static std::string albedoOf(H3DNodeId mesh)
    {
        const Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(mesh));
        const Tesk::cRenderResource texture(material.getSamplerTexture("albedoMap"));
        return texture.getName();
    }
};

// An actor of the animal class, as the driver recognises it.
class cFakeAnimal : public Tesk::cActor
{
public:
    Tesk::sClassInfo* getClass() const override
    {
        // The caller gets a pointer, so the info has to outlive the call. It is built once, on the
        // first call, and shared by all instances.
        static Tesk::sClassInfo info = [] {
            Tesk::sClassInfo i;
            i.name = "cActorAnimal";
            return i;
        }();
        return &info;
    }
};

TEST_F(DriverTest, WalkToSpotWalksThereThenFacesTheSpotAndStays)
{
    auto driver = addDriver(cActorBaseAI::eAIMode::FarmAvatar);
    driver->placeAtCell(5, 5);
    // The spot lies away from the target cell, -3 in x and +1 in z, so a driver at the cell's
    // centre has to turn to atan2(-3, 1), about -1.249 rad. A spot on the centre itself would give
    // no direction to check.
    const Tesk::float3 spot = garageCellCentre(7, 5, 0) + Tesk::float3{-3.0f, 0.0f, 1.0f};
    driver->walkToSpot(7, 5, spot);
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::Walk);
    EXPECT_FALSE(driver->getRoamFreely());
    EXPECT_TRUE(driver->isBusy());
    // At most 200 steps, 10 s in all: a driver that never arrives fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 200 && driver->getState() == cActorDriver::eDriverState::Walk; ++i)
        driver->update(0.05f);
    ASSERT_EQ(driver->getState(), cActorDriver::eDriverState::FaceSpot);
    EXPECT_EQ(driver->getCellX(), 7.0f);
    EXPECT_EQ(driver->getCellY(), 5.0f);
    EXPECT_TRUE(driver->getRoamFreely());
    const Tesk::float3 at = driver->getPosition();
    // Headings are measured from +z towards +x, which is why x comes first in atan2. The position
    // is read after arrival, so the angle starts from where the driver really stands.
    const float facing = std::atan2(spot.x - at.x, spot.z - at.z);
    EXPECT_FLOAT_EQ(driver->getTurnTo(), facing);
    // Five more seconds let the turn finish. Afterwards the heading equals the turn's goal and the
    // turn progress reads -1, its value with no turn under way.
    for (int i = 0; i < 100; ++i)
        driver->update(0.05f);
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::FaceSpot) << "stays until new orders";
    EXPECT_TRUE(driver->isBusy());
    EXPECT_FLOAT_EQ(driver->getHeading(), facing);
    EXPECT_EQ(driver->getTurnProgress(), -1.0f);
    EXPECT_EQ(driver->getPosition(), at);
}

// Standing at the spot: placed there facing -1.668 rad on the target cell; every 4 s it looks at
// the camera (draw <= 0.3) or at a point near itself.
TEST_F(DriverTest, PlaceAtSpotStandsThereAndLooksAroundEveryFourSeconds)
{
    auto driver = addDriver();
    // The target cell is set before placeAtSpot(), which marks that cell as occupied even though
    // the spot itself is given separately in world units.
    driver->setTargetCell(3, 4);
    const Tesk::float3 spot{10.0f, 0.25f, -5.0f};
    driver->setSpot(spot);
    driver->placeAtSpot();
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::StandAtSpot);
    EXPECT_EQ(driver->getPosition(), spot);
    EXPECT_FLOAT_EQ(driver->getTurnTo(), -1.668f);
    // A turn by angle a about the y axis has sin(a / 2) as its quaternion's y, here sin(-0.834),
    // about -0.741.
    EXPECT_NEAR(driver->getOrientation().y, std::sin(-1.668f / 2), 1e-6f);
    EXPECT_EQ(mWorld->mOccupancy[4][3], driver->getMark());
    EXPECT_TRUE(driver->isBusy());

    // Stops just short of the 4 s period, so the 0.1 s step below is the one that makes the first
    // draw.
    driver->advanceStateTime(3.9f);
    EXPECT_FALSE(driver->isLookAtActive());
    srand(seedWithFirstDraw(0.0, 0.3));
    driver->advanceStateTime(0.1f);
    EXPECT_TRUE(driver->isLookAtActive());
    EXPECT_EQ(driver->getLookTarget(), mWorld->mCamera);
    EXPECT_EQ(driver->getTimeInState(), 0.0f);

    // Starting at 0.31 keeps the draw clear of the 0.3 boundary. The state time was reset to 0 by
    // the last look, so a single step of 4 s completes the next period.
    srand(seedWithFirstDraw(0.31, 1.0));
    driver->advanceStateTime(4.0f);
    const Tesk::float3 d = driver->getLookTarget() - spot;
    EXPECT_GE(d.x, -0.5f);
    EXPECT_LT(d.x, 0.51f);
    EXPECT_GE(d.y, -0.1f);
    EXPECT_LT(d.y, 0.1f);
    EXPECT_GE(d.z, -0.5f);
    EXPECT_LT(d.z, 0.51f);
}

TEST_F(DriverTest, WalkForwardWalksFourCellsWithoutTurningAndWaitsForBlockedCells)
{
    auto driver = addDriver();
    driver->placeAtCell(5, 5);
    // Switched on beforehand so that the check below proves walkForward() clears it.
    driver->setLookAtActive(true);
    driver->walkForward();
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::WalkPath);
    EXPECT_FALSE(driver->isLookAtActive());
    EXPECT_EQ(driver->getPath(), (std::deque<cActorBaseAI::sPathCell>{{6, 5}, {7, 5}, {8, 5}, {9, 5}}));
    // This fills cell (7, 5), the second on the path. The driver can still enter (6, 5) and has to
    // stop there.
    mWorld->mOccupancy[5][7] = 999;
    run(*driver, 5.0f);
    EXPECT_EQ(driver->getCellX(), 6.0f) << "waits before the blocked cell";
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::WalkPath);
    // Freeing the cell is enough: the rest of the path survives the wait, and the walk resumes
    // without a new order.
    mWorld->mOccupancy[5][7] = 0;
    run(*driver, 10.0f);
    EXPECT_EQ(driver->getCellX(), 9.0f);
    EXPECT_EQ(driver->getState(), cActorBaseAI::kIdle) << "the walk ends in idle";
    EXPECT_FALSE(driver->isBusy());
    EXPECT_EQ(driver->getHeading(), 0.0f) << "a prepared walk never turns";
}

// Looking around: three times in four the nearest other actor between 3 and 20 units away, at
// the driver's own height; once in four the camera. The turn runs at 0.5 per second.
TEST_F(DriverTest, LookAroundPicksTheNearestActorInRangeOrTheCamera)
{
    auto driver = addDriver();
    driver->placeAtCell(10, 10);
    const Tesk::float3 at = driver->getPosition();
    auto tooNear = addDriver();
    // Two units away, under the minimum of 3, so the closest actor of all must be passed over.
    tooNear->setPosition(at + Tesk::float3{2.0f, 0.0f, 0.0f});
    auto far = addDriver();
    far->setPosition(at + Tesk::float3{0.0f, 0.0f, -25.0f});
    auto nearest = addDriver();
    // Six units away on the ground and about 6.7 with the height counted, so it beats the actor at
    // 8 either way. Its extra 3 units of height let the test tell the driver's own height from the
    // target's.
    nearest->setPosition(at + Tesk::float3{6.0f, 3.0f, 0.0f});
    auto second = addDriver();
    second->setPosition(at + Tesk::float3{-8.0f, 0.0f, 0.0f});

    srand(seedWithFirstDraw(0.0, 0.75));
    driver->nextState(cActorDriver::eDriverState::LookAround, true);
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::LookAround);
    EXPECT_TRUE(driver->isBusy());
    EXPECT_TRUE(driver->isLookAtActive());
    const Tesk::float3 target = driver->getLookTarget();
    EXPECT_EQ(target.x, nearest->getPosition().x);
    EXPECT_EQ(target.z, nearest->getPosition().z);
    EXPECT_NEAR(target.y, at.y, 0.1f) << "its own height, not the other's";
    EXPECT_FLOAT_EQ(driver->getTurnTo(), std::atan2(6.0f, 0.0f));
    // The turn needs 1 / 0.5 = 2 s. After 1.95 s it stands at about 0.975, so the state must still
    // hold; the next 0.1 s carries it past the end.
    run(*driver, 1.95f);
    EXPECT_EQ(driver->getState(), cActorDriver::eDriverState::LookAround);
    run(*driver, 0.1f);
    EXPECT_EQ(driver->getState(), cActorBaseAI::kIdle) << "idle once turned (2 s at 0.5 per second)";
    EXPECT_FALSE(driver->isBusy());

    srand(seedWithFirstDraw(0.75, 1.0));
    driver->nextState(cActorDriver::eDriverState::LookAround, true);
    EXPECT_EQ(driver->getLookTarget(), mWorld->mCamera);
}

// A choice of state 0: look around three times in four, walk once.
TEST_F(DriverTest, AChosenStateIsLookAroundOrWalkByTheDraw)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(seed);
        auto driver = addDriver();
        driver->placeAtCell(10, 10);
        srand(seed);
        // Repeats the draw the driver is expected to make. Seeding again with the same value makes
        // enterState() start from the same number, so the expected state is known for each seed.
        const int choice = rand() % 4;
        srand(seed);
        driver->enterState(0);
        EXPECT_EQ(driver->getState(),
                  choice == 3 ? cActorDriver::eDriverState::Walk : cActorDriver::eDriverState::LookAround);
        // Earlier drivers leave before the next seed is tried, and the update of zero seconds lets
        // no time pass.
        mWorld->removeActor(driver.get());
        mWorld->update(0.0f);
    }
}

// Every 10 s an idle or walking driver looks at the first animal between 1 and 4 units away and
// shows emote 2 for 5 s; the first check comes after 6 s.
TEST_F(DriverTest, DriversNoticeAnimalsNearThem)
{
    auto driver = addDriver();
    driver->placeAtCell(10, 10);
    const Tesk::float3 at = driver->getPosition();
    Tesk::cSmartPtr<cFakeAnimal> tooClose(new cFakeAnimal());
    // Half a unit is below the minimum distance of 1. This animal joins the world first, so being
    // first in order must not be enough to get noticed.
    tooClose->setPosition(at + Tesk::float3{0.5f, 0.0f, 0.0f});
    Tesk::cSmartPtr<cFakeAnimal> animal(new cFakeAnimal());
    animal->setPosition(at + Tesk::float3{0.0f, 0.2f, 3.0f});
    mWorld->addActor(tooClose.get());
    mWorld->addActor(animal.get());
    // 59 steps make 5.9 s, just before the first check. The longer step that follows reaches 6.05
    // s, clear of rounding error around 6.
    for (int i = 0; i < 59; ++i)
        driver->update(0.1f);
    EXPECT_EQ(driver->getEmoteTimer(), 0.0f);
    driver->update(0.15f);
    EXPECT_FLOAT_EQ(driver->getEmoteTimer(), 5.0f);
    EXPECT_TRUE(driver->isLookAtActive());
    EXPECT_EQ(driver->getLookTarget(), (Tesk::float3{at.x, 0.5f, at.z + 3.0f})) << "at least 0.5 high";
    EXPECT_FLOAT_EQ(driver->getAnimalCheckTimer(), 10.0f);

    // While busy in another state it checks again every half second.
    driver->walkForward();
    // Brings the emote timer to 0, so a nonzero value after the loop could only come from a new
    // sighting.
    driver->hideEmote();
    // 10.1 s outlasts the 10 s timer. No emote together with a timer of at most 0.5 shows the
    // short retry wait in place of another ten seconds.
    for (int i = 0; i < 101; ++i)
        driver->update(0.1f);
    EXPECT_EQ(driver->getEmoteTimer(), 0.0f);
    EXPECT_LE(driver->getAnimalCheckTimer(), 0.5f);
}

// Skins are clamped to 0 .. the largest catalogued id (12 here) and shown as texture skin + 1.
TEST_F(DriverTest, SkinsDressTheirPartsAndAreClampedToTheCatalog)
{
    std::string skins = "{";
    for (int i = 0; i <= 12; ++i)
        skins += (i ? ", \"" : "\"") + std::to_string(i) + "\": \"SKIN\"";
    mData.write("skins.json", skins + "}");
    cGameData data;
    data.loadSkins("skins.json");
    ASSERT_EQ(data.getMaxSkinId(), 12);

    auto driver = addDriver();
    struct Case
    {
        int32_t skin, part;
        std::vector<std::string> dressed; // meshes that get the texture
        const char* texture;
    };
    // Worked through: 40 is clamped to 12 and shown as driver13, -3 becomes 0 and gives driver01,
    // 5 is in range and gives driver06. Part 0 is the head, 1 the body with both arms, 2 the legs;
    // parts 3 and -1 must leave every mesh alone.
    for (const Case& c : std::vector<Case>{{40, 0, {"head"}, "models/driver/driver13.png"},
                                           {-3, 1, {"body", "r_arm", "l_arm"}, "models/driver/driver01.png"},
                                           {5, 2, {"r_leg", "l_leg"}, "models/driver/driver06.png"},
                                           {7, 3, {}, ""},
                                           {7, -1, {}, ""}})
    {
        SCOPED_TRACE(c.part);
        // Taken anew for each case because the skins add up: the head dressed by the first case
        // keeps its texture through the later ones.
        std::vector<std::string> before;
        for (const std::string& part : actors_test::driverParts())
            before.push_back(albedoOf(meshNamed(*driver, part)));
        applyDriverSkin(driver.get(), c.skin, c.part);
        for (size_t i = 0; i < actors_test::driverParts().size(); ++i)
        {
            const std::string& part = actors_test::driverParts()[i];
            const bool dressed = std::find(c.dressed.begin(), c.dressed.end(), part) != c.dressed.end();
            EXPECT_EQ(albedoOf(meshNamed(*driver, part)), dressed ? std::string(c.texture) : before[i]) << part;
        }
    }
    // The model's own material changes: a second figure of the model shows it too.
    auto other = addDriver();
    EXPECT_EQ(albedoOf(meshNamed(*other, "head")), "models/driver/driver13.png");
}

TEST_F(DriverTest, ParatrooperSinksUnderItsParachuteInThePlayersSkins)
{
    // The parachute's model has to exist before the trooper joins the world, since the parachute
    // is expected right after addActor().
    addModel(cActorParatrooper::kParachuteModel, {"canopy"}, 1.0f);
    const actors_test::sPlayerInSkins player(mData);

    Tesk::cSmartPtr<cActorParatrooper> trooper(new cActorParatrooper());
    trooper->setRenderModelFilename("driver.h3d");
    trooper->setPosition({1.0f, 30.0f, 2.0f});
    mWorld->addActor(trooper.get());
    ASSERT_NE(trooper->getParachute(), nullptr);
    EXPECT_EQ(trooper->getAIMode(), cActorBaseAI::eAIMode::Plain);
    // Texture numbers are skin + 1, so these three stand for skins 4, 12 and 0 on head, body and
    // legs.
    EXPECT_EQ(albedoOf(meshNamed(*trooper, "head")), "models/driver/driver05.png");
    EXPECT_EQ(albedoOf(meshNamed(*trooper, "body")), "models/driver/driver13.png");
    EXPECT_EQ(albedoOf(meshNamed(*trooper, "l_leg")), "models/driver/driver01.png");

    // Ten steps make one second, in which the trooper sinks 2.5 units, from 30 to 27.5.
    for (int i = 0; i < 10; ++i)
        trooper->update(0.1f);
    EXPECT_NEAR(trooper->getPosition().y, 30.0f - 2.5f, 1e-4f);
    float x, y, z, ty;
    trooper->getParachute()->getTransform(&x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    trooper->getModelNode()->getTransform(nullptr, &ty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ((Tesk::float3{x, y, z}), trooper->getPosition());
    EXPECT_EQ(ty, trooper->getPosition().y) << "the model follows";
    mWorld->removeActor(trooper.get());
    mWorld->update(0.0f);
    // The smart pointer still holds the trooper after its removal, so it can be asked whether it
    // let go of the parachute.
    EXPECT_EQ(trooper->getParachute(), nullptr);
}

// Low detail settings (LevelOfDetail 0 or 1) set render flag 8 on the driver's model.
TEST_F(DriverTest, LowDetailMarksTheDriverModel)
{
    Tesk::cConfig config("config.dat", "salt", "salt2");
    for (int32_t level : {0, 1, 2})
    {
        SCOPED_TRACE(level);
        // The level is set before the driver is added, and each level gets a new driver, because
        // the flag is read back with no update in between.
        config.setInt("LevelOfDetail", level);
        auto driver = addDriver();
        EXPECT_EQ(h3dGetNodeFlags(driver->getModelNode()->getNode()), level <= 1 ? 8 : 0);
    }
}

// A car with the driver's seat at (0.1, 0.8, -0.2) in its catalog record.
const char kCarCatalog[] = R"(<VEHICLES>
  <VEHICLE id="7" name="Buggy" driverx="0.1" drivery="0.8" driverz="-0.2">
    <CHASSIS><MESH name="body.h3d"/></CHASSIS><WHEELMESH name="wheel.h3d"/>
    <PHYSICS name="car.xml"/><WHEELPHYSICS name="wheel.xml" radius="0.35" width="0.3"/>
    <TUNING><ENGINE levels="5"/></TUNING>
  </VEHICLE>
</VEHICLES>)";

// The emote of a driver sitting in a car rides 1.1 above the catalog's seat, turned with the
// chassis; once the car is gone it floats over the driver's own model again.
TEST_F(DriverTest, SeatedDriversEmoteRidesOverTheCarsSeat)
{
    // The catalog names its files car.xml, body.h3d and wheel.h3d, so the physics file and both
    // models must be in place under those names before the car is set up.
    mData.write("car.xml",
                testing_support::readFileText(std::string(ACTORS_TEST_SOURCE_DATA) + "/vehicles/physics/buggy.xml"));
    buildModel("body.h3d", {"body"}, 1.0f);
    buildModel("wheel.h3d", {"wheel"}, 1.0f);
    cGameData data;
    // The length leaves out the literal's closing null character.
    ASSERT_TRUE(data.parseVehicles(kCarCatalog, sizeof kCarCatalog - 1));
    cUserData user;
    // Registration comes first because the car is then created by its class name.
    cActorVehicle::registerClass();
    Tesk::cSmartPtr<cActorVehicle> car(static_cast<cActorVehicle*>(Tesk::createObject("cActorVehicle")));
    car->setVehicleInfo(data.getVehicle(7));
    mWorld->addActor(car.get());
    car->placeAt({4.0f, 1.0f, 2.0f}, btQuaternion(btVector3(0, 1, 0), 1.2f));
    ASSERT_NE(car->getCarModel(), nullptr);
    mWorld->update(0.02f); // the chassis's motion state takes the placement in a step

    auto driver = addDriver(cActorBaseAI::eAIMode::SeatedDriver);
    driver->setPosition({-3.0f, 0.0f, 0.0f});
    driver->setVehicle(car.get());
    driver->showEmote(2, 5.0f);
    // An update of zero seconds places the emote without using up any of its 5 s.
    driver->update(0.0f);
    const btTransform chassis = car->getCarModel()->getChassisTransform();
    // The height is the seat's 0.8 plus 1.1. Multiplying by the chassis transform turns the offset
    // by 1.2 rad and then adds the car's position.
    const btVector3 seat = chassis * btVector3(0.1f, 1.9f, -0.2f);
    const float* m = nullptr;
    driver->getEmoteNode()->getTransformMatrices(nullptr, &m);
    // The matrix is stored by columns: elements 12 to 14 hold the position, and 0 and 2 belong to
    // the turned x axis, here about 0.362 and -0.932.
    EXPECT_NEAR(m[12], seat.x(), 1e-5f);
    EXPECT_NEAR(m[13], seat.y(), 1e-5f);
    EXPECT_NEAR(m[14], seat.z(), 1e-5f);
    EXPECT_NEAR(m[0], std::cos(1.2f), 1e-3f) << "turned with the chassis";
    EXPECT_NEAR(m[2], -std::sin(1.2f), 1e-3f);

    mWorld->removeActor(car.get());
    mWorld->update(0.0f);
    // Both the world's hold and the test's own are given up before the driver's next update, which
    // has to cope without the car.
    car.reset();
    driver->update(0.0f);
    driver->getEmoteNode()->getTransformMatrices(nullptr, &m);
    EXPECT_EQ((Tesk::float3{m[12], m[13], m[14]}), (Tesk::float3{-3.0f, 1.1f, 0.0f}));
    EXPECT_EQ(m[0], 1.0f);
}

} // namespace
