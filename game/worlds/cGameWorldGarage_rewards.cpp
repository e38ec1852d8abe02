// The farm grown by the rewards: the models every presented reward added or removed, the staging of
// the next reward (buildings rising, the ground's light cross-fading, gifts, animals walking in, a
// car driving onto the spot, clothes to try on) and its camera.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorParticle.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Null until the singleton exists, so the callers here test the result before using it.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Matched as a substring of a model name in buildFarm: a model containing it takes the place of
// the plain house.
constexpr const char* kHousePhase = "House_Phase";
constexpr const char* kFeedTutorialDone = "feedTutorialDone";
// The avatar's emote while a reward arrives, and for how long.
constexpr int32_t kCheerEmote = 2;
constexpr float kCheerSeconds = 3.0f;

// These types carry their content as mesh actions. The test also decides who fires
// mRewardStagedEvent: settlePendingObjects for these types, presentReward itself for the others.
bool isMeshReward(int32_t type)
{
    return type == eRewardType::Meshes || type == eRewardType::Garage || type == eRewardType::ProTracks;
}

// The first action of the type as an integer, or the fallback without one.
int32_t actionNumber(const sRewardInfo& reward, int32_t actionType, int32_t fallback)
{
    // The fallback covers a missing action, not a bad argument: text that does not start with a
    // number gives 0 from strtol.
    for (const sRewardAction& action : reward.actions)
        if (action.type == actionType)
            return int32_t(std::strtol(action.argument.c_str(), nullptr, 10));
    return fallback;
}

// Takes the first equal name out of the list.
void eraseFirst(std::vector<std::string>& names, const std::string& name)
{
    // One removal cancels one addition. A name listed twice and removed once stays in the list
    // once.
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end())
        names.erase(found);
}

bool feedTutorialDone()
{
    const Tesk::cConfig* config = service<Tesk::cConfig>();
    // A missing config counts as not done, so animal rewards keep bringing corn in that case.
    return config && config->getIntOr(kFeedTutorialDone, 0) != 0;
}
} // namespace

// The farm cell kind of each animal type.
const int32_t cGameWorldGarage::kAnimalCellKinds[cActorAnimal::kTypeCount] = {8, 6, 10, 9, 11, 12, 13, 14, 15};

// --- the farm as the presented rewards left it ---

