/*
 * Gives the farm character its behaviour on top of the walking and turning that cActorMovableAI
 * supplies. enterState starts an action and advanceStateTime carries it on with each update: the
 * base advances looking around and walking, while standing at the spot, facing it and following a
 * prepared path are advanced here. Orders from outside clear the running actions, store a target
 * or path in shared members, and then ask for a state. The parachuting variant reuses all this but
 * also sinks steadily and carries a second model along. A free function puts skin textures on the
 * body parts.
 */
#include "game/actors/cActorDriver.h"

#include "engine/core/cConfig.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Headings are atan2(x, z), so 0 faces +z and this one faces almost straight along -x (sine about
// -0.995). That is also the way walkForward moves, which does not turn the body itself.
constexpr float kSpotHeading = -1.668f;

// rand() / 2^31: uniform in [0, 1).
float uniform()
{
    return float(rand()) / 2147483648.0f;
}

float distanceBetween(const Tesk::float3& a, const Tesk::float3& b)
{
    return Tesk::length(a - b);
}
} // namespace

Tesk::sClassInfo* cActorDriver::sClass = nullptr;

void cActorDriver::registerClass()
{
    // The null check keeps the first registration when this is called again.
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cActorDriver", "cActorMovableAI", &newInstance);
}

cActorDriver::cActorDriver(int32_t aiMode) : cActorMovableAI(aiMode)
{
    // The turn rate is a share of the whole turn per second, not an angle: at 2.0 a turn takes
    // half a second however wide it is.
    mWalkSpeed = 1.57f;
    mWalkTurnRate = 2.0f;
}

void cActorDriver::onAddedToWorld(Tesk::cGameWorld* world)
{
    cActorMovableAI::onAddedToWorld(world);
    int32_t detail = 0;
    Tesk::cConfig* config = Tesk::cConfig::mSingleton;
    // The flag is set only if the setting can be read and is 1 or lower; otherwise the model keeps
    // its flags.
    if (config != nullptr && config->getInt("LevelOfDetail", detail) && detail <= 1)
        if (Tesk::cRenderNodeModel* model = getModelNode(); model != nullptr && model->getNode() != 0)
            model->setFlags(8, true);
}

void cActorDriver::enterState(int32_t state)
{
    // State 0 asks for a random choice: looking around three times in four, walking once in four.
    if (state == 0)
    {
        static constexpr int32_t kChoices[4] = {eDriverState::LookAround, eDriverState::LookAround,
                                                eDriverState::LookAround, eDriverState::Walk};
        state = kChoices[rand() % 4];
    }
    // State and clock are set before the action runs, because lookAround and walkToRandomCell may
    // call nextState themselves and its effect must not be overwritten afterwards.
    mState = state;
    mTimeInState = 0.0f;
    switch (state)
    {
    case eDriverState::LookAround:
        lookAround();
        break;
    case eDriverState::Walk:
        walkToRandomCell();
        break;
    case eDriverState::StandAtSpot:
        jumpToSpot();
        break;
    case eDriverState::FaceSpot:
        // Ends the fixed target that walkToSpot imposed, so later walks pick random cells again.
        mRoamFreely = true;
        faceSpot();
        break;
    case eDriverState::WalkPath:
        // Nothing to start here: walkForward has already filled the path, and advanceStateTime
        // follows it.
        mBusy = true;
        break;
    default:
        break;
    }
}

void cActorDriver::advanceStateTime(float dt)
{
    // The base adds dt to mTimeInState and handles LookAround and Walk; only the other states are
    // left for the code below.
    cActorMovableAI::advanceStateTime(dt);
    if (mState == eDriverState::StandAtSpot)
    {
        // Restarting the clock makes the head pick something new to look at every four seconds
        // while the driver stands.
        if (mTimeInState >= 4.0f)
        {
            mTimeInState = 0.0f;
            mLookTarget = pickLookTarget();
            mLookAtActive = true;
        }
    }
    else if (mState == eDriverState::WalkPath)
    {
        // With wait set, a blocked cell only pauses the walk, and the heading is left alone. The
        // walk ends once the path is empty and the last step is used up.
        if (!followPath(dt, true))
            stopWalking();
    }
    else if (mState == eDriverState::FaceSpot)
    {
        // Progress grows by dt, so this turn takes one second. The call after it reaches 1 goes to
        // the other branch, whose -1 keeps later calls there too.
        if (mTurnProgress >= 0.0f && mTurnProgress < 1.0f)
        {
            // A straight blend, without the walk's wrap-around.
            mTurnProgress = std::min(mTurnProgress + dt, 1.0f);
            // From 3.0 to -3.0 this swings 6.0 radians through zero, where turnStep would go 0.28
            // the other way.
            mHeading = mTurnFrom + mTurnProgress * (mTurnTo - mTurnFrom);
            setOrientation(Tesk::quatFromAxisAngle({0.0f, 1.0f, 0.0f}, mHeading));
        }
        else
        {
            mLookAtActive = false;
            mHeading = mTurnFrom = mTurnTo;
            mTurnProgress = -1.0f;
        }
    }
}

