/*
 * Keeps a carousel and a crafting choice in memory over the user and game data singletons, so menu
 * code can be driven through the garage hub calls. The inherited shown holds the vehicle on
 * display and carouselIndex the position in entries; the two are set separately, and
 * selectCarEntry brings the index back in line with shown. Entries are a snapshot, so code that
 * adds a vehicle or a car rebuilds the list before it selects. Crafting picks a chassis first,
 * which sets shown, and then a body, whose range depends on shown.
 */
#pragma once

#include "engine/core/cSingleton.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/tests/MenuFakes.h"

#include <string>
#include <vector>

// The farm's car spot without a world, over the progress and the catalog: a carousel of the
// player's cars, the add-car entry (with the garage unlocked) and the catalog's vehicles not owned,
// locked; car crafting over the owned vehicles and their bodies. Every call is also recorded as the
// recording fake does.
struct CarouselHub : FakeGarageHub
{
    struct sEntry
    {
        // Catalog id, or kAddCarEntry for the add-car entry.
        int32_t vehicle;
        // Index among the player's cars; -1 for the add-car entry and for locked vehicles.
        int32_t car;
        bool locked;
    };
    // The player's cars come first and in their own order, so entry i is car i; step relies on
    // this when it passes carouselIndex to setCurrentCar.
    std::vector<sEntry> entries;
    std::vector<int32_t> owned;
    // Position in owned, not a vehicle id.
    int32_t chassis = 0;
    // Body index of the shown vehicle; -1 is the empty body.
    int32_t body = -1;
    // buildCraftedCar builds nothing, as the world without a car on its spot.
    bool buildFails = false;
    // The application a crafted car is saved through, as the farm's; none until a test gives one.
    IMenuApplication* app = nullptr;

    // Reads both singletons, so they must exist before a hub is constructed.
    CarouselHub() { rebuildCarList(); }

    static cUserData& user() { return *cSingleton<cUserData>::mSingleton; }
    static const cGameData& data() { return *cSingleton<cGameData>::mSingleton; }
    static int32_t state(const sEntry& e)
    {
        return e.locked ? kEntryLocked : e.vehicle >= 0 ? kEntryCar : kEntryAddCar;
    }