void cGameWorldGarage::buildFarm()
{
    // The ground goes in first and unanimated because setGroundLightmap at the end looks it up by
    // name among the static objects, and without it the lightmap would be skipped.
    addGarageObject(kGroundModel, false);
    addGarageObject(kBackgroundModel, false);
    addGarageObject(kHouseModel, false);

    const cGameData* data = service<cGameData>();
    cUserData* progress = service<cUserData>();
    // Used as the index of the last presented reward, inclusive: a value of 2 replays rewards 0, 1
    // and 2. Without user data, -1 keeps the loop from running at all.
    const int32_t presented = progress ? progress->mGiftsOpened : -1;
    std::string lightmap;
    bool skinsAdded = false;
    for (int32_t index = 0; data && index <= presented; ++index)
    {
        const sRewardInfo* reward = data->getReward(index);
        if (!reward)
            continue;
        if (isMeshReward(reward->type))
        {
            // The names are collected here and resolved after the loop, so a model that was added
            // and later removed is not loaded at all. Animated additions join the plain ones,
            // since nothing rises while the farm is rebuilt.
            for (const sRewardAction& action : reward->actions)
                switch (action.type)
                {
                case eRewardActionType::RemoveMesh:
                    mPendingRemovals.push_back(action.argument);
                    break;
                case eRewardActionType::AddMesh:
                case eRewardActionType::AddAnimatedMesh:
                    mPendingAdditions.push_back(action.argument);
                    break;
                case eRewardActionType::RemoveAnimatedMesh:
                    mPendingAnimatedRemovals.push_back(action.argument);
                    break;
                case eRewardActionType::SetLightmap:
                    // Each later reward overwrites the name, so the light of the last one that set
                    // it is applied, once, after the loop.
                    lightmap = action.argument;
                    break;
                default:
                    break;
                }
        }
        else if (reward->type == eRewardType::Animals)
        {
            const int32_t type = actionNumber(*reward, eRewardActionType::AddAnimals, 0);
            // The amount is capped at the group's slots: with four slots, a reward of six animals
            // fills numbers 0 to 3.
            for (int32_t number = 0; number < reward->amount && number < kAnimalSlots; ++number)
            {
                int32_t cellX = -1;
                int32_t cellY = -1;
                animalCell(type, number, cellX, cellY);
                spawnFarmCell(cellX, cellY, animalCellKind(type), true, number, false);
            }
        }
        else if (reward->type == eRewardType::Skins && progress)
        {
            // Skins of rewards already presented are granted again if the user data lacks them.
            for (const sRewardAction& action : reward->actions)
            {
                const int32_t skin = int32_t(std::strtol(action.argument.c_str(), nullptr, 10));
                if (!progress->ownsSkin(skin))
                {
                    progress->addSkin(skin);
                    // Ownership is read back after the grant, so a skin that could not be added
                    // does not cause a save each time the farm is built.
                    skinsAdded = skinsAdded || progress->ownsSkin(skin);
                }
            }
        }
    }
    if (skinsAdded && mApp)
        mApp->saveAll();

    // What a later reward took away again never shows.
    for (const std::string& name : mPendingRemovals)
        eraseFirst(mPendingAdditions, name);
    // Plain and animated additions share one list, so the animated removals have to be taken out
    // of it as well.
    for (const std::string& name : mPendingAnimatedRemovals)
        eraseFirst(mPendingAdditions, name);
    for (const std::string& name : mPendingAdditions)
    {
        // Tested on the additions that survived the removals, so the plain house stays if no phase
        // is left. A second phase model finds the house already gone and removeGarageObject
        // returns without effect.
        if (name.find(kHousePhase) != std::string::npos)
            removeGarageObject(kHouseModel);
        addGarageObject(name, false);
    }
    // These lists also serve the animated staging. Names left here would be applied a second time
    // by settlePendingObjects when the next reward settles.
    mPendingRemovals.clear();
    mPendingAnimatedRemovals.clear();
    mPendingAdditions.clear();

    if (!lightmap.empty())
        setGroundLightmap(lightmap, false);
}

int32_t cGameWorldGarage::animalCellKind(int32_t type)
{
    // An unknown type takes the kind of type 0, the same fallback animalCell uses, so kind and
    // place still match.
    return type >= 0 && type < cActorAnimal::kTypeCount ? kAnimalCellKinds[type] : kAnimalCellKinds[0];
}

void cGameWorldGarage::animalCell(int32_t type, int32_t number, int32_t& cellX, int32_t& cellY) const
{
    // Set before the early returns below, so the caller reads (-1, -1) whenever the animal has no
    // place.
    cellX = -1;
    cellY = -1;
    // An unknown type stands where the pugs do; numbers past the group's four slots and the unset
    // (0, 0) slots have no place on the farm.
    if (type < 0 || type >= cActorAnimal::kTypeCount)
        type = 0;
    if (number < 0 || number >= kAnimalSlots)
        return;
    // The table is flat, one run of kAnimalSlots pairs per type: with four slots, type 2 and
    // number 1 read entry 2 * 4 + 1 = 9.
    const int32_t* pair = kCellPairs[type * kAnimalSlots + number];
    if (pair[0] == 0 && pair[1] == 0)
        return;
    cellX = pair[0];
    cellY = pair[1];
}

// --- presenting one reward ---