void cActorDriver::clearActions()
{
    // The orders below call this before filling the path or queue, so nothing of an earlier order
    // is walked first.
    cActorMovableAI::clearActions();
    mPath.clear();
    resetWalkAnimation();
}

Tesk::float3 cActorDriver::getCameraPosition() const
{
    IGarageWorld* garage = getGarageWorld();
    return garage != nullptr ? garage->getCameraPosition() : Tesk::float3{};
}

Tesk::float3 cActorDriver::pointNearby() const
{
    const Tesk::float3 position = getPosition();
    const float u = -0.5f + 1.01f * uniform();
    const float v = -0.1f + 0.2f * uniform();
    const float w = -0.5f + 1.01f * uniform();
    return {position.x + u, position.y + v, position.z + w};
}

// One time in four the target is the camera. Otherwise it is the nearest suitable actor, and if
// there is none, the camera or a point nearby with equal chance. With no actor around, that makes
// the camera 0.25 + 0.375 = 62.5 percent.
void cActorDriver::lookAround()
{
    mBusy = true;
    const Tesk::float3 position = getPosition();
    Tesk::float3 target;
    if (uniform() < 0.75f)
    {
        const cActor* nearest = nullptr;
        float nearestDistance = 0.0f;
        if (Tesk::cGameWorld* world = getWorld(); world != nullptr && getGarageWorld() != nullptr)
            for (size_t i = 0; i < world->getActorCount(); ++i)
            {
                const cActor* other = world->getActor(i);
                if (other == this)
                    continue;
                const float d = distanceBetween(other->getPosition(), position);
                // Both limits are exclusive, and of two equally distant actors the earlier one in
                // the list is kept.
                if (d > 3.0f && d < 20.0f && (nearest == nullptr || d < nearestDistance))
                {
                    nearest = other;
                    nearestDistance = d;
                }
            }
        if (nearest != nullptr)
        {
            const Tesk::float3 at = nearest->getPosition();
            // The height comes from the driver's own position, give or take 0.1, so the gaze stays
            // level whatever the other actor's height.
            target = {at.x, position.y - 0.1f + 0.2f * uniform(), at.z};
        }
        else if (uniform() < 0.5f)
            target = getCameraPosition();
        else
            target = pointNearby();
    }
    else
        target = getCameraPosition();
    setTargetHeading(std::atan2(target.x - position.x, target.z - position.z));
    // With dt 0 this returns true only if the driver already has that heading, and the state then
    // ends at once. Otherwise the base finishes the turn at the same rate, 0.5, in two seconds.
    if (turnStep(0.5f, 0.0f, 1.0f))
    {
        mBusy = false;
        nextState(kIdle, false);
    }
    mLookAtActive = true;
    mLookTarget = target;
}

Tesk::float3 cActorDriver::pickLookTarget() const
{
    if (uniform() <= 0.3f)
        return getCameraPosition();
    return pointNearby();
}

void cActorDriver::walkToRandomCell()
{
    mBusy = true;
    // Drops what is left of an earlier step, so that followPath begins with the first cell of the
    // new path.
    mStepBudget = 0.0f;
    mTurnFrom = 0.0f;
    // When not roaming freely, the target cell set by walkToSpot is kept.
    if (mRoamFreely)
    {
        const sPathCell target = pickRandomCell(mHomeX, mHomeY, mHomeRangeX, mHomeRangeY);
        setTargetCell(target.x, target.y);
    }
    findPath(mTargetCellX, mTargetCellY);
    // A dt of 0 takes the first cell without moving yet; false means the path is empty or that
    // cell is blocked.
    if (!followPath(0.0f, false))
        nextState(kIdle, false);
}

void cActorDriver::jumpToSpot()
{
    mBusy = true;
    setPosition(mSpot);
    // The orientation is set directly because StandAtSpot never advances a turn.
    setOrientation(Tesk::quatFromAxisAngle({0.0f, 1.0f, 0.0f}, kSpotHeading));
    setTargetHeading(kSpotHeading);
    setCell(mTargetCellX, mTargetCellY);
}

void cActorDriver::faceSpot()
{
    mBusy = true;
    const Tesk::float3 position = getPosition();
    // Only sets the goal; advanceStateTime makes the turn while the state is FaceSpot.
    setTargetHeading(std::atan2(mSpot.x - position.x, mSpot.z - position.z));
}

void cActorDriver::placeAtSpot()
{
    clearActions();
    nextState(eDriverState::StandAtSpot, true);
}

void cActorDriver::walkForward()
{
    clearActions();
    mLookAtActive = false;
    // From cell x 10 the path is 11, 12, 13, 14 in the same row.
    for (int32_t i = 1; i <= 4; ++i)
        mPath.push_back({mCellX + float(i), mCellY});
    nextState(eDriverState::WalkPath, true);
}

