// The farm world's car spot: the carousel of the player's cars, the add-car entry and the vehicles
// still to be had, the car parked on the spot, and car crafting.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/data/CatalogBody.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Hands out the program-wide instance of T. It can be null, so each caller here tests the pointer
// and falls back: without progress there are no player cars, without game data no catalogue
// vehicles.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Feature bit asked of the progress; rebuildCarList adds the add-car entry only when it is set.
constexpr uint32_t kGarageUnlocked = 0x01;
// Passed to addCar in place of a body index when a vehicle is granted. It lies below the crafting
// range, which starts at -1 for the empty body.
constexpr int32_t kStockCar = -2;
// The parked car's steered wheels, turned for the show.
constexpr float kShowSteering = 0.35f;
// The add-car model's turn about the vertical axis (radians).
constexpr float kAddCarTurn = 0.65f;
// Factor from degrees to radians: the car yaw is kept in degrees, while Bullet's quaternion takes
// radians.
constexpr float kDegrees = 3.14159265f / 180.0f;

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string cutUtf8(const std::string& text, size_t max)
{
    // Past this test the text is longer than max, so text[end] below is a valid index.
    if (text.size() <= max)
        return text;
    // text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back. Example: bytes 61 C3 A9 with max 2 start at A9,
    // step back to C3 and leave just 61.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
} // namespace

// --- the carousel ---

void cGameWorldGarage::rebuildCarList()
{
    // The order of the entries matters: the player's cars come first, so a car's carousel index
    // equals its car index, and stepCarousel relies on that. Then come the add-car entry and the
    // vehicles not owned, as locked ones. Example: two cars, the feature set, catalogue 5, 7, 9
    // with 5 owned gives car 0, car 1, add-car, 7, 9, and the owned list holds 5. mCarouselIndex
    // is left alone, so callers select an entry afterwards.
    mCarousel.clear();
    mOwnedVehicleIds.clear();
    const cUserData* progress = service<cUserData>();
    const cGameData* data = service<cGameData>();
    if (progress)
        for (int32_t i = 0; i < progress->getCarCount(); ++i)
            mCarousel.push_back({progress->getCarVehicle(i), i, false, false});
    if (progress && progress->hasFeature(kGarageUnlocked))
        mCarousel.push_back({kAddCarEntry, -1, false, false});
    if (data)
        for (int32_t id : data->getVehicleIds())
        {
            // Without progress no vehicle counts as owned, and the whole catalogue is listed as
            // locked.
            if (progress && progress->hasVehicle(id))
                mOwnedVehicleIds.push_back(id);
            else
                mCarousel.push_back({id, -1, true, cGameData::isSpecialVehicle(id)});
        }
}

void cGameWorldGarage::showCar(int32_t vehicleId, int32_t carIndex, bool locked, bool select)
{
    // Has to run before mShownVehicleId changes: without force it parks the model only if the id
    // still shown is the add-car entry.
    hideAddCarModel(false);
    mShownVehicleId = vehicleId;
    // Comes after the new id is set, because selectCarEntry looks for entries of mShownVehicleId.
    if (select)
        selectCarEntry(carIndex);
    removeCarActor();
    if (vehicleId == kAddCarEntry)
    {
        // Loaded on first use and then kept; later visits only move it back from the parking
        // place. If loading fails the pointer stays null, the spot stays bare and the next visit
        // tries again.
        if (!mAddCarModel)
        {
            Tesk::cRenderResourceModel model(kAddCarModel, 0);
            model.loadNow();
            if (model.isLoaded())
                mAddCarModel = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), model);
        }
        if (mAddCarModel)
            mAddCarModel->setTransform(kCarSpotX, 0.0f, kCarSpotZ, 0.0f, kAddCarTurn, 0.0f, 1.0f, 1.0f, 1.0f);
    }
    else if (vehicleId >= 0)
        showCarActor(vehicleId, carIndex, locked);
}

void cGameWorldGarage::showUserCar(int32_t vehicleId)
{
    const cUserData* progress = service<cUserData>();
    showCar(vehicleId, progress ? progress->getCurrentCar() : 0, false, true);
}

