#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelVolume.h"
#include "game/worlds/tests/FarmTestSupport.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using farm_test::FarmWorldTest;
using Entry = cGameWorldGarage::sCarouselEntry;

constexpr uint32_t kGarageUnlocked = 0x01;

std::string describe(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& e : entries)
        text += "{" + std::to_string(e.vehicleId) + "," + std::to_string(e.carIndex) + (e.locked ? ",L" : "") +
                (e.special ? ",S" : "") + "}";
    return text;
}

// The catalogue's vehicles are 0-5, 9 and 10 in file order; 9 and 10 are special.
TEST_F(FarmWorldTest, TheCarouselHoldsThePlayersCarsTheAddCarEntryAndTheVehiclesStillToBeHad)
{
    freshProgress(0);
    mUserData->addCar(0, 0);
    EXPECT_EQ(describe(makeWorld().getCarousel()),
              "{0,0}{0,1}{1,-1,L}{2,-1,L}{3,-1,L}{4,-1,L}{5,-1,L}{9,-1,L,S}{10,-1,L,S}");
    EXPECT_EQ(mWorld->getOwnedVehicleIds(), std::vector<int32_t>{0});

    // The garage reward puts the add-car entry right after the player's cars.
    mUserData->setFeature(kGarageUnlocked);
    mWorld->rebuildCarList();
    EXPECT_EQ(describe(mWorld->getCarousel()),
              "{0,0}{0,1}{-1,-1}{1,-1,L}{2,-1,L}{3,-1,L}{4,-1,L}{5,-1,L}{9,-1,L,S}{10,-1,L,S}");

    // A player who owns every vehicle has nothing locked.
    for (int32_t id : mData->getVehicleIds())
        mUserData->addVehicle(id);
    mWorld->rebuildCarList();
    EXPECT_EQ(describe(mWorld->getCarousel()), "{0,0}{0,1}{-1,-1}");
    EXPECT_EQ(mWorld->getOwnedVehicleIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9, 10}));
}

TEST_F(FarmWorldTest, SteppingWrapsAndOnlyACarOfThePlayerBecomesTheCurrentCar)
{
    freshProgress(kGarageUnlocked);
    mUserData->addVehicle(1);
    mUserData->addCar(1, -2);
    mUserData->setCurrentCar(0);
    cGameWorldGarage& world = makeWorld();
    ASSERT_EQ(describe(world.getCarousel()), "{0,0}{1,1}{-1,-1}{2,-1,L}{3,-1,L}{4,-1,L}{5,-1,L}{9,-1,L,S}{10,-1,L,S}");
    EXPECT_EQ(world.getCarouselIndex(), 0);

    const struct
    {
        bool next;
        int32_t state, index, shown, current;
    } steps[] = {
        {true, IGarageHub::kEntryCar, 1, 1, 1},      {true, IGarageHub::kEntryAddCar, 2, -1, 1},
        {true, IGarageHub::kEntryLocked, 3, 2, 1},   {false, IGarageHub::kEntryAddCar, 2, -1, 1},
        {false, IGarageHub::kEntryCar, 1, 1, 1},     {false, IGarageHub::kEntryCar, 0, 0, 0},
        {false, IGarageHub::kEntryLocked, 8, 10, 0}, {true, IGarageHub::kEntryCar, 0, 0, 0},
        {false, IGarageHub::kEntryLocked, 8, 10, 0}, {false, IGarageHub::kEntryLocked, 7, 9, 0},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(std::to_string(s.index));
        EXPECT_EQ(s.next ? world.nextCar() : world.previousCar(), s.state);
        EXPECT_EQ(world.getCarouselIndex(), s.index);
        EXPECT_EQ(world.getShownVehicleId(), s.shown);
        EXPECT_EQ(mUserData->getCurrentCar(), s.current) << "the car the next race drives";
        EXPECT_EQ(world.getCarActor() != nullptr, s.shown >= 0);
        EXPECT_EQ(world.isCurrentEntryUnavailable(), s.state != IGarageHub::kEntryCar);
        EXPECT_EQ(world.isCarSpotEmpty(), s.state != IGarageHub::kEntryCar);
        EXPECT_EQ(world.getCurrentCarIndex(), s.state == IGarageHub::kEntryCar ? s.current : -1);
        // The add-car model stands on the spot for its entry and is parked away otherwise.
        if (s.shown == -1)
            ASSERT_NE(world.getAddCarModel(), nullptr);
        if (!world.getAddCarModel())
            continue;
        float x = 0, y = 0, z = 0, ry = 0;
        world.getAddCarModel()->getTransform(&x, &y, &z, nullptr, &ry, nullptr, nullptr, nullptr, nullptr);
        if (s.shown == -1)
        {
            EXPECT_FLOAT_EQ(x, 1.9f);
            EXPECT_FLOAT_EQ(z, 4.836f);
            EXPECT_NEAR(ry, 0.65f, 1e-4f);
        }
        else
            EXPECT_FLOAT_EQ(x, 100000.0f);
    }

    // From the last entry the carousel wraps to the first and its car becomes the current car.
    mUserData->setCurrentCar(1);
    while (world.getCarouselIndex() != 8)
        world.nextCar();
    EXPECT_EQ(mUserData->getCurrentCar(), 1);
    EXPECT_EQ(world.nextCar(), IGarageHub::kEntryCar);
    EXPECT_EQ(mUserData->getCurrentCar(), 0);
}