bool cGameWorldGarage::presentReward(int32_t index)
{
    activateNewAnimals();
    const bool staged = stageReward(index);
    const cGameData* data = service<cGameData>();
    // A negative index is taken as the first reward, exactly as in stageReward, so both look at
    // the same entry.
    const sRewardInfo* reward = data ? data->getReward(std::max(index, 0)) : nullptr;
    // Mesh rewards tell when their last building has risen.
    if (!reward || !isMeshReward(reward->type))
        mRewardStagedEvent.fire();
    // The two flags differ: the return value says the reward was presented, mStaged says a camera
    // target was set. Mesh rewards return true with mStaged false, so they get no pose of their
    // own here but still focus the reward spot below.
    if (staged && mStaged)
    {
        if (reward && reward->type != eRewardType::Skins)
            if (cActorDriver* avatar = mAvatar.get())
                avatar->stopWalking();
        sCameraPose pose;
        pose.setOrbit(mRewardTarget.x, mRewardTarget.y, mRewardTarget.z, mRewardDistance, mRewardYaw, mRewardPitch);
        pose.fov = 60.0f;
        mBlender.startTransition(pose, 1.0f);
    }
    else
    {
        // Clears the target and angles of an earlier reward, and also those of a car whose grant
        // failed after its camera had been set.
        mRewardTarget = {-1.0f, -1.0f, -1.0f};
        mRewardDistance = mRewardYaw = mRewardPitch = 0.0f;
        mStaged = false;
    }
    focusSpot(staged ? kSpotReward : kSpotOverview, true);
    return staged;
}

bool cGameWorldGarage::stageReward(int32_t index)
{
    // Reset before any early return, so a camera target from the previous reward is not taken for
    // this one.
    mStaged = false;
    const cGameData* data = service<cGameData>();
    const sRewardInfo* reward = data ? data->getReward(std::max(index, 0)) : nullptr;
    if (!reward)
        return false;
    cUserData* progress = service<cUserData>();
    cActorDriver* avatar = mAvatar.get();
    switch (reward->type)
    {
    case eRewardType::Animals:
    {
        if (avatar)
            avatar->showEmote(kCheerEmote, kCheerSeconds);
        const int32_t type = actionNumber(*reward, eRewardActionType::AddAnimals, 0);
        // Without an avatar no animal is spawned and mStaged stays false, yet the corn and the
        // gift particles below are still given and the reward counts as presented.
        for (int32_t number = 0; avatar && number < reward->amount && number < kAnimalSlots; ++number)
        {
            int32_t cellX = -1;
            int32_t cellY = -1;
            animalCell(type, number, cellX, cellY);
            // A slot that could not be filled is skipped; the remaining numbers are still tried.
            if (!spawnFarmCell(cellX, cellY, animalCellKind(type), false, number, number == 0))
                continue;
            mRewardTarget.y += 4.0f;
            walkAvatarTo(false);
            mStaged = true;
        }
        // Until the first feeding every animal reward brings the corn to feed it.
        if (progress && !feedTutorialDone())
            progress->addCurrency(eCurrency::Corn, 1);
        spawnGiftParticles(*reward);
        // Written field by field because setRewardCamera would also set mStaged and replace the
        // target, marking the reward staged even when no animal was placed.
        mRewardDistance = 8.0f;
        mRewardYaw = 90.0f;
        mRewardPitch = 45.0f;
        return true;
    }
    case eRewardType::Car:
    {
        const int32_t vehicle = actionNumber(*reward, eRewardActionType::AddCar, 0);
        // Checked before the sound and before the current car is removed, so a car already owned
        // leaves the farm untouched and presentReward returns to the overview.
        if (!progress || progress->hasVehicle(vehicle))
            return false;
        playSound("sounds/ignition.wav", 0.75f);
        if (avatar)
            avatar->showEmote(kCheerEmote, kCheerSeconds);
        // The car on show has to go before the new one is created, as there is one spot for both.
        removeCarActor();
        createCarActor(vehicle);
        spawnCarActor(vehicle);
        giveVehicle(vehicle);
        // Read back from the user data after giveVehicle. If the grant did not take, false is
        // returned although setRewardCamera sets mStaged, and presentReward then drops the camera
        // again.
        const bool granted = progress->hasVehicle(vehicle);
        // Holds a marker here instead of a vehicle id, as it does for the skins below.
        mShownVehicleId = kCarRewardOnShow;
        walkAvatarTo(true);
        setRewardCamera(kCarRewardTarget, 6.0f, 165.0f, 14.0f);
        return granted;
    }
    case eRewardType::Skins:
        mShownVehicleId = kAvatarCloseUp;
        placeAvatarAtSpot();
        if (progress)
        {
            // Copies the three parts worn now before the new skins are added, so mSkinSlots holds
            // the outfit from before the reward.
            for (int32_t part = 0; part < 3; ++part)
                mSkinSlots[part] = progress->getDriverSkin(part);
            // The argument of each action is read as a skin number whatever the action's type, so
            // a skins reward must not carry other kinds of action.
            for (const sRewardAction& action : reward->actions)
                progress->addSkin(int32_t(std::strtol(action.argument.c_str(), nullptr, 10)));
        }
        if (mApp)
            mApp->saveAll();
        setRewardCamera(kAvatarSpot, 2.4f, 110.0f, 14.0f);
        return true;
    case eRewardType::Garage:
    case eRewardType::ProTracks:
    case eRewardType::Meshes:
        // The garage and the challenge tracks open with their buildings.
        if (reward->type != eRewardType::Meshes)
        {
            // The unlock is stored and saved before the buildings start to rise, so leaving the
            // game during the animation does not lose it.
            if (progress)
                progress->setFeature(reward->type == eRewardType::Garage ? eFeatureFlag::GarageUnlocked
                                                                         : eFeatureFlag::ProTracksUnlocked);
            if (mApp)
                mApp->saveAll();
        }
        // If nothing rises, this call settles the meshes and fires mRewardStagedEvent before it
        // returns, so listeners can run before the gifts are queued and the car list is rebuilt.
        applyRewardMeshes(*reward, true);
        spawnGiftParticles(*reward);
        // The carousel gains its add-car entry.
        if (reward->type == eRewardType::Garage)
            rebuildCarList();
        return true;
    default:
        return false;
    }
}