namespace
{
int32_t entryState(const cGameWorldGarage::sCarouselEntry& entry)
{
    // Tested first, since a locked entry also has a vehicle id of 0 or more and would otherwise
    // pass for a car.
    if (entry.locked)
        return cGameWorldGarage::kEntryLocked;
    return entry.vehicleId >= 0 ? cGameWorldGarage::kEntryCar : cGameWorldGarage::kEntryAddCar;
}
} // namespace

int32_t cGameWorldGarage::stepCarousel(int32_t step)
{
    if (mCarousel.empty())
        return kEntryAddCar;
    // Adding count keeps the remainder from going negative: from index 0 with step -1 and 5
    // entries, (0 - 1 + 5) % 5 is 4.
    const int32_t count = int32_t(mCarousel.size());
    // Wraps round at both ends (an index outside the list starts over at the end stepped towards).
    if (mCarouselIndex < 0 || mCarouselIndex >= count)
        mCarouselIndex = step > 0 ? 0 : count - 1;
    else
        mCarouselIndex = (mCarouselIndex + step + count) % count;
    const sCarouselEntry entry = mCarousel[size_t(mCarouselIndex)];
    // Only the player's own cars become the current car; the add-car entry and locked vehicles can
    // be looked at without changing the progress. The carousel index serves as car index here
    // because rebuildCarList puts the cars first.
    if (!entry.locked && entry.vehicleId >= 0)
        if (cUserData* progress = service<cUserData>())
            progress->setCurrentCar(mCarouselIndex);
    // No selection is asked for, as mCarouselIndex already points at this entry.
    showCar(entry.vehicleId, entry.carIndex, entry.locked, false);
    return entryState(entry);
}

int32_t cGameWorldGarage::nextCar()
{
    return stepCarousel(1);
}

int32_t cGameWorldGarage::previousCar()
{
    return stepCarousel(-1);
}

void cGameWorldGarage::selectLastAvailableCar()
{
    if (mCarousel.empty())
        return;
    cUserData* progress = service<cUserData>();
    const int32_t count = int32_t(mCarousel.size());
    // An entry is usable when it is a car, not locked in the list, and its vehicle is not locked
    // in the progress either.
    const auto usable = [progress](const sCarouselEntry& entry) {
        if (entry.locked || entry.vehicleId < 0)
            return false;
        return !(entry.carIndex >= 0 && progress && progress->isCarVehicleLocked(entry.carIndex));
    };
    // If no entry is usable, the last one is shown whatever it is. Otherwise the scan runs from
    // the end: with car 0, car 1, add-car and a locked vehicle, it stops at car 1.
    int32_t found = count - 1;
    for (int32_t step = 0; step < count; ++step)
    {
        const int32_t i = count - 1 - step;
        if (usable(mCarousel[size_t(i)]))
        {
            found = i;
            break;
        }
    }
    mCarouselIndex = found;
    const sCarouselEntry entry = mCarousel[size_t(found)];
    if (!entry.locked && entry.carIndex >= 0 && progress)
        progress->setCurrentCar(entry.carIndex);
    showCar(entry.vehicleId, entry.carIndex, entry.locked, false);
}

void cGameWorldGarage::giveVehicle(int32_t vehicleId)
{
    mShownVehicleId = vehicleId;
    // The result is ignored on purpose of flow: a vehicle already owned grants nothing, yet the
    // current car's entry is still looked up. The actor on the spot is not exchanged here; that
    // takes a showCar call.
    grantShownVehicle();
    const cUserData* progress = service<cUserData>();
    selectCarEntry(progress ? progress->getCurrentCar() : -1);
}

bool cGameWorldGarage::grantShownVehicle()
{
    cUserData* progress = service<cUserData>();
    const cGameData* data = service<cGameData>();
    // An owned vehicle is refused, so a repeated call adds no second car.
    if (mShownVehicleId < 0 || !progress || !data || !data->getVehicle(mShownVehicleId) ||
        progress->hasVehicle(mShownVehicleId))
        return false;
    progress->addVehicle(mShownVehicleId);
    progress->setCurrentCar(progress->addCar(mShownVehicleId, kStockCar));
    if (mApp)
        mApp->saveAll();
    // The new car moves the add-car entry and the locked vehicles along by one, and the granted
    // vehicle loses its locked entry. mCarouselIndex keeps its old number, so a caller must select
    // again, as giveVehicle does.
    rebuildCarList();
    return true;
}