TEST_F(FarmWorldTest, AnEmptyCarouselDoesNotStep)
{
    mData->clear();
    mUserData.reset();
    mUserData = std::make_unique<cUserData>();
    cGameWorldGarage& world = makeWorld();
    ASSERT_EQ(world.getCarouselSize(), 0);
    const int32_t shown = world.getShownVehicleId();
    EXPECT_EQ(world.nextCar(), 0);
    EXPECT_EQ(world.previousCar(), 0);
    EXPECT_EQ(world.getCarouselIndex(), 0);
    EXPECT_EQ(world.getShownVehicleId(), shown);
}

TEST_F(FarmWorldTest, TheCarOnTheSpotIsAParkedShowCarWithThePlayersTuning)
{
    freshProgress(0);
    // The buggy's engine at its last level burns 2 units a second instead of 4 (its catalogue FUEL).
    mUserData->setCarUpgradeLevel(0, eUpgradeType::Engine, 4);
    cGameWorldGarage& world = makeWorld();
    cActorVoxelVehicle* car = world.getCarActor();
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->mFuelRate, 2.0f);
    EXPECT_EQ(car->getWorld(), &world);
    Tesk::BulletRigidBody* chassis = car->getCarModel()->getChassis();
    ASSERT_NE(chassis, nullptr);
    EXPECT_TRUE(chassis->getBody()->isKinematicObject());

    // On the spot at the vehicle's catalogue height, turned by the car yaw, frame after frame.
    for (float yaw : {190.0f, 90.0f, -30.0f})
    {
        SCOPED_TRACE(yaw);
        world.setCarYaw(yaw);
        frames(3);
        const btTransform t = chassis->getCenterOfMassTransform();
        EXPECT_NEAR(t.getOrigin().x(), 1.9f, 1e-4f);
        EXPECT_NEAR(t.getOrigin().y(), mData->getVehicle(0)->height, 1e-4f);
        EXPECT_NEAR(t.getOrigin().z(), 4.836f, 1e-4f);
        // The car's forward axis (+z) turned by the yaw about +y.
        const btVector3 forward = t.getBasis() * btVector3(0, 0, 1);
        const float r = yaw * 3.14159265f / 180.0f;
        EXPECT_NEAR(forward.x(), std::sin(r), 1e-4f);
        EXPECT_NEAR(forward.z(), std::cos(r), 1e-4f);
        EXPECT_NEAR(chassis->getAngularVelocity().length(), 0.0f, 1e-6f);
    }

    // A car taken off the spot goes to the parking place and out of the world.
    Tesk::cSmartPtr<cActorVoxelVehicle> gone(car);
    world.showCar(-5, -1, false, false);
    EXPECT_EQ(world.getCarActor(), nullptr);
    frames(1);
    EXPECT_EQ(gone->getWorld(), nullptr);
}

TEST_F(FarmWorldTest, GrantingAVehicleGivesTheNextCarAStockCarOfIt)
{
    freshProgress(0);
    cGameWorldGarage& world = makeWorld();
    world.giveVehicle(3);
    EXPECT_TRUE(mUserData->hasVehicle(3));
    ASSERT_EQ(mUserData->getCarCount(), 2);
    EXPECT_EQ(mUserData->getCarVehicle(1), 3);
    EXPECT_EQ(mUserData->getCarKind(1), -2);
    EXPECT_EQ(mUserData->getCurrentCar(), 1);
    EXPECT_EQ(mApp.saves, 1);
    EXPECT_EQ(describe(world.getCarousel()), "{0,0}{3,1}{1,-1,L}{2,-1,L}{4,-1,L}{5,-1,L}{9,-1,L,S}{10,-1,L,S}");
    EXPECT_EQ(world.getCarouselIndex(), 1);
    // Nothing more to grant: an owned vehicle, one the catalogue does not know, the add-car entry.
    EXPECT_FALSE(world.grantShownVehicle());
    world.giveVehicle(77);
    EXPECT_FALSE(mUserData->hasVehicle(77));
    world.showCar(IGarageHub::kAddCarEntry, -1, false, false);
    EXPECT_FALSE(world.grantShownVehicle());
    EXPECT_EQ(mUserData->getCarCount(), 2);
    EXPECT_EQ(mApp.saves, 1);
}

