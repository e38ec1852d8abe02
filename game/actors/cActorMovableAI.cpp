/*
 * Moves a farm walker from cell to cell, turns its body, aims its head and floats an emote above
 * it. findPath supplies mPath; followPath takes one cell at a time, converts the distance into a
 * step budget and spends it through moveStep, while turnStep blends the heading set by
 * setTargetHeading. advanceStateTime drives this for state 2, a turn, and state 3, a walk, and
 * goes idle when either is done. Each update then handles the emote before the head, which turns
 * gradually towards mLookTarget or back to the rest pose saved when the actor entered the world.
 */
#include "game/actors/cActorMovableAI.h"

#include "engine/render/cRenderNode.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/vehicles/cActorVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr float kPi = 3.14159265f;
// The turn's own notion of half a turn, a little below pi.
constexpr float kHalfTurn = 3.1415925f;
// Units moved per unit of step budget spent. A step of length L has the budget L * L and so covers
// 0.57 * L * L, which equals L at about 1.75 units. This factor and the spacing of the cells
// therefore belong together.
constexpr float kStepUnitsPerSecond = 0.57f;
constexpr int kHideFlags = 15;

btMatrix3x3 rotationOf(const float* m)
{
    // The source is column-major with the translation in elements 12 to 14, while btMatrix3x3
    // takes rows, hence the strides of four. Scale in the matrix is kept.
    return btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
}

btVector3 toBt(const Tesk::float3& v)
{
    return btVector3(v.x, v.y, v.z);
}

// Moves `value` towards `target` by at most `step`, never past it.
float approach(float value, float target, float step)
{
    // The step must not be negative. From 0.3 towards 0 by 0.1 gives 0.2; from 0.05 it stops at 0.
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}
} // namespace

Tesk::sClassInfo* cActorMovableAI::sClass = nullptr;

void cActorMovableAI::registerClass()
{
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cActorMovableAI", "cActorBaseAI", &newInstance);
}

cActorMovableAI::cActorMovableAI(int32_t aiMode) : cActorBaseAI(aiMode) {}

cActorMovableAI::~cActorMovableAI() = default;

// Maps an emote number to its tile in the atlas: 1 gives tile 3, 4 gives tile 1, and a number
// outside the table gives tile 0.
int32_t cActorMovableAI::emoteTile(int32_t index)
{
    static constexpr int32_t kTiles[] = {0, 3, 2, 0, 1, 5};
    return index >= 0 && index < int32_t(std::size(kTiles)) ? kTiles[index] : 0;
}

void cActorMovableAI::onAddedToWorld(Tesk::cGameWorld* world)
{
    Tesk::cActorMesh::onAddedToWorld(world);
    // -1 stands for no head, and update then skips updateHead.
    mHeadNode = -1;
    if (Tesk::cRenderNodeModel* model = getModelNode(); model != nullptr && model->getNode() != 0)
        for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(model->getNode(), false))
        {
            const std::string name = Tesk::cRenderNodeModel::getNodeName(mesh);
            // The first mesh whose name contains either text becomes the head.
            if (name.find("head") == std::string::npos && name.find("Box01") == std::string::npos)
                continue;
            mHeadNode = mesh;
            const float* relative = nullptr;
            Tesk::cRenderNodeModel::getNodeTransformMatrices(mesh, &relative, nullptr);
            if (relative != nullptr)
            {
                // updateHead overwrites the node's transform, so the rest pose is saved here once
                // and each new pose is built from it. Reading it back later would add one turn on
                // top of another.
                mHeadRestRotation = rotationOf(relative);
                mHeadRestTranslation = {relative[12], relative[13], relative[14]};
            }
            break;
        }

    Tesk::cRenderResourceModel emotes(kEmoteModel, 0);
    emotes.loadNow();
    mEmoteNode = std::make_unique<Tesk::cRenderNodeModel>(world != nullptr ? world->getRenderWorld() : nullptr, emotes);
    if (mEmoteNode->getNode() == 0)
    {
        // No atlas: the walker shows no emotes.
        mEmoteNode.reset();
        return;
    }
    const std::vector<H3DNodeId> meshes = Tesk::cRenderNodeModel::collectMeshNodes(mEmoteNode->getNode(), true);
    if (!meshes.empty())
    {
        // The emote mesh gets its own copy of the material, so the tileIndex set for one walker
        // does not change the emotes of others.
        Tesk::cRenderResource original(Tesk::cRenderNodeModel::getMeshMaterial(meshes[0]));
        // A copy of a material not loaded yet is loaded later from the file, losing the tile
        // shown before then.
        if (!original.isLoaded())
            original.loadFromFile();
        const H3DRes copy = original.clone("");
        if (copy != 0)
        {
            mEmoteMaterial = std::make_unique<Tesk::cRenderResourceMaterial>(copy);
            Tesk::cRenderNodeModel::setMeshMaterial(meshes[0], copy);
        }
    }
    // Hidden until showEmote clears the flags.
    mEmoteNode->setFlags(kHideFlags, true);
}