void cGameWorldGarage::selectCarEntry(int32_t carIndex)
{
    // A negative carIndex accepts the first entry of the shown vehicle. If nothing matches, the
    // index stays as it was.
    for (size_t i = 0; i < mCarousel.size(); ++i)
        if (mCarousel[i].vehicleId == mShownVehicleId && (carIndex < 0 || mCarousel[i].carIndex == carIndex))
        {
            mCarouselIndex = int32_t(i);
            return;
        }
}

bool cGameWorldGarage::isCurrentEntryUnavailable() const
{
    if (mShownVehicleId == kAddCarEntry)
        return true;
    return std::any_of(mCarousel.begin(), mCarousel.end(), [this](const sCarouselEntry& entry) {
        return entry.locked && entry.vehicleId == mShownVehicleId;
    });
}

bool cGameWorldGarage::isCarSpotEmpty() const
{
    // A locked vehicle counts as empty although its model may stand on the spot. mCar is null when
    // the vehicle had no record or could not be built.
    return isCurrentEntryUnavailable() || mCar == nullptr;
}

int32_t cGameWorldGarage::getCurrentCarIndex() const
{
    for (const sCarouselEntry& entry : mCarousel)
        if (entry.vehicleId == mShownVehicleId)
            return entry.carIndex;
    // Locked entries and the add-car entry carry -1 as well, so -1 means that no car of the player
    // is shown.
    return -1;
}

// --- the car on the spot ---

