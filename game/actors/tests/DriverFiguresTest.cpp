/*
 * Drives the maker of car figures through its interface: it creates figures in two AI modes,
 * dresses one in the player's skins, aims its look and ties it to a vehicle. After each step the
 * driver behind the figure is inspected.
 */
#include "game/actors/cActorDriver.h"
#include "game/actors/cDriverFigures.h"
#include "game/actors/tests/WalkerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using actors_test::WalkerFixture;

// The figures the cars seat are drivers: the maker the worlds hand their cars makes them.
TEST_F(WalkerFixture, CarsSeatDriversInThePlayersSkins)
{
    const actors_test::sPlayerInSkins player(mData);

    cDriverFigures maker;
    IDriverFigures* figures = &maker;
    Tesk::cSmartPtr<Tesk::cActorMesh> figure = figures->create(cActorBaseAI::eAIMode::Plain, "driver.h3d");
    // The raw pointer owns nothing; figure keeps the driver alive while the test uses it.
    auto* driver = dynamic_cast<cActorDriver*>(figure.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->getAIMode(), cActorBaseAI::eAIMode::Plain);
    // A figure that hangs on a body in the car: AI mode 3.
    Tesk::cSmartPtr<Tesk::cActorMesh> seated = figures->create(3, "driver.h3d");
    ASSERT_NE(dynamic_cast<cActorDriver*>(seated.get()), nullptr);
    EXPECT_EQ(static_cast<cActorDriver*>(seated.get())->getAIMode(), 3);
    EXPECT_EQ(seated->getRenderModelFilename(), "driver.h3d");
    mWorld->addActor(driver);

    figures->applyPlayerSkins(*driver);
    // Follows one mesh to its material and on to the name of its colour texture. Three body parts
    // are checked because each shows a different skin file.
    auto albedo = [&](const char* mesh) {
        const Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(meshNamed(*driver, mesh)));
        return Tesk::cRenderResource(material.getSamplerTexture("albedoMap")).getName();
    };
    EXPECT_EQ(albedo("head"), "models/driver/driver05.png");
    EXPECT_EQ(albedo("r_arm"), "models/driver/driver13.png");
    EXPECT_EQ(albedo("l_leg"), "models/driver/driver01.png");

    figures->setLook(*driver, Tesk::float3{1, 2, 3}, true);
    EXPECT_TRUE(driver->isLookAtActive());
    EXPECT_EQ(driver->getLookTarget(), (Tesk::float3{1, 2, 3}));
    // Switching the look off ignores the new point, so the earlier target stays stored.
    figures->setLook(*driver, Tesk::float3{9, 9, 9}, false);
    EXPECT_FALSE(driver->isLookAtActive());
    EXPECT_EQ(driver->getLookTarget(), (Tesk::float3{1, 2, 3}));

    Tesk::cSmartPtr<Tesk::cActor> car(new Tesk::cActor());
    figures->setVehicle(driver, car.get());
    EXPECT_EQ(driver->getVehicle(), car.get());
    // A missing figure must be tolerated; the call only has to return.
    figures->setVehicle(nullptr, car.get());
}

} // namespace
