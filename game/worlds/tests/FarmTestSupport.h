#pragma once

#include "engine/gui/cGuiManager.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/render/cRenderNode.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuApplication.h"
#include "game/worlds/cGameWorldGarage.h"
#include "game/worlds/tests/RaceServices.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace farm_test
{

// What the farm asked of the menu state: the windows it opened (name and int parameter).
struct FakeDock : IDock
{
    std::vector<std::pair<std::string, int>> opened;
    IGarageHub* world = nullptr;

    void openWindow(const char* name, int, int parameter, bool) override { opened.emplace_back(name, parameter); }
    void showCar(int) override {}
    void setWorldViewVisible(bool) override {}
    void setTopPanelVisible(bool) override {}
    void startRace(int) override {}
    IGarageHub* getGarageWorld() override { return world; }
    cVoxelVolume* getCurrentVoxelModel() override { return nullptr; }
    void rebuildGarageWorld() override {}
    IMenuApplication* app = nullptr;
    IMenuApplication* getApplication() override { return app; }
};

// The application as the farm sees it: the graphics detail and its pipeline, and the saves asked for.
struct FakeApp : IMenuApplication
{
    int32_t detail = 0;
    std::string pipeline = "forward.pipeline";
    int saves = 0;

    void saveAll() override { ++saves; }
    int getUnseenNewsCount() const override { return 0; }
    void openNewsPage() override {}
    void requestQuit() override {}
    int32_t getDetailLevel() const override { return detail; }
    const std::string& getPipelineName() const override { return pipeline; }
};

// A GUI touch event of the type (eGuiEventType) at a GUI point (y up).
inline Tesk::sGuiEvent touch(int32_t type, int32_t id, float x, float y)
{
    Tesk::sGuiEvent event;
    event.type = type;
    event.setInt(0, id);
    event.setPoint({x, y});
    return event;
}

// The engine, catalogs and progress of the build's data folder (a new player: the hay buggy as car
// 0), a 960 x 640 GUI of 160 DPI, and a farm world made on demand, on a later visit of the run
// unless a test says otherwise.
class FarmWorldTest : public ::testing::Test, protected race_test::cRaceServices
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(openServices(PEXARO_DATA_DIR, mUser.path(), 0));
        mUserData->load();
        const float insets[4] = {0, 0, 0, 0};
        cSingleton<Tesk::cGuiManager>::mSingleton->setScreenSize({960.0f, 640.0f}, insets, 160);
        cActorMovableAI::registerClass();
        cActorDriver::registerClass();
        cActorAnimal::registerClass();
        cGameWorldGarage::firstVisitStage() = 2;
    }
    void TearDown() override
    {
        mWorld.reset();
        closeServices();
        cGameWorldGarage::firstVisitStage() = 0;
    }
    cGameWorldGarage& makeWorld(int32_t detail = 0)
    {
        mWorld.reset();
        mApp.detail = detail;
        mApp.pipeline = detail == 0   ? "forward.pipeline"
                        : detail == 1 ? "forward_bloom.pipeline"
                                      : "forward_shadow_bloom.pipeline";
        mWorld = std::make_unique<cGameWorldGarage>(&mDock, &mApp);
        mDock.world = mWorld.get();
        return *mWorld;
    }
    // A new player's progress with the feature flags set.
    void freshProgress(uint32_t features)
    {
        mUserData.reset();
        mUserData = std::make_unique<cUserData>();
        mUserData->load();
        mUserData->setFeature(features);
    }
    void frames(int n, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < n; ++i)
            mWorld->update(dt);
    }
    // A tap (down and up) at the GUI point.
    void tap(float x, float y)
    {
        Tesk::sGuiEvent down = touch(Tesk::eGuiEventType::TouchBegan, 0, x, y);
        Tesk::sGuiEvent up = touch(Tesk::eGuiEventType::TouchEnded, 0, x, y);
        mWorld->onViewportTouch(nullptr, down);
        mWorld->onViewportTouch(nullptr, up);
    }
    // Where a farm point lies on the 960 x 640 GUI through the world's camera.
    Tesk::sGuiVec2 onScreen(const Tesk::float3& point) const
    {
        float x = 0, y = 0;
        EXPECT_TRUE(mWorld->getCamera()->worldToScreen(point, x, y));
        return {x * 960.0f, y * 640.0f};
    }

    testing_support::TempDir mUser;
    FakeDock mDock;
    FakeApp mApp;
    std::unique_ptr<cGameWorldGarage> mWorld;
};

} // namespace farm_test
