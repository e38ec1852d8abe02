/*
 * Stands in for everything around a menu window, so that a test can run one without the real farm,
 * menu state or application. MenuFixture builds the services and gives its dock the application; a
 * window is constructed with that dock and reaches the application and the farm through it. The
 * fakes carry out almost nothing: they note requests in logs, counters and plain fields, and
 * answer queries from fields the test sets. A test therefore sets the fields, drives the GUI
 * through the driver, then reads back what was noted.
 */
#pragma once

#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cUserStorage.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/cMessageBox.h"
#include "game/voxel/VoxelEditing.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiDriver.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The farm as the windows see it: the calls they made, in order ("focusSpot 0 tap", "nextCar", ...),
// and state the test sets. A farm point (x, y, z) lies on the screen at ((x + 25) / 50, (z + 25) / 50),
// behind the camera while `behind` is set.
struct FakeGarageHub : IGarageHub
{
    // Only methods that use call() appear here. Plain setters such as setHotSpotsEnabled,
    // setFirstVisitStage, setAddCarReturn and setBrushColor leave no entry, so check their fields
    // instead.
    std::vector<std::string> calls;
    // Changed by focusSpot alone: setOverviewCamera and resetView are logged but leave the last
    // spot in place.
    int32_t focus = -1;
    int32_t stage = 2;
    bool hotSpots = true;
    bool behind = false;
    int32_t shown = 0;
    // Fixed by the test; nextCar and previousCar do not move it.
    int32_t carouselIndex = 0;
    int32_t carouselSize = 1;
    // One value behind several answers, which keeps them consistent: with kEntryCar the current
    // car index is 0 and the spot is occupied; with any other value the index is -1 and the entry
    // counts as unavailable and the spot as empty.
    int32_t entryState = kEntryCar;
    bool addCarReturn = false;
    bool staged = true;
    // No method of the fake fires these; a test that needs the reaction has to fire the event
    // itself.
    tEvent emptyTap, viewReady, rewardStaged;

