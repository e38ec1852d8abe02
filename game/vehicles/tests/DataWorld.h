#pragma once

#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "testing/TempDir.h"

#include <memory>

namespace vehicle_test
{

// The engine over the build's data folder (its baked models, physics and materials) and a world
// with physics whose ground is the infinite plane y = 0.
struct sDataWorld
{
    void startEngine()
    {
        Tesk::sEngineSetup setup;
        setup.dataFolder = PEXARO_DATA_DIR;
        setup.userFolder = user.path();
        engine = std::make_unique<Tesk::cGameEngine>(false, setup);
    }
    void startWorld()
    {
        world = std::make_unique<Tesk::cGameWorld>(false, false, true);
        world->getPhysicsWorld()->addGroundPlane();
    }
    void run(float seconds)
    {
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i)
            world->update(1.0f / 60);
    }

    testing_support::TempDir user;
    std::unique_ptr<Tesk::cGameEngine> engine;
    std::unique_ptr<Tesk::cGameWorld> world;
};

} // namespace vehicle_test
