#pragma once

#include "engine/root/cGameEngine.h"
#include "testing/TempDir.h"

#include <memory>

namespace root_test
{

// An engine over empty temporary data and user folders.
struct EngineFixture
{
    explicit EngineFixture(bool parallelTasks = true)
    {
        Tesk::sEngineSetup setup;
        setup.dataFolder = data.path();
        setup.userFolder = user.path();
        engine = std::make_unique<Tesk::cGameEngine>(parallelTasks, setup);
    }

    testing_support::TempDir data;
    testing_support::TempDir user;
    std::unique_ptr<Tesk::cGameEngine> engine;
};

} // namespace root_test