    void rebuildCarList() override
    {
        call("rebuildCarList");
        entries.clear();
        owned.clear();
        for (int32_t i = 0; i < user().getCarCount(); ++i)
            entries.push_back({user().getCarVehicle(i), i, false});
        if (user().hasFeature(eFeatureFlag::GarageUnlocked))
            entries.push_back({kAddCarEntry, -1, false});
        for (int32_t id : data().getVehicleIds())
        {
            if (user().hasVehicle(id))
                owned.push_back(id);
            else
                entries.push_back({id, -1, true});
        }
    }
    void showCar(int32_t vehicleId, int32_t carIndex, bool, bool select) override
    {
        shown = vehicleId;
        if (select)
            selectCarEntry(carIndex);
    }
    void showUserCar(int32_t vehicleId) override { showCar(vehicleId, user().getCurrentCar(), false, true); }
    int32_t step(int32_t by)
    {
        if (entries.empty())
            return 0;
        const int32_t n = int32_t(entries.size());
        // The second modulo keeps a step back from 0 in range: with 5 entries, (-1 % 5 + 5) % 5 =
        // 4.
        carouselIndex = ((carouselIndex + by) % n + n) % n;
        const sEntry& e = entries[size_t(carouselIndex)];
        if (!e.locked && e.vehicle >= 0)
            user().setCurrentCar(carouselIndex);
        // No selection here, as carouselIndex already stands on the entry.
        showCar(e.vehicle, e.car, e.locked, false);
        return state(e);
    }
    int32_t nextCar() override { return step(1); }
    int32_t previousCar() override { return step(-1); }
    void selectLastAvailableCar() override
    {
        call("selectLastAvailableCar");
        const int32_t n = int32_t(entries.size());
        for (int32_t k = 0; k < n; ++k)
        {
            // Runs from the end, so the newest usable car wins; if none qualifies, nothing
            // changes.
            const int32_t i = n - 1 - k;
            const sEntry& e = entries[size_t(i)];
            if (!e.locked && !user().isCarVehicleLocked(e.car) && e.vehicle >= 0)
            {
                carouselIndex = i;
                if (e.car >= 0)
                    user().setCurrentCar(e.car);
                showCar(e.vehicle, e.car, false, false);
                return;
            }
        }
    }
    void giveVehicle(int32_t vehicleId) override
    {
        call("giveVehicle " + std::to_string(vehicleId));
        // Set first because grantShownVehicle works on shown.
        shown = vehicleId;
        grantShownVehicle();
        selectCarEntry(user().getCurrentCar());
    }
    bool grantShownVehicle() override
    {
        if (shown < 0 || !data().getVehicle(shown) || user().hasVehicle(shown))
            return false;
        user().addVehicle(shown);
        user().setCurrentCar(user().addCar(shown, eCarKind::Stock));
        // Moves the vehicle from the locked entries to the owned ones; carouselIndex is left for
        // the caller to set.
        rebuildCarList();
        return true;
    }
    void selectCarEntry(int32_t carIndex) override
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].vehicle == shown && (carIndex < 0 || entries[i].car == carIndex))
            {
                carouselIndex = int32_t(i);
                return;
            }
    }
    bool isCurrentEntryUnavailable() const override
    {
        if (shown == kAddCarEntry)
            return true;
        for (const sEntry& e : entries)
            if (e.locked && e.vehicle == shown)
                return true;
        return false;
    }
    bool isCarSpotEmpty() const override { return isCurrentEntryUnavailable() || shown < 0; }
    int32_t getCurrentCarIndex() const override
    {
        for (const sEntry& e : entries)
            if (e.vehicle == shown)
                return e.car;
        return -1;
    }
    int32_t getShownVehicleId() const override { return shown; }
    int32_t getCarouselSize() const override { return int32_t(entries.size()); }

    void previousChassis() override
    {
        call("previousChassis");
        if (owned.empty())
            return;
        chassis = chassis <= 0 ? int32_t(owned.size()) - 1 : chassis - 1;
        showCraftChassis();
    }
    void nextChassis() override
    {
        call("nextChassis");
        if (owned.empty())
            return;
        chassis = chassis + 1 < int32_t(owned.size()) ? chassis + 1 : 0;
        showCraftChassis();
    }
    void showCraftChassis() override
    {
        call("showCraftChassis");
        // Falls back to vehicle 0 when chassis is outside owned, as with an empty list.
        shown = chassis < 0 ? 0 : chassis < int32_t(owned.size()) ? owned[size_t(chassis)] : 0;
    }
    int32_t bodies() const
    {
        const sVehicleInfo* v = data().getVehicle(shown);
        return v ? v->getChassisMeshCount() : 0;
    }
    void previousBody() override
    {
        call("previousBody");
        // With two bodies this runs -1, 1, 0, -1; with none it stays at -1.
        body = (body < 0 ? bodies() : body) - 1;
    }
    void nextBody() override
    {
        call("nextBody");
        body = body + 1 < bodies() ? body + 1 : -1;
    }
    void startBodySelection() override
    {
        call("startBodySelection");
        // Starting from 0 and stepping once opens on body 1 when there are two, and on the empty
        // body when there is one.
        body = 0;
        nextBody();
    }
    void buildCraftedCar() override
    {
        call("buildCraftedCar");
        if (buildFails)
            return;
        // The chosen body is stored as the car's kind, -1 included.
        const int32_t car = user().addCar(shown, body);
        const sVehicleInfo* v = data().getVehicle(shown);
        user().setCarName(car, v ? (v->getName() + "01").c_str() : "Unnamed");
        user().setCurrentCar(car);
        // Saved after the car is added, named and made current, so one save covers all three.
        if (app != nullptr)
            app->saveAll();
        // The new car has no entry until the rebuild, so selecting it has to come after.
        rebuildCarList();
        selectCarEntry(car);
    }
    int32_t getCraftChassisIndex() const override { return chassis; }
    int32_t getCraftBodyIndex() const override { return body; }
};