    void call(const std::string& text) { calls.push_back(text); }
    void focusSpot(int32_t spot, bool fromTap) override
    {
        call("focusSpot " + std::to_string(spot) + (fromTap ? " tap" : ""));
        focus = spot;
    }
    int32_t getFocusSpot() const override { return focus; }
    void setOverviewCamera() override { call("setOverviewCamera"); }
    void resetView(bool animate) override { call(std::string("resetView") + (animate ? " animate" : "")); }
    void resetCameraAfterFirstVisit() override { call("resetCameraAfterFirstVisit"); }
    bool areHotSpotsEnabled() const override { return hotSpots; }
    void setHotSpotsEnabled(bool enabled) override { hotSpots = enabled; }
    int32_t getFirstVisitStage() const override { return stage; }
    void setFirstVisitStage(int32_t value) override { stage = value; }
    bool worldToScreen(const Tesk::float3& p, float& x, float& y) const override
    {
        // Maps -25 .. 25 to 0 .. 1, so x = 0 gives 0.5 and x = 50 gives 1.5, without clamping. The
        // height p.y plays no part, and both outputs are written even when the result is false.
        x = (p.x + 25.0f) / 50.0f;
        y = (p.z + 25.0f) / 50.0f;
        return !behind;
    }
    tEvent& getEmptyTapEvent() override { return emptyTap; }
    tEvent& getViewReadyEvent() override { return viewReady; }
    tEvent& getRewardStagedEvent() override { return rewardStaged; }
    void rebuildCarList() override { call("rebuildCarList"); }
    void showCar(int32_t vehicle, int32_t car, bool locked, bool select) override
    {
        // Vehicle 1 with car 3, locked and selected, is logged as "showCar 1 3 locked select".
        // Only the vehicle is kept for getShownVehicleId.
        call("showCar " + std::to_string(vehicle) + " " + std::to_string(car) + (locked ? " locked" : "") +
             (select ? " select" : ""));
        shown = vehicle;
    }
    void showUserCar(int32_t vehicle) override
    {
        call("showUserCar " + std::to_string(vehicle));
        shown = vehicle;
    }
    // The comma operator logs first and then yields entryState, so the step's outcome is whatever
    // the test chose beforehand.
    int32_t nextCar() override { return call("nextCar"), entryState; }
    int32_t previousCar() override { return call("previousCar"), entryState; }
    void selectLastAvailableCar() override { call("selectLastAvailableCar"); }
    void giveVehicle(int32_t vehicle) override { call("giveVehicle " + std::to_string(vehicle)); }
    bool grantShownVehicle() override { return call("grantShownVehicle"), false; }
    void selectCarEntry(int32_t car) override { call("selectCarEntry " + std::to_string(car)); }
    bool isCurrentEntryUnavailable() const override { return entryState != kEntryCar; }
    bool isCarSpotEmpty() const override { return entryState != kEntryCar; }
    int32_t getCurrentCarIndex() const override { return entryState == kEntryCar ? 0 : -1; }
    int32_t getShownVehicleId() const override { return shown; }
    int32_t getCarouselIndex() const override { return carouselIndex; }
    int32_t getCarouselSize() const override { return carouselSize; }
    bool getAddCarReturn() const override { return addCarReturn; }
    void setAddCarReturn(bool set) override { addCarReturn = set; }
    void previousChassis() override { call("previousChassis"); }
    void nextChassis() override { call("nextChassis"); }
    void showCraftChassis() override { call("showCraftChassis"); }
    void previousBody() override { call("previousBody"); }
    void nextBody() override { call("nextBody"); }
    void startBodySelection() override { call("startBodySelection"); }
    void showCraftBody() override { call("showCraftBody"); }
    void buildCraftedCar() override { call("buildCraftedCar"); }
    // Constant answers: the logged chassis and body steps do not change them.
    int32_t getCraftChassisIndex() const override { return 0; }
    int32_t getCraftBodyIndex() const override { return -1; }
    // Returns the test's choice without firing rewardStaged, even when staged is true.
    bool presentReward(int32_t index) override { return call("presentReward " + std::to_string(index)), staged; }
    void setAvatarWalking(bool walk) override { call(std::string("setAvatarWalking ") + (walk ? "1" : "0")); }
    void placeAvatarAtSpot() override { call("placeAvatarAtSpot"); }
    void setPlayerSkin(int32_t skin, int32_t part) override
    {
        call("setPlayerSkin " + std::to_string(skin) + " " + std::to_string(part));
    }
    void setPlayerSkins() override { call("setPlayerSkins"); }
    void setEditingTool(int32_t tool) override
    {
        call("setEditingTool " + std::to_string(tool));
        editingTool = tool;
    }
    int32_t getEditingTool() const override { return editingTool; }
    void setEditorDelegate(IChassisEditorDelegate* delegate, Tesk::cWeakPtrBase* owner) override
    {
        // Neither pointer is owned. The owner is held weakly so that getEditorDelegate can stop
        // handing out the delegate once its owner is gone.
        editorDelegate = delegate;
        editorOwner = owner;
    }
    IChassisEditorDelegate* getEditorDelegate() const override { return editorOwner ? editorDelegate : nullptr; }
    void setBrushColor(uint32_t value, float r, float g, float b) override
    {
        brushValue = value;
        brushColor = {r, g, b};
    }
    void undoEdit() override { call("undoEdit"); }
    void resetCarBody() override { call("resetCarBody"); }
    // The test's own stack; undoEdit only logs and takes nothing from it.
    const cVoxelUndoStack& getEditUndo() const override { return undo; }
    void requestCarThumbnail(int32_t w, int32_t h, const tThumbnailDelegate&) override
    {
        // The delegate is never called, so no thumbnail arrives and the request stays pending.
        call("requestCarThumbnail " + std::to_string(w) + " " + std::to_string(h));
    }

    int32_t editingTool = 0;
    IChassisEditorDelegate* editorDelegate = nullptr;
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> editorOwner;
    uint32_t brushValue = 0;
    Tesk::float3 brushColor;
    cVoxelUndoStack undo;
};