void cActorDriver::walkToSpot(int32_t x, int32_t y, const Tesk::float3& spot)
{
    clearActions();
    setTargetCell(float(x), float(y));
    mSpot = spot;
    queueAction(eDriverState::Walk);
    queueAction(eDriverState::FaceSpot);
    // Makes the queued walk go to this cell instead of a random one.
    mRoamFreely = false;
    nextState(0, true);
}

void cActorDriver::updateEmote(float dt)
{
    cActorMovableAI::updateEmote(dt);
    mAnimalCheckTimer -= dt;
    if (mAnimalCheckTimer > 0.0f)
        return;
    // The base sets the timer to exactly 0 when an emote ends, so the exact comparison works. A
    // busy driver tries again after half a second.
    if (mEmoteTimer != 0.0f ||
        (mState != eDriverState::Idle && mState != eDriverState::LookAround && mState != eDriverState::Walk))
    {
        mAnimalCheckTimer = 0.5f;
        return;
    }
    Tesk::cGameWorld* world = getWorld();
    if (world == nullptr || getGarageWorld() == nullptr)
        return;
    mAnimalCheckTimer = 10.0f;
    const Tesk::float3 position = getPosition();
    for (size_t i = 0; i < world->getActorCount(); ++i)
    {
        const cActor* other = world->getActor(i);
        const Tesk::sClassInfo* info = other->getClass();
        if (info == nullptr || info->name != "cActorAnimal")
            continue;
        const Tesk::float3 at = other->getPosition();
        const float d = distanceBetween(at, position);
        // The first animal in range is taken, not the nearest; the next search is ten seconds
        // later, found or not.
        if (d > 1.0f && d < 4.0f)
        {
            mLookTarget = {at.x, std::max(at.y, 0.5f), at.z};
            mLookAtActive = true;
            showEmote(2, 5.0f);
            break;
        }
    }
}

void applyDriverSkin(Tesk::cActorMesh* actor, int32_t skin, int32_t part)
{
    Tesk::cRenderNodeModel* model = actor != nullptr ? actor->getModelNode() : nullptr;
    if (model == nullptr || model->getNode() == 0)
        return;
    static const std::vector<std::vector<const char*>> kPartNames = {
        {"head"}, {"body", "r_arm", "l_arm"}, {"r_leg", "l_leg"}};
    if (part < 0 || part >= int32_t(kPartNames.size()))
        return;
    const cGameData* data = cGameData::mSingleton;
    const int32_t largest = data != nullptr ? data->getMaxSkinId() : 0;
    // Without game data the limit is 0, so each skin becomes driver01.png; with a limit of 5, skin
    // 4 gives driver05.png and -2 gives driver01.png.
    const int32_t n = std::min(std::max(skin, 0), largest);
    char texture[64];
    std::snprintf(texture, sizeof texture, "models/driver/driver%02lld.png", static_cast<long long>(n) + 1);
    for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(model->getNode(), false))
    {
        const std::string name = Tesk::cRenderNodeModel::getNodeName(mesh);
        const auto& names = kPartNames[size_t(part)];
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return name.find(n) != std::string::npos; }))
            continue;
        const H3DRes materialHandle = Tesk::cRenderNodeModel::getMeshMaterial(mesh);
        if (materialHandle == 0)
            continue;
        Tesk::cRenderResourceMaterial material(materialHandle);
        const Tesk::cRenderResourceTexture albedo(texture, 0);
        material.setSampler("albedoMap", albedo.getHandle(), 0, true);
        Tesk::cRenderNodeModel::setMeshMaterial(mesh, materialHandle);
    }
}

cActorParatrooper::cActorParatrooper() : cActorDriver(eAIMode::Plain) {}

cActorParatrooper::~cActorParatrooper() = default;

void cActorParatrooper::onAddedToWorld(Tesk::cGameWorld* world)
{
    cActorDriver::onAddedToWorld(world);
    Tesk::cRenderResourceModel parachute(kParachuteModel, 0);
    parachute.loadNow();
    mParachute =
        std::make_unique<Tesk::cRenderNodeModel>(world != nullptr ? world->getRenderWorld() : nullptr, parachute);
    // A parachute without a node is dropped, and update then moves the driver alone.
    if (mParachute->getNode() == 0)
        mParachute.reset();
    const cUserData* user = cUserData::mSingleton;
    for (int32_t part = 0; part < 3; ++part)
        applyDriverSkin(this, user != nullptr ? user->getDriverSkin(part) : 0, part);
}

void cActorParatrooper::onRemovedFromWorld()
{
    cActorDriver::onRemovedFromWorld();
    mParachute.reset();
}

void cActorParatrooper::update(float dt)
{
    cActorDriver::update(dt);
    // mPosition is written directly, so the model has to be synced afterwards. A dt of 0.02 sinks
    // it by 0.05.
    mPosition.y -= 2.5f * dt;
    syncRenderTransform();
    if (mParachute)
        mParachute->setTransform(mPosition.x, mPosition.y, mPosition.z, 0, 0, 0, 1, 1, 1);
}
