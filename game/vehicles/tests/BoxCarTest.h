#pragma once

#include "engine/core/cObject.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "testing/BoxModel.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vehicle_test
{

// A car with box models in a world of the test's kind: the engine over a temporary data folder that
// holds the buggy's physics of the build as "car.xml", box render models made in memory, the game
// data of a vehicle catalog text (whose vehicle 7 is the car) and a player's progress.
template <class World> class BoxCarTest : public ::testing::Test
{
protected:
    // The engine, the catalog and the progress; the test then builds its models and its world.
    void startEngine(const char* catalog, size_t size)
    {
        ASSERT_TRUE(testing_support::GlContext::get().ok());
        mData.write("car.xml",
                    testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/vehicles/physics/buggy.xml"));
        Tesk::sEngineSetup setup;
        setup.dataFolder = mData.path();
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<Tesk::cGameEngine>(false, setup);
        mGameData = std::make_unique<cGameData>();
        ASSERT_TRUE(mGameData->parseVehicles(catalog, size));
        mUserData = std::make_unique<cUserData>();
    }
    void TearDown() override
    {
        mCar.reset();
        mWorld.reset();
        mUserData.reset();
        mGameData.reset();
        mModels.clear();
        mEngine.reset();
    }

    void writeData(const std::string& name, const std::string& text) { mData.write(name, text); }
    void buildModel(const char* name, float height = 1.0f) { testing_support::buildBoxModel(mModels, name, height); }

    // Vehicle 7 of the catalog added to the world, placed upright at `at` and awake; `body` (when
    // given) replaces its render model.
    cActorVehicle& placeCar(Tesk::float3 at, const char* body = nullptr)
    {
        mCar = Tesk::cSmartPtr<cActorVehicle>(static_cast<cActorVehicle*>(Tesk::createObject("cActorVehicle")));
        mCar->setVehicleInfo(mGameData->getVehicle(7));
        if (body != nullptr)
            mCar->setRenderModelFilename(body);
        mWorld->addActor(mCar.get());
        mCar->placeAt(at, btQuaternion::getIdentity());
        mCar->wakeUp();
        return *mCar;
    }

    testing_support::TempDir mData, mUser;
    std::unique_ptr<Tesk::cGameEngine> mEngine;
    std::vector<std::unique_ptr<Tesk::cRenderResource>> mModels;
    std::unique_ptr<cGameData> mGameData;
    std::unique_ptr<cUserData> mUserData;
    std::unique_ptr<World> mWorld;
    Tesk::cSmartPtr<cActorVehicle> mCar;
};

} // namespace vehicle_test
