#pragma once

#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cUserStorage.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiDriver.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a window asked of the menu state.
struct FakeDock : IDock
{
    std::vector<std::string> opened;
    // The parameter and flag of each opened window.
    std::vector<std::pair<int, bool>> arguments;
    std::vector<int> races;
    bool worldVisible = true;
    int rebuilds = 0;

    void openWindow(const char* name, int, int parameter, bool flag) override
    {
        opened.push_back(name);
        arguments.emplace_back(parameter, flag);
    }
    void showCar(int) override {}
    void setWorldViewVisible(bool visible) override { worldVisible = visible; }
    void setTopPanelVisible(bool) override {}
    void startRace(int mode) override { races.push_back(mode); }
    cGameWorldGarage* getGarageWorld() override { return nullptr; }
    cVoxelVolume* getCurrentVoxelModel() override { return nullptr; }
    void rebuildGarageWorld() override { ++rebuilds; }
};

// What a window asked of the application; registered for its lifetime.
struct FakeApp : IMenuApplication
{
    int saves = 0;
    int newsOpened = 0;
    int quits = 0;
    int unseenNews = 0;
    int32_t detail = 2;
    int safeModeMarkers = 0;
    // The detail level each pipeline change was made for.
    std::vector<int32_t> pipelines;

    FakeApp() { cSingleton<IMenuApplication>::mSingleton = this; }
    ~FakeApp() override { cSingleton<IMenuApplication>::mSingleton = nullptr; }
    void saveAll() override { ++saves; }
    int getUnseenNewsCount() const override { return unseenNews; }
    void openNewsPage() override { ++newsOpened; }
    void requestQuit() override { ++quits; }
    int32_t getDetailLevel() const override { return detail; }
    void setDetailLevel(int32_t level) override { detail = level; }
    void setSafeModeMarker() override { ++safeModeMarkers; }
    void applyRenderPipeline(bool) override { pipelines.push_back(detail); }
};

// A GUI of the design size with the services the windows reach: configuration, catalog and
// progress over a temporary folder, the fake application and dock.
struct MenuFixture
{
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user")};
    cGameData data;
    cUserData progress;
    FakeApp app;
    FakeDock dock;
    testing_support::GuiDriver driver;

    MenuFixture() { menus_test::makeArtImages(driver, {"images/popup_small.png"}); }

    // The message box on screen, or null.
    cMessageBox* messageBox() const { return driver.find<cMessageBox>(); }
    // Presses the box's button with the tag.
    void answer(int tag)
    {
        cMessageBox* box = messageBox();
        ASSERT_NE(box, nullptr);
        Tesk::cWidget* button = box->getPopup()->getChildByTag(tag);
        ASSERT_NE(button, nullptr);
        driver.tapWidget(button);
        driver.advance(0.05f);
    }
};