void cGameWorldGarage::hideAddCarModel(bool force)
{
    // The model is moved away rather than deleted, so showCar can reuse it. With force it is
    // parked whatever id is shown, which crafting uses to clear the spot.
    if (mAddCarModel && (mShownVehicleId == kAddCarEntry || force))
        mAddCarModel->setTransform(kParking.x, kParking.y, kParking.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

void cGameWorldGarage::removeCarActor()
{
    if (!mCar)
        return;
    // This local reference keeps the car alive once mCarHold lets go, until removeActor has
    // returned. mCar is cleared first, so the other methods already see an empty spot during the
    // removal.
    Tesk::cSmartPtr<cActorVoxelVehicle> car(mCar);
    mCar = nullptr;
    mCarHold.reset();
    // A car whose build failed has no model, and then there is nothing to move to the parking
    // place.
    if (car->getCarModel())
    {
        car->detachDriver();
        car->placeAt(kParking, btQuaternion::getIdentity());
    }
    removeActor(car.get());
}

bool cGameWorldGarage::createCarActor(int32_t vehicleId)
{
    const cGameData* data = service<cGameData>();
    const sVehicleInfo* info = data ? data->getVehicle(vehicleId) : nullptr;
    if (!info)
    {
        Tesk::logMessage(Tesk::kLogError, "Farm: vehicle %d is not in the catalog; no car on the spot", vehicleId);
        return false;
    }
    // The previous car must have been removed before this, as showCar and showCraftChassis do;
    // otherwise mCar would lose track of it while the world's list still held it.
    mCarHold = new cActorVoxelVehicle();
    mCar = mCarHold.get();
    // Another body is on the spot now, so its first edit has to store it whole before single cells
    // can be stored.
    mEditStoredWhole = false;
    mCar->setPosition(kCarSpot);
    mCar->setVehicleInfo(info);
    mCar->setDriverFigures(&mDriverFigures);
    mCar->mDetailLevel = mDetailLevel;
    mCar->mLowDetailSmoke = mDetailLevel < 1 ? 1 : 0;
    // Kept for placeCar, which uses it as the height of the chassis.
    mCarHeight = info->height;
    return true;
}

void cGameWorldGarage::spawnCarActor(int32_t vehicleId)
{
    if (!mCar)
        return;
    addActor(mCar);
    Tesk::BulletVehicle* model = mCar->getCarModel();
    // The model is expected once addActor returns. On failure the actor is removed again and mCar
    // becomes null, so callers test mCar after this call.
    if (mCar->getWorld() != this || model == nullptr)
    {
        Tesk::logMessage(Tesk::kLogError, "Farm: the car of vehicle %d could not be built", vehicleId);
        removeCarActor();
        return;
    }
    mCar->setBrake(1.0f);
    mCar->setWheelsLocked(true);
    mCar->setSteering(0, kShowSteering);
    model->setEngineRunning(false);
    mCar->setSmoothSuspension(false);
    mCar->setSuspensionSoundsMuted(true);
    // The saved wheel values go on first and the tuning after them, so that the tuning has the
    // last word.
    restoreWheelParams(mCar->getSavedWheelParams(), *model);
    if (const cGameData* data = service<cGameData>())
        if (const sVehicleInfo* info = data->getVehicle(vehicleId))
            mCar->applyTuning(*info);
    // A kinematic body is not moved by gravity or contacts in Bullet; the car stays where placeCar
    // puts it.
    if (Tesk::BulletRigidBody* chassis = model->getChassis())
        chassis->setKinematic();
}

void cGameWorldGarage::showCarActor(int32_t vehicleId, int32_t carIndex, bool locked)
{
    if (!createCarActor(vehicleId))
        return;
    // Without a car index the body is looked up by vehicle. Either way it is set before the spawn;
    // setting one later needs a model rebuild, as in showCraftBody.
    if (carIndex == -1)
        setBodyFromCarousel(locked);
    else if (cUserData* progress = service<cUserData>())
        mCar->setVoxelBody(progress->getCarBody(carIndex));
    spawnCarActor(vehicleId);
    if (!mCar)
        return;
    placeCar();
    // Settled before the first frame draws it.
    mCar->postPhysicsUpdate(0.02f);
    mCar->update(0.02f);
}

void cGameWorldGarage::setBodyFromCarousel(bool locked)
{
    // Locked vehicles get no body from the progress and keep the one the actor was created with.
    if (locked || !mCar)
        return;
    for (const sCarouselEntry& entry : mCarousel)
        if (entry.vehicleId == mShownVehicleId)
        {
            if (entry.carIndex >= 0)
                if (cUserData* progress = service<cUserData>())
                    mCar->setVoxelBody(progress->getCarBody(entry.carIndex));
            return;
        }
}

void cGameWorldGarage::placeCar()
{
    if (!mCar || !mCar->getCarModel())
        return;
    mCar->setDriverLookTarget(getCameraPosition());
    Tesk::BulletRigidBody* chassis = mCar->getCarModel()->getChassis();
    if (!chassis || !chassis->getBody())
        return;
    // The yaw is in degrees: 190 becomes about 3.316 radians. The transform is absolute, so
    // repeated calls do not add up.
    const btQuaternion turn(btVector3(0.0f, 1.0f, 0.0f), mCarYaw * kDegrees);
    chassis->setTransform(btTransform(turn, btVector3(kCarSpotX, mCarHeight, kCarSpotZ)));
    chassis->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
}

// --- car crafting ---

void cGameWorldGarage::previousChassis()
{
    const int32_t count = int32_t(mOwnedVehicleIds.size());
    if (count == 0)
        return;
    // Steps back and wraps from 0, or from a negative index, to the last owned vehicle.
    mCraftChassisIndex = mCraftChassisIndex <= 0 ? count - 1 : mCraftChassisIndex - 1;
    showCraftChassis();
}

void cGameWorldGarage::nextChassis()
{
    const int32_t count = int32_t(mOwnedVehicleIds.size());
    if (count == 0)
        return;
    // Past the end or from a negative index it starts again at 0: with 3 vehicles, 2 leads to 0.
    mCraftChassisIndex = mCraftChassisIndex + 1 >= count || mCraftChassisIndex < 0 ? 0 : mCraftChassisIndex + 1;
    showCraftChassis();
}

void cGameWorldGarage::showCraftChassis()
{
    removeCarActor();
    hideAddCarModel(true);
    // A negative index means no chassis is chosen: the spot is left empty and the shown id is 0.
    if (mCraftChassisIndex < 0)
    {
        mShownVehicleId = 0;
        return;
    }
    // An index beyond the owned list falls back to vehicle 0.
    const int32_t vehicleId =
        size_t(mCraftChassisIndex) < mOwnedVehicleIds.size() ? mOwnedVehicleIds[size_t(mCraftChassisIndex)] : 0;
    mShownVehicleId = vehicleId;
    if (!createCarActor(vehicleId))
        return;
    spawnCarActor(vehicleId);
    placeCar();
}

void cGameWorldGarage::previousBody()
{
    const cGameData* data = service<cGameData>();
    const sVehicleInfo* info = data ? data->getVehicle(mShownVehicleId) : nullptr;
    if (!info)
        return;
    const int32_t count = info->getChassisMeshCount();
    // The cycle includes -1, the empty body. With 3 meshes it runs 2, 1, 0, -1, 2; with none it
    // stays at -1.
    mCraftBodyIndex = (mCraftBodyIndex < 0 ? count : mCraftBodyIndex) - 1;
    showCraftBody();
}

void cGameWorldGarage::nextBody()
{
    const cGameData* data = service<cGameData>();
    const sVehicleInfo* info = data ? data->getVehicle(mShownVehicleId) : nullptr;
    if (!info)
        return;
    const int32_t count = info->getChassisMeshCount();
    // The same cycle forwards: with 3 meshes -1, 0, 1, 2, then -1 again.
    mCraftBodyIndex = mCraftBodyIndex + 1 < count ? mCraftBodyIndex + 1 : -1;
    showCraftBody();
}

void cGameWorldGarage::startBodySelection()
{
    // nextBody steps on from 0 at once, so the first body shown is 1, or the empty one if the
    // vehicle has fewer than two meshes.
    mCraftBodyIndex = 0;
    nextBody();
}

void cGameWorldGarage::showCraftBody()
{
    if (!mCar)
        return;
    const cGameData* data = service<cGameData>();
    const sVehicleInfo* info = data ? data->getVehicle(mShownVehicleId) : nullptr;
    // Body index -1 is the empty body, as a custom car begun empty has.
    const std::unique_ptr<cVoxelVolume> body = info ? makeCatalogBody(*info, mCraftBodyIndex) : nullptr;
    if (!body)
        return;
    // The catalogue body is freed when this method returns, so the steps below work on the volume
    // the car reports as its own. The face flags are refreshed before the model is rebuilt from
    // it.
    mCar->setVoxelBody(body.get());
    cVoxelVolume* own = mCar->getVoxelBody();
    if (!own)
        return;
    own->updateFaceFlags();
    mCar->rebuildBodyModel();
}

std::string cGameWorldGarage::craftedCarName(const sVehicleInfo* vehicle, const std::vector<std::string>& takenNames)
{
    if (!vehicle)
        return "Unnamed";
    // n never needs to pass the number of names taken: one of the first count + 1 is free.
    for (size_t n = 1;; ++n)
    {
        // Two digits at least, more from 100 on; 24 bytes hold the longest 64-bit number. With
        // Truck01 and Truck02 taken, the name Truck becomes Truck03.
        char number[24];
        std::snprintf(number, sizeof(number), "%02zu", n);
        // The vehicle's name gives way to the number, so every candidate stays distinct and the
        // whole fits the name's bound.
        const std::string name = cutUtf8(vehicle->getName(), kMaxCraftedName - std::strlen(number)) + number;
        if (std::find(takenNames.begin(), takenNames.end(), name) == takenNames.end())
            return name;
    }
}

void cGameWorldGarage::buildCraftedCar()
{
    cUserData* progress = service<cUserData>();
    // Nothing is added without a car on the spot or without progress.
    if (!mCar || !progress)
        return;
    const int32_t car = progress->addCar(mCar->mVehicleId, mCraftBodyIndex);
    if (progress->isCustomCar(car))
    {
        std::vector<std::string> taken;
        // The new car is already in the list, so its own name is left out of the taken ones.
        for (int32_t i = 0; i < progress->getCarCount(); ++i)
            if (i != car)
                taken.emplace_back(progress->getCarName(i));
        const cGameData* data = service<cGameData>();
        progress->setCarName(car, craftedCarName(data ? data->getVehicle(mCar->mVehicleId) : nullptr, taken).c_str());
    }
    progress->setCarBody(car, mCar->getVoxelBody());
    progress->setCurrentCar(car);
    // Saved after name, body and current car are set, so the save holds the finished car.
    if (mApp)
        mApp->saveAll();
    rebuildCarList();
    // Finds the new entry through mShownVehicleId, which showCraftChassis set to the crafted
    // vehicle.
    selectCarEntry(car);
}