void cActorMovableAI::onRemovedFromWorld()
{
    // The node is released before the material its mesh uses.
    mEmoteNode.reset();
    mEmoteMaterial.reset();
    mHeadNode = -1;
    Tesk::cActorMesh::onRemovedFromWorld();
}

void cActorMovableAI::update(float dt)
{
    cActorBaseAI::update(dt);
    // updateEmote is virtual and may choose a new look target, as cActorDriver does for animals;
    // running it first lets the head react in the same update.
    updateEmote(dt);
    if (mHeadNode >= 0)
        updateHead(dt);
}

// Works out the wanted angles, moves mHeadRotation a limited step towards them and writes the
// result to the head node on top of the rest pose. The rotation is kept between calls, so a
// changed target or a switched-off look continues from the present pose without a jump.
void cActorMovableAI::updateHead(float dt)
{
    Tesk::cRenderNodeModel* model = getModelNode();
    if (model == nullptr)
        return;
    if (mLookAtActive)
    {
        const float* absolute = nullptr;
        model->getTransformMatrices(nullptr, &absolute);
        if (absolute == nullptr)
            return;
        const btMatrix3x3 m = rotationOf(absolute);
        const btVector3 toTarget = toBt(mLookTarget) - btVector3(absolute[12], absolute[13], absolute[14]);
        // The transpose undoes a pure rotation, so this brings the world direction into the
        // model's axes; the next lines do the same for the head's rest axes.
        const btVector3 p = m.transpose() * toTarget;
        const btVector3 restT = toBt(mHeadRestTranslation);
        const btVector3 q = mHeadRestRotation.transpose() * (p - restT);
        btScalar yaw = 0, pitch = 0, roll = 0;
        const btVector3 back = restT - q;
        const btVector3 side = back.cross(btVector3(0, 1, 0));
        // A target at the head's own place or straight above or below it gives no direction:
        // the head then turns towards rest.
        if (back.length2() > 1e-12f && side.length2() > 1e-12f * back.length2())
        {
            // The axes are built so that the look matrix has its third column pointing opposite to
            // back. If back is (0, 0, -1), x is (1, 0, 0) and y is (0, 1, 0), which makes the
            // matrix the identity and all angles 0.
            const btVector3 f = back.normalized();
            const btVector3 x = f.cross(btVector3(0, 1, 0)).normalized();
            const btVector3 y = x.cross(f).normalized();
            const btMatrix3x3 look(x.x(), y.x(), -f.x(), x.y(), y.y(), -f.y(), x.z(), y.z(), -f.z());
            look.getEulerYPR(yaw, pitch, roll);
        }
        const btScalar half = SIMD_HALF_PI;
        // Bullet's yaw here is about z, pitch about y and roll about x, so the sideways turn is
        // the pitch. Angles out of range become 0 instead of being clamped. A target 100 degrees
        // round to the side reads as yaw 180, pitch 80, roll 180; yaw and roll are dropped and the
        // head turns 80 degrees.
        if (yaw > half || yaw < -half)
            yaw = 0;
        if (pitch > half || pitch < -half)
            pitch = 0;
        if (roll > half || roll < -SIMD_HALF_PI * 0.5f)
            roll = 0;
        btScalar curYaw = 0, curPitch = 0, curRoll = 0;
        mHeadRotation.getEulerYPR(curYaw, curPitch, curRoll);
        // The cap of 0.1 radians per update keeps a long frame from snapping the head round.
        const float s = std::min(mHeadTurnRate * dt, 0.1f);
        curYaw = approach(curYaw, yaw, s);
        curPitch = approach(curPitch, pitch, s);
        curRoll = approach(curRoll, roll, s);
        // setEulerZYX takes the angles in the order x, y, z, so roll comes first and yaw last, the
        // reverse of the getters.
        mHeadRotation.setEulerZYX(curRoll, curPitch, curYaw);
    }
    else
    {
        btScalar yaw = 0, pitch = 0, roll = 0;
        mHeadRotation.getEulerZYX(yaw, pitch, roll);
        const float s = mHeadReturnRate * dt;
        yaw = approach(yaw, 0, s);
        pitch = approach(pitch, 0, s);
        roll = approach(roll, 0, s);
        // Back at rest the node is left alone; the step that arrives there still writes the rest
        // pose, or the head would stay turned by the last step's amount.
        if (std::fabs(yaw) < 0.001f && std::fabs(pitch) < 0.001f && std::fabs(roll) < 0.001f)
        {
            // The comparison is exact, which works because setIdentity below stores an exact
            // identity.
            if (mHeadRotation == btMatrix3x3::getIdentity())
                return;
            mHeadRotation.setIdentity();
        }
        else
            mHeadRotation.setEulerZYX(roll, pitch, yaw);
    }
    // The look is applied inside the rest rotation. The pivot offset is turned by the rest
    // rotation only, so it does not swing with the look.
    const btTransform pose(mHeadRestRotation * mHeadRotation,
                           toBt(mHeadRestTranslation) + mHeadRestRotation * toBt(mHeadPivot));
    float matrix[16];
    pose.getOpenGLMatrix(matrix);
    Tesk::cRenderNodeModel::setNodeTransformMatrix(H3DNodeId(mHeadNode), matrix);
}