// Records the camera without moving it. presentReward starts the transition from these fields once
// stageReward has returned true.
void cGameWorldGarage::setRewardCamera(const Tesk::float3& target, float distance, float yaw, float pitch)
{
    mStaged = true;
    mRewardTarget = target;
    mRewardDistance = distance;
    mRewardYaw = yaw;
    mRewardPitch = pitch;
}

void cGameWorldGarage::applyRewardMeshes(const sRewardInfo& reward, bool animated)
{
    if (animated)
        playSound("sounds/gift.wav", 0.75f);
    // First pass. When animated, plain additions and removals wait in the pending lists until the
    // last building has risen, so the old model stays visible meanwhile; otherwise they take
    // effect at once.
    for (const sRewardAction& action : reward.actions)
        switch (action.type)
        {
        case eRewardActionType::RemoveMesh:
            if (animated)
                mPendingRemovals.push_back(action.argument);
            else
                removeGarageObject(action.argument);
            break;
        case eRewardActionType::AddMesh:
            if (animated)
                mPendingAdditions.push_back(action.argument);
            else
                addGarageObject(action.argument, false);
            break;
        // Queued in both modes, since the model it names may be added by the second pass below. An
        // animated one is dropped by onRiseFinished when its rise ends, an unanimated one right
        // after that pass.
        case eRewardActionType::RemoveAnimatedMesh:
            mPendingAnimatedRemovals.push_back(action.argument);
            break;
        default:
            break;
        }
    // Second pass, after all names of the reward are queued, so onRiseFinished finds complete
    // lists whichever building finishes first.
    for (const sRewardAction& action : reward.actions)
        if (action.type == eRewardActionType::AddAnimatedMesh)
            addGarageObject(action.argument, animated);

    // With nothing rising, because the reward has no animated mesh or its model failed to load,
    // onRiseFinished would not be called for it. Settling at once keeps mRewardStagedEvent from
    // being lost.
    if (!animated)
    {
        for (const std::string& name : mPendingAnimatedRemovals)
            removeGarageObject(name);
        mPendingAnimatedRemovals.clear();
    }
    else if (mAnimatingObjects.empty())
        settlePendingObjects();

    // The first lightmap action decides and ends the loop, even if its name is empty, in which
    // case the light stays as it is.
    for (const sRewardAction& action : reward.actions)
        if (action.type == eRewardActionType::SetLightmap)
        {
            if (!action.argument.empty())
                setGroundLightmap(action.argument, animated);
            break;
        }
}