// What a window asked of the menu state; the farm is null until a test gives one.
struct FakeDock : IDock
{
    std::vector<std::string> opened;
    // The parameter and flag of each opened window.
    std::vector<std::pair<int, bool>> arguments;
    std::vector<int> races;
    bool worldVisible = true;
    int rebuilds = 0;
    // Not owned: the test keeps the farm alive for as long as windows may use it.
    IGarageHub* world = nullptr;
    // The body of the car on the farm's spot, or none.
    cVoxelVolume* body = nullptr;

    void openWindow(const char* name, int, int parameter, bool flag) override
    {
        // Both lists grow together, so arguments[i] belongs to opened[i]. The unnamed number is
        // dropped.
        opened.push_back(name);
        arguments.emplace_back(parameter, flag);
    }
    void showCar(int) override {}
    void setWorldViewVisible(bool visible) override { worldVisible = visible; }
    void setTopPanelVisible(bool) override {}
    void startRace(int mode) override { races.push_back(mode); }
    IGarageHub* getGarageWorld() override { return world; }
    cVoxelVolume* getCurrentVoxelModel() override { return body; }
    // Counts the request only; world keeps pointing at the same farm.
    void rebuildGarageWorld() override { ++rebuilds; }
    // The application the windows are handed; null until a test gives one.
    IMenuApplication* app = nullptr;
    IMenuApplication* getApplication() override { return app; }
};

// What a window asked of the application; the tests hand it to the windows through FakeDock::app.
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
    // Whether the maker's store page opens.
    bool storePageOpens = false;
    // Run by saveAll after counting, for tests that store what is saved.
    std::function<void()> onSave;

    void saveAll() override
    {
        // Counted first, so onSave already sees the new number: 1 during the first save. The check
        // is needed because calling an empty std::function throws.
        ++saves;
        if (onSave)
            onSave();
    }
    bool openDeveloperStorePage() override { return storePageOpens; }
    int getUnseenNewsCount() const override { return unseenNews; }
    void openNewsPage() override { ++newsOpened; }
    void requestQuit() override { ++quits; }
    int32_t getDetailLevel() const override { return detail; }
    void setDetailLevel(int32_t level) override { detail = level; }
    void setSafeModeMarker() override { ++safeModeMarkers; }
    // Records the level at the moment of the call, so order shows: from 2, setDetailLevel(0)
    // followed by this gives {0}, the reverse order {2}.
    void applyRenderPipeline(bool) override { pipelines.push_back(detail); }
};

// A GUI of the design size with the services the windows reach: configuration, catalog and
// progress over a temporary folder, the fake application and dock.
struct MenuFixture
{
    // Declared first because files and config take their paths from it, and so removed last. The
    // driver is declared last and destroyed first, while the dock and application its windows
    // point to still exist.
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user")};
    cGameData data;
    cUserData progress;
    FakeApp app;
    FakeDock dock;
    testing_support::GuiDriver driver;

    MenuFixture()
    {
        dock.app = &app;
        // The message box's picture. Derived fixtures add their own windows' images afterwards,
        // since this constructor runs before theirs.
        menus_test::makeArtImages(driver, {"images/popup_small.png"});
    }

    void setCoins(int32_t amount)
    {
        // Empties the balance so that earlier amounts do not count. This relies on addCurrency
        // stopping at zero and on a balance of at most 1000000.
        progress.addCurrency(eCurrency::Coins, -1000000);
        progress.addCurrency(eCurrency::Coins, amount);
    }
    int32_t coins() const { return int32_t(progress.getCurrency(eCurrency::Coins)); }
    // The message box on screen, or null.
    cMessageBox* messageBox() const { return driver.find<cMessageBox>(); }
    // Presses the box's button with the tag.
    void answer(int tag)
    {
        cMessageBox* box = messageBox();
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_NE(box, nullptr);
        Tesk::cWidget* button = box->getPopup()->getChildByTag(tag);
        ASSERT_NE(button, nullptr);
        driver.tapWidget(button);
        // Gives the GUI a step to handle the answer, so callers can check right away that the box
        // is gone.
        driver.advance(0.05f);
    }
};