void cActorMovableAI::updateEmote(float dt)
{
    if (!mEmoteNode)
        return;
    // A car takes precedence; without one the emote is placed mEmoteHeight above the walker's own
    // origin. It is moved even while hidden, so it appears in the right place.
    if (!placeEmoteOnVehicle())
        if (Tesk::cRenderNodeModel* model = getModelNode(); model != nullptr && model->getNode() != 0)
        {
            const float* absolute = nullptr;
            model->getTransformMatrices(nullptr, &absolute);
            if (absolute != nullptr)
                mEmoteNode->setTransform(absolute[12], absolute[13] + mEmoteHeight, absolute[14], 0, 0, 0, 1, 1, 1);
        }
    if (mEmoteTimer > 0.0f)
    {
        mEmoteTimer -= dt;
        if (mEmoteTimer <= 0.0f)
        {
            // Set to exactly 0 because cActorDriver compares the timer with 0 to see whether an
            // emote is showing.
            mEmoteTimer = 0.0f;
            mEmoteNode->setFlags(kHideFlags, true);
        }
    }
}

bool cActorMovableAI::placeEmoteOnVehicle()
{
    const cActorVehicle* car = dynamic_cast<const cActorVehicle*>(mVehicle.get());
    const Tesk::BulletVehicle* model = car != nullptr ? car->getCarModel() : nullptr;
    // No car, another kind of actor or a car without its physics model all end here, and the
    // caller falls back to the walker's own position.
    if (model == nullptr)
        return false;
    // The offset is in the chassis frame and therefore tilts with the car. A seat at (0, 0.4, 0)
    // puts the emote at (0, 1.5, 0); without vehicle data only the 1.1 remains.
    btVector3 offset(0.0f, 1.1f, 0.0f);
    const cGameData* data = cGameData::mSingleton;
    if (const sVehicleInfo* info = data != nullptr ? data->getVehicle(car->mVehicleId) : nullptr)
        offset += toBt(info->driverPos);
    const btTransform chassis = model->getChassisTransform();
    float matrix[16];
    btTransform(chassis.getBasis(), chassis * offset).getOpenGLMatrix(matrix);
    mEmoteNode->setTransformMatrix(matrix);
    return true;
}

void cActorMovableAI::showEmote(int32_t index, float seconds)
{
    mEmoteTimer = seconds;
    if (mEmoteNode)
        mEmoteNode->setFlags(0, true);
    if (mEmoteMaterial)
        mEmoteMaterial->setUniform("tileIndex", false, float(emoteTile(index)), 0, 0, 0);
}

void cActorMovableAI::hideEmote()
{
    // Leaves the hiding to updateEmote, which does it once these 0.05 seconds have run out.
    mEmoteTimer = 0.05f;
}

void cActorMovableAI::placeAtCell(float x, float y)
{
    cActorBaseAI::placeAtCell(x, y);
    // Clears the step in progress, or the walker would go on moving from its new place in the old
    // direction.
    mStepBudget = 0.0f;
    mStepping = false;
    resetWalkAnimation();
}

void cActorMovableAI::advanceStateTime(float dt)
{
    mTimeInState += dt;
    if (mState == 2)
    {
        // At a rate of 0.5 the turn takes two seconds.
        if (turnStep(0.5f, dt, 1.0f))
        {
            mBusy = false;
            nextState(kIdle, false);
        }
    }
    else if (mState == 3)
    {
        if (!followPath(dt, false))
            stopWalking();
    }
}