void cGameWorldGarage::settlePendingObjects()
{
    // Additions come before removals. removeGarageObject takes the first match and new objects are
    // appended, so a name in both lists loses its older copy and keeps the new one.
    for (const std::string& name : mPendingAdditions)
        addGarageObject(name, false);
    for (const std::string& name : mPendingRemovals)
        removeGarageObject(name);
    // Emptied before the event fires: a listener that presents the next reward fills these lists
    // again, and clearing them afterwards would throw its names away.
    mPendingAdditions.clear();
    mPendingRemovals.clear();
    mRewardStagedEvent.fire();
}

// --- the farm's objects ---

void cGameWorldGarage::addGarageObject(const std::string& name, bool animated)
{
    // Both failures, no render world and a model that cannot be loaded, leave the lists unchanged
    // without telling the caller. applyRewardMeshes therefore checks mAnimatingObjects instead of
    // assuming a rise has begun.
    if (!getRenderWorld())
        return;
    Tesk::cRenderResourceModel model(name.c_str(), 0);
    model.loadNow();
    if (!model.isLoaded())
    {
        Tesk::logMessage(Tesk::kLogWarning, "Farm: model %s cannot be loaded", name.c_str());
        return;
    }
    auto node = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), model);
    // Origin, no rotation, unit scale: where a model stands on the farm comes from its own
    // geometry.
    node->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    registerGarageObject(name, std::move(node), animated);
}

void cGameWorldGarage::registerGarageObject(const std::string& name, std::unique_ptr<Tesk::cRenderNodeModel> node,
                                            bool animated)
{
    // The object owns the node from here on. It enters exactly one of the two lists, and a rising
    // one moves to the static list in onRiseFinished.
    Tesk::cSmartPtr<sGObject> object(new sGObject(name, std::move(node)));
    if (animated)
    {
        object->startRise();
        object->finished.addListener(fastdelegate::MakeDelegate(this, &cGameWorldGarage::onRiseFinished), this);
        mAnimatingObjects.push_back(object);
    }
    else
        mStaticObjects.push_back(object);
}

void cGameWorldGarage::removeGarageObject(const std::string& name)
{
    // Searches the static objects alone, so a model still rising is not found. Of several with the
    // same name the oldest goes; an unknown name does nothing.
    const auto found = std::find_if(mStaticObjects.begin(), mStaticObjects.end(),
                                    [&name](const Tesk::cSmartPtr<sGObject>& object) { return object->name == name; });
    if (found == mStaticObjects.end())
        return;
    (*found)->node.reset();
    mStaticObjects.erase(found);
}

Tesk::cRenderNodeModel* cGameWorldGarage::findGarageObjectModel(const std::string& name, bool take)
{
    const auto found = std::find_if(mStaticObjects.begin(), mStaticObjects.end(),
                                    [&name](const Tesk::cSmartPtr<sGObject>& object) { return object->name == name; });
    if (found == mStaticObjects.end())
        return nullptr;
    // Fetched before the release and the erase, after which the object may be gone. Without take
    // the object keeps ownership, and the pointer is valid until the model is removed from the
    // farm.
    Tesk::cRenderNodeModel* node = (*found)->node.get();
    if (take)
    {
        // The caller owns the model from now on.
        (*found)->node.release();
        mStaticObjects.erase(found);
    }
    return node;
}

