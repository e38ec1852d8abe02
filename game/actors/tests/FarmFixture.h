#pragma once

#include "engine/render/cRenderResources.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/tests/FarmTestWorld.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actors_test
{

// The renderer starts once per process on the context current then.
inline bool glReady()
{
    static const bool ok = testing_support::GlContext::get().ok();
    return ok;
}

// An engine over temporary folders, a farm test world and models made in memory.
class FarmFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glReady());
        Tesk::sEngineSetup setup;
        setup.dataFolder = mData.path();
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<Tesk::cGameEngine>(false, setup);
        buildModel("walker.h3d", {"box"}, 1.0f);
        mWorld = std::make_unique<cFarmTestWorld>();
    }
    void TearDown() override
    {
        mWorld.reset();
        mResources.clear();
        mEngine.reset();
    }

    void buildModel(const std::string& name, const std::vector<std::string>& meshNames, float height)
    {
        buildStackedModel(mResources, name, meshNames, height);
    }

    testing_support::TempDir mData, mUser;
    std::unique_ptr<Tesk::cGameEngine> mEngine;
    std::vector<std::unique_ptr<Tesk::cRenderResource>> mResources;
    std::unique_ptr<cFarmTestWorld> mWorld;
};

} // namespace actors_test