void cActorMovableAI::enterState(int32_t) {}

void cActorMovableAI::stopWalking()
{
    // The walk is cleared before nextState, so that these lines cannot undo what the next state
    // sets up.
    mBusy = false;
    mStepBudget = 0.0f;
    mStepping = false;
    resetWalkAnimation();
    nextState(kIdle, true);
}

void cActorMovableAI::resetWalkAnimation()
{
    mWalkAnimTime = 0.0f;
    animateWalk(eAnimMode::Stand, 0.0f);
}

cActorBaseAI::sPathCell cActorMovableAI::pickRandomCell(float homeX, float homeY, float rangeX, float rangeY) const
{
    // A home x of -1 or less means no home, and the cell is then drawn from 0 to 30 on both axes.
    // With home 10 and range 4 the span is 5, giving 8 to 12; range 3 gives 8 to 11, one cell more
    // below than above.
    if (homeX > -1.0f)
    {
        // A negative range would make the choice a division by zero: it picks the home cell.
        auto around = [](float home, float range) {
            const int32_t span = std::max(toCell(range) + 1, 1);
            return float(toCell(home) - span / 2 + rand() % span);
        };
        const float x = around(homeX, rangeX);
        const float y = around(homeY, rangeY);
        return {x, y};
    }
    const float x = float(rand() % 31);
    const float y = float(rand() % 31);
    return {x, y};
}

void cActorMovableAI::walkToRandomCell()
{
    mBusy = true;
    mStepBudget = 0.0f;
    mTurnFrom = 0.0f;
    const sPathCell target = pickRandomCell(mHomeX, mHomeY, mHomeRangeX, mHomeRangeY);
    setTargetCell(target.x, target.y);
    findPath(target.x, target.y);
    // With dt 0 this takes the first cell and sets the heading without moving yet.
    if (!followPath(0.0f, false))
        stopWalking();
}

void cActorMovableAI::setTargetHeading(float heading)
{
    // The new turn starts from the previous target, even if that turn was not finished. The model
    // itself is not rotated until turnStep runs.
    mHeading = mTurnFrom = mTurnTo;
    mTurnProgress = 0.0f;
    mTurnTo = heading;
}

// Advances the blend by rate * dt and returns true once progress reaches the limit. A dt of 0 just
// applies the current heading.
bool cActorMovableAI::turnStep(float rate, float dt, float limit)
{
    // Catches a target equal to the present heading, which needs no turn at all.
    if (mHeading == mTurnTo)
        return true;
    const float p = mTurnProgress + rate * dt;
    const bool complete = p >= limit;
    mTurnProgress = std::min(p, limit);
    // From 1.0 to 2.0 the blend is direct. From 3.0 to -3.0 the difference is 6.0, so the other
    // branch turns 0.283 forward across pi.
    if (std::fabs(mTurnFrom - mTurnTo) < kHalfTurn)
        mHeading = mTurnFrom + (mTurnTo - mTurnFrom) * mTurnProgress;
    else
    {
        // The short way crosses +-pi.
        if (mTurnFrom < mTurnTo)
            mHeading = mTurnFrom + mTurnProgress * (mTurnTo - (mTurnFrom + 2.0f * kPi));
        else
            mHeading = mTurnFrom + mTurnProgress * (mTurnTo + 2.0f * kPi - mTurnFrom);
        // Brings that example's end value of 3.283 back to -3.0.
        if (mHeading > kHalfTurn)
            mHeading -= 2.0f * kPi;
    }
    setOrientation(Tesk::quatFromAxisAngle({0.0f, 1.0f, 0.0f}, mHeading));
    return complete;
}