void cGameWorldGarage::updateRisingObjects(float dt)
{
    // A copy: a finished rise changes the list, and the object must outlive its own update.
    const std::vector<Tesk::cSmartPtr<sGObject>> rising = mAnimatingObjects;
    for (const Tesk::cSmartPtr<sGObject>& object : rising)
        object->updateRise(dt);
}

void cGameWorldGarage::onRiseFinished(sGObject* object)
{
    // Matched by name, not by identity: if two rising objects share a name, the first in the list
    // is the one moved.
    const auto found = std::find_if(mAnimatingObjects.begin(), mAnimatingObjects.end(),
                                    [object](const Tesk::cSmartPtr<sGObject>& o) { return o->name == object->name; });
    if (found != mAnimatingObjects.end())
    {
        // A building marked for removal disappears as soon as it has risen instead of joining the
        // static objects. Its entry is used up, so one entry removes one object.
        const auto removal =
            std::find(mPendingAnimatedRemovals.begin(), mPendingAnimatedRemovals.end(), (*found)->name);
        if (removal != mPendingAnimatedRemovals.end())
        {
            (*found)->node.reset();
            mPendingAnimatedRemovals.erase(removal);
        }
        else
            mStaticObjects.push_back(*found);
        // Erased last, because both branches above still read through the iterator.
        mAnimatingObjects.erase(found);
    }
    // With three buildings rising, the first two to finish just change lists; the third finds none
    // left and settles the pending names.
    const bool stillRising = std::any_of(mAnimatingObjects.begin(), mAnimatingObjects.end(),
                                         [](const Tesk::cSmartPtr<sGObject>& o) { return o->rising; });
    if (!stillRising)
        settlePendingObjects();
}

// --- the ground's light ---

std::vector<H3DNodeId> cGameWorldGarage::groundMeshes() const
{
    // Looked up afresh on each call, so no mesh ids outlive the ground model. The result is empty
    // while the ground is absent from the static objects or has no node.
    for (const Tesk::cSmartPtr<sGObject>& object : mStaticObjects)
        if (object->name == kGroundModel && object->node)
            return Tesk::cRenderNodeModel::collectMeshNodes(object->node->getNode(), true);
    return {};
}

Tesk::cRenderResourceMaterial* cGameWorldGarage::groundMaterial(H3DNodeId mesh)
{
    // The ground's lightmaps are this world's own: a copy of the shared material per mesh.
    const H3DRes current = Tesk::cRenderNodeModel::getMeshMaterial(mesh);
    // A mesh that already carries its own copy is recognised by the handle, so repeated light
    // changes do not clone again. Two meshes sharing one material still get a copy each; with a
    // common one, onLightmapFade would add its step twice per call.
    for (const std::unique_ptr<Tesk::cRenderResourceMaterial>& own : mGroundMaterials)
        if (own->getHandle() == current)
            return own.get();
    Tesk::cRenderResourceMaterial shared(current);
    if (!shared.isLoaded())
        shared.loadFromFile();
    // Without a copy the mesh keeps its shared material and setGroundLightmap skips it.
    const H3DRes copy = shared.clone("");
    if (copy == 0)
        return nullptr;
    mGroundMaterials.push_back(std::make_unique<Tesk::cRenderResourceMaterial>(copy));
    Tesk::cRenderNodeModel::setMeshMaterial(mesh, copy);
    // Every mesh of the ground takes the light, whatever material it was baked with: the lightmaps
    // cover the walk grid's square (the walk map's picture layout).
    Tesk::cRenderResourceMaterial* own = mGroundMaterials.back().get();
    own->setShaderFlag("_F06_Lightmap", true);
    own->setUniform("lightmapRect", true, kLightmapX, kLightmapZ, 1.0f / kLightmapSize, 1.0f / kLightmapSize);
    return own;
}