TEST_F(FarmWorldTest, TheLastAvailableCarSkipsLockedEntriesAndLockedImports)
{
    freshProgress(kGarageUnlocked);
    // An imported car of a vehicle the player does not own yet cannot be driven.
    mUserData->addCar(2, -3);
    mUserData->setCurrentCar(1);
    ASSERT_TRUE(mUserData->isCarVehicleLocked(1));
    cGameWorldGarage& world = makeWorld();
    EXPECT_EQ(world.getCarouselIndex(), 0);
    EXPECT_EQ(mUserData->getCurrentCar(), 0);
    EXPECT_EQ(world.getShownVehicleId(), 0);

    // With nothing to drive the carousel stays on its last entry.
    mUserData.reset();
    mUserData = std::make_unique<cUserData>();
    mUserData->addCar(2, -3);
    world.rebuildCarList();
    world.selectLastAvailableCar();
    EXPECT_EQ(world.getCarouselIndex(), world.getCarouselSize() - 1);
    EXPECT_EQ(world.getShownVehicleId(), 10);
}

TEST_F(FarmWorldTest, CraftedCarsAreNamedAfterTheirVehicleWithTheFirstFreeNumber)
{
    freshProgress(kGarageUnlocked);
    cGameWorldGarage& world = makeWorld();
    world.showCraftChassis();
    ASSERT_EQ(world.getShownVehicleId(), 0);
    ASSERT_NE(world.getCarActor(), nullptr);
    // The buggy has one body file: the choice starts on the empty body.
    world.startBodySelection();
    EXPECT_EQ(world.getCraftBodyIndex(), -1);
    world.buildCraftedCar();
    ASSERT_EQ(mUserData->getCarCount(), 2);
    EXPECT_EQ(mUserData->getCarKind(1), -1);
    EXPECT_STREQ(mUserData->getCarName(1), "HAY BUGGY01");
    EXPECT_EQ(mUserData->getCurrentCar(), 1);
    EXPECT_EQ(mApp.saves, 1);
    EXPECT_EQ(world.getCarouselIndex(), 1) << "the entry of the new car";
    const cVoxelVolume* empty = mUserData->getCarBody(1);
    ASSERT_NE(empty, nullptr);
    for (size_t i = 0; i < empty->getVoxelCount(); ++i)
        ASSERT_EQ(empty->getVoxels()[i], 0u) << "an empty body";

    // From the vehicle's own body.
    world.previousBody();
    EXPECT_EQ(world.getCraftBodyIndex(), 0);
    world.buildCraftedCar();
    EXPECT_EQ(mUserData->getCarKind(2), 0);
    EXPECT_STREQ(mUserData->getCarName(2), "HAY BUGGY02");
    const cVoxelVolume* body = mUserData->getCarBody(2);
    ASSERT_NE(body, nullptr);
    size_t blocks = 0;
    for (size_t i = 0; i < body->getVoxelCount(); ++i)
        blocks += body->getVoxels()[i] != 0 ? 1 : 0;
    EXPECT_GT(blocks, 100u);

    // A renamed car gives its number back.
    mUserData->setCarName(1, "MY RIDE");
    world.buildCraftedCar();
    EXPECT_STREQ(mUserData->getCarName(3), "HAY BUGGY01");
}

TEST_F(FarmWorldTest, ACraftedNameStaysWithinItsBoundAndDistinct)
{
    sVehicleInfo vehicle;
    const struct
    {
        std::string name;
        std::vector<std::string> taken;
        std::string expected;
    } cases[] = {
        {"HAY BUGGY", {"HAY BUGGY01", "HAY BUGGY03"}, "HAY BUGGY02"},
        {"", {}, "01"},
        // 97 bytes and two digits fill the 99 a name may have.
        {std::string(97, 'A'), {}, std::string(97, 'A') + "01"},
        {std::string(98, 'A'), {}, std::string(97, 'A') + "01"},
        {std::string(300, 'A'), {std::string(97, 'A') + "01"}, std::string(97, 'A') + "02"},
        // A character is never cut in half: the two-byte one at 96-97 goes whole.
        {std::string(96, 'A') + "\xC3\x84" + "B", {}, std::string(96, 'A') + "01"},
    };
    for (const auto& c : cases)
    {
        vehicle.name = c.name;
        const std::string name = cGameWorldGarage::craftedCarName(&vehicle, c.taken);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), cGameWorldGarage::kMaxCraftedName);
    }
    // A hundred cars of a long-named vehicle: the numbers go on, every name distinct and bounded.
    vehicle.name = std::string(200, 'Z');
    std::vector<std::string> taken;
    for (int i = 0; i < 100; ++i)
        taken.push_back(cGameWorldGarage::craftedCarName(&vehicle, taken));
    EXPECT_EQ(taken.back(), std::string(96, 'Z') + "100");
    EXPECT_EQ(cGameWorldGarage::craftedCarName(nullptr, taken), "Unnamed");
}

} // namespace