// Returns true while there is more to walk. A call either spends budget on the current step or
// takes the next cell, never both. With wait set, it stands before a blocked cell and does not
// turn the body; otherwise it gives the path up there.
bool cActorMovableAI::followPath(float dt, bool wait)
{
    if (mPath.empty() && mStepBudget <= 0.0f)
    {
        mStepBudget = 0.0f;
        mStepping = false;
        resetWalkAnimation();
        return false;
    }
    if (mStepBudget > 0.0f)
    {
        // The first step waits until the walker has turned; later steps turn on the way.
        if (!wait && !turnStep(mWalkTurnRate, dt, 1.0f) && !mStepping)
            return true;
        mStepBudget -= mWalkSpeed * dt;
        moveStep(dt);
        return true;
    }
    const sPathCell next = mPath.front();
    // While waiting, the path is kept and the same cell is tested again on the next call.
    if (isCellBlocked(toCell(next.x), toCell(next.y)))
    {
        resetWalkAnimation();
        if (wait)
            return true;
        mPath.clear();
        mStepBudget = 0.0f;
        mStepping = false;
        return false;
    }
    mStepDirX = 0;
    mStepDirZ = 0;
    // Both directions and the budget stay 0 and the last cell is removed below, so the next call
    // finds nothing left and returns false.
    if (mPath.size() == 1 && mTargetReserved != 0)
        mStepBudget = 0.0f; // stops next to a reserved target
    else
    {
        const Tesk::float3 centre = garageCellCentre(next.x, next.y, 0.0f);
        const Tesk::float3 position = getPosition();
        const float dx = centre.x - position.x;
        const float dz = centre.z - position.z;
        if (!wait)
        {
            setTargetHeading(std::atan2(dx, dz));
            turnStep(mWalkTurnRate, 0.0f, 1.0f);
        }
        // Cell x grows towards world -x, cell y towards world +z. The comparison needs the old
        // cell, so it has to come before setCell, which already assigns the next cell at the start
        // of the step.
        mStepDirX = next.x == mCellX ? 0 : (next.x > mCellX ? -1 : 1);
        mStepDirZ = next.y == mCellY ? 0 : (next.y > mCellY ? 1 : -1);
        setCell(next.x, next.y);
        // The squared length: a step lasts that over the walk speed, whatever the cell size.
        mStepBudget = dx * dx + dz * dz;
    }
    mPath.pop_front();
    return true;
}

void cActorMovableAI::moveStep(float dt)
{
    Tesk::float3 position = getPosition();
    // At speed 1.57 this is about 0.895 units a second. A step of 1.75 has a budget of 3.06, lasts
    // 1.95 seconds and covers about 1.75.
    const float distance = mWalkSpeed * dt * kStepUnitsPerSecond;
    // Only one axis moves per step, and x wins if both are set. With neither set, the next cell
    // was the present one and the step ends at once.
    if (mStepDirX != 0)
        position.x += distance * float(mStepDirX);
    else if (mStepDirZ != 0)
        position.z += distance * float(mStepDirZ);
    else
    {
        mStepBudget = 0.0f;
        mStepping = false;
        resetWalkAnimation();
        return;
    }
    setPosition(position);
    mStepping = true;
    animateWalk(eAnimMode::Walk, dt);
}

bool cActorMovableAI::isCellBlocked(int32_t x, int32_t y)
{
    IGarageWorld* garage = getGarageWorld();
    // Outside a farm world or off the grid nothing blocks; the test also guards the array access
    // below.
    if (garage == nullptr || !isGarageCell(x, y))
        return false;
    const int32_t value = garage->getOccupancy()[y][x];
    // Zero, negative values and the walker's own mark count as free.
    return value >= 1 && value != getMark();
}

void cActorMovableAI::animateWalk(int32_t mode, float dt)
{
    Tesk::cRenderNodeModel* model = getModelNode();
    if (model == nullptr || model->getNode() == 0)
        return;
    float frame = kStandFrame;
    // Walk time grows until resetWalkAnimation clears it. Standing uses a fixed frame and leaves
    // the time alone.
    if (mode == eAnimMode::Walk)
    {
        mWalkAnimTime += mWalkAnimRate * dt;
        frame = mWalkAnimTime;
    }
    else if (mode == eAnimMode::IdleLoop)
    {
        // The idle loop runs over frames 60 to 120: a time of 0 is raised to 60, and reaching 120
        // starts again at 60.
        mWalkAnimTime = std::max(mWalkAnimTime + mWalkAnimRate * dt, 60.0f);
        if (mWalkAnimTime >= 120.0f)
            mWalkAnimTime = 60.0f;
        frame = mWalkAnimTime;
    }
    model->setAnimParams(0, frame, 1.0f);
    model->updateAnimation(1);
}

void setActorAnimation(Tesk::cActorMesh* actor, const char* animationFile)
{
    Tesk::cRenderNodeModel* model = actor != nullptr ? actor->getModelNode() : nullptr;
    if (model == nullptr || model->getNode() == 0)
        return;
    Tesk::cRenderResourceAnimation animation(animationFile, 0);
    // The stage finds its tracks when it is bound: an animation loaded later would move nothing.
    if (!animation.isLoaded())
        animation.loadFromFile();
    // Binds to stage 0, the same stage whose frame animateWalk sets.
    model->setupAnimStage(0, animation, 0, "", false);
}