void cGameWorldGarage::setGroundLightmap(const std::string& name, bool animated)
{
    const std::vector<H3DNodeId> meshes = groundMeshes();
    // Leaves before the texture is loaded when there is no ground to light.
    if (meshes.empty())
        return;
    Tesk::cRenderResourceTexture texture(name.c_str(), 0);
    if (!texture.isLoaded())
        texture.loadFromFile();
    for (H3DNodeId mesh : meshes)
    {
        Tesk::cRenderResourceMaterial* material = groundMaterial(mesh);
        if (!material)
            continue;
        // The fade starts from the light the ground shows now.
        material->setSampler("lightmap1", material->getSamplerTexture("lightmap2"), 0, true);
        // Has to follow the line above, which still needs the old texture from this slot.
        material->setSampler("lightmap2", texture.getHandle(), 0, true);
        // 0 shows lightmap1, the old light, and 1 shows lightmap2, the new one. An unanimated
        // change therefore starts at its end.
        material->setUniform("lightmapFade", true, animated ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f);
    }
    // One fade for the whole ground, so it takes a second however many meshes the ground has.
    const auto fade = fastdelegate::MakeDelegate(this, &cGameWorldGarage::onLightmapFade);
    if (animated)
    {
        // Removing first leaves one entry in the queue. A second one, added while a fade is
        // running, would advance the light twice as fast.
        getEventQueue().removeEvent(fade);
        // Not a one-shot: it repeats until onLightmapFade removes it. An unanimated change made
        // during a fade needs no removal here, since the next call finds 1 on the meshes and ends.
        getEventQueue().addEvent(fade, this, 0, 0.0f);
    }
}

void cGameWorldGarage::onLightmapFade(float dt)
{
    const std::vector<H3DNodeId> meshes = groundMeshes();
    bool done = true;
    for (H3DNodeId mesh : meshes)
    {
        Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(mesh));
        float fade = 0.0f;
        // A mesh without the uniform is passed over and does not hold up the end of the fade.
        if (!material.getUniform("lightmapFade", &fade, nullptr, nullptr, nullptr))
            continue;
        // Capped so that a long frame cannot overshoot: 0.9 plus a step of 0.25 gives 1, which
        // also marks this mesh as done.
        fade = std::min(fade + dt, 1.0f);
        material.setUniform("lightmapFade", false, fade, 0.0f, 0.0f, 0.0f);
        done = done && fade >= 1.0f;
    }
    // The fade ends once every mesh shows the new light, or at once without ground.
    if (done || meshes.empty())
        getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cGameWorldGarage::onLightmapFade));
}

// --- gifts ---

void cGameWorldGarage::spawnGiftParticles(const sRewardInfo& reward)
{
    // Appended, not assigned, so positions queued by an earlier call whose event has not yet run
    // are kept. Whichever event comes first spawns them all.
    mPendingGifts.insert(mPendingGifts.end(), reward.particlePositions.begin(), reward.particlePositions.end());
    getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGameWorldGarage::onSpawnGiftParticles), this,
                             Tesk::eEventFlags::OneShot, 0.1f);
}

void cGameWorldGarage::onSpawnGiftParticles(float)
{
    for (const Tesk::float3& position : mPendingGifts)
    {
        // A height of exactly -1 marks an entry without a gift.
        if (position.y == -1.0f)
            continue;
        Tesk::cSmartPtr<Tesk::cActorParticle> gift(new Tesk::cActorParticle());
        gift->setEffectFilename("particles/gift.pyro");
        gift->setMaterialFilename("particle.material");
        gift->setPosition(position);
        gift->setScale(100.0f);
        // Nothing here keeps a reference once the loop moves on, so the effect has to take itself
        // out of the world when it ends.
        gift->setRemoveOnFinish(true);
        addActor(gift.get());
    }
    // Without this the next reward's event would spawn the old gifts again.
    mPendingGifts.clear();
}
