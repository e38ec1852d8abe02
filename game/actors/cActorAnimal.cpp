/*
 * Runs the farm's animals and the reward items they throw. A table indexed by type supplies each
 * animal's sounds, walk animation rate and reward. The inherited decision tick reaches enterState,
 * which starts a turn or a walk, and advanceStateTime carries that motion on frame by frame.
 * Feeding only arms a countdown, which update runs down before it asks the farm for the item. The
 * cow marks and tests a 3 x 3 block of cells, so both sides must agree on that block.
 */
#include "game/actors/cActorAnimal.h"

#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cGameWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// rand() / 2^31: uniform in [0, 1).
float uniform()
{
    return float(rand()) / 2147483648.0f;
}

struct sAnimalType
{
    const char* sound1;
    const char* sound2;
    float walkAnimRate;
    int32_t rewardType;
};

// By type: pug, pig, chicken, cow, yeti, penguin (silent), goat, pony, turkey (one call twice).
const sAnimalType kTypes[cActorAnimal::kTypeCount] = {
    {"sounds/animals/dog1.wav", "sounds/animals/dog2.wav", 90.0f, 2},
    {"sounds/animals/pig1.wav", "sounds/animals/pig2.wav", 90.0f, 1},
    {"sounds/animals/chick1.wav", "sounds/animals/chick2.wav", 48.0f, 2},
    {"sounds/animals/cow1.wav", "sounds/animals/cow2.wav", 90.0f, 0},
    {"sounds/animals/yeti1.wav", "sounds/animals/yeti2.wav", 90.0f, 2},
    {"", "", 48.0f, 2},
    {"sounds/animals/goat1.wav", "sounds/animals/goat2.wav", 90.0f, 3},
    {"sounds/animals/horse1.wav", "sounds/animals/horse2.wav", 90.0f, 4},
    {"sounds/animals/turkey1.wav", "sounds/animals/turkey1.wav", 90.0f, 6},
};

// Null for a type outside the table; callers supply their own fallback.
const sAnimalType* typeInfo(int32_t type)
{
    return type >= 0 && type < cActorAnimal::kTypeCount ? &kTypes[type] : nullptr;
}

// Seconds until the next idle call, from 15 up to 75.
float nextCallDelay()
{
    return 15.0f + 60.0f * uniform();
}

} // namespace

Tesk::sClassInfo* cActorAnimal::sClass = nullptr;

void cActorAnimal::registerClass()
{
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cActorAnimal", "cActorMovableAI", &newInstance);
}

cActorAnimal::cActorAnimal(int32_t type, int32_t index) : cActorMovableAI(eAIMode::Animal), mType(type), mIndex(index)
{
    mAIEnabled = false;
    mWalkTurnRate = 1.0f;
    // The first call comes within a minute at a random moment, so animals created together do not
    // call in unison.
    mIdleSoundTimer = 60.0f * uniform();
    if (const sAnimalType* info = typeInfo(type))
    {
        mSound1 = info->sound1;
        mSound2 = info->sound2;
        mWalkAnimRate = info->walkAnimRate;
    }
}

int32_t cActorAnimal::rewardTypeOf(int32_t type)
{
    // Any type but 1 to 8 throws the reward of type 2.
    return type >= 1 && type < kTypeCount ? kTypes[type].rewardType : 2;
}

float cActorAnimal::walkAnimRateOf(int32_t type)
{
    const sAnimalType* info = typeInfo(type);
    return info != nullptr ? info->walkAnimRate : 90.0f;
}

void cActorAnimal::onAddedToWorld(Tesk::cGameWorld* world)
{
    cActorMovableAI::onAddedToWorld(world);
    const Tesk::float3 size = getLocalBoundsSize();
    mRadius = std::max({size.x, size.y, size.z}) * 0.5f;
    if (mType == kChicken || mType == kTurkey)
        mRadius *= 2.0f;
    mEmoteHeight = size.y + 0.5f;
}

bool cActorAnimal::call(const std::string& sound, float volume)
{
    if (sound.empty())
        return false;
    if (Tesk::cAudioEngine* audio = Tesk::cAudioEngine::mSingleton)
        audio->createSound(sound.c_str(), 0)->setVolume(volume);
    // True even without an audio engine, so the caller re-arms its timer instead of trying again
    // on every update.
    return true;
}

void cActorAnimal::playSound()
{
    const std::string& sound = rand() % 2 == 0 ? mSound1 : mSound2;
    if (call(sound, 0.85f))
        mIdleSoundTimer = nextCallDelay();
}

void cActorAnimal::update(float dt)
{
    cActorMovableAI::update(dt);

    mIdleSoundTimer -= dt;
    if (mIdleSoundTimer <= 0.0f)
    {
        // A silent pick leaves the timer run out: the next update picks again.
        const std::string& sound = rand() % 2 == 0 ? mSound1 : mSound2;
        if (call(sound, mType == kYeti ? 0.4f : 0.09f))
            mIdleSoundTimer = nextCallDelay();
    }

    if (mRewardTimer > 0.0f)
    {
        // Runs only while armed and fires once on crossing zero; the timer then stays at or below
        // zero until the next feed. Without a farm the reward is lost.
        mRewardTimer -= dt;
        if (mRewardTimer <= 0.0f)
        {
            int32_t reward = rewardTypeOf(mType);
            if (uniform() < 0.02f)
                reward = kRareReward;
            if (IGarageWorld* farm = getGarageWorld())
                farm->spawnEmote(reward, getPosition());
        }
    }
}

void cActorAnimal::setHeading(float heading)
{
    // The target moves along with the orientation; otherwise the old target heading would remain
    // for a later turn step.
    setTargetHeading(heading);
    setOrientation(Tesk::quatFromAxisAngle({0.0f, 1.0f, 0.0f}, heading));
}

void cActorAnimal::setHungry(bool hungry)
{
    mHungry = hungry;
    if (hungry)
        showEmote(kHungryEmote, 1000000.0f);
    else
        hideEmote();
}

void cActorAnimal::feed()
{
    mRewardTimer = 2.0f + 3.0f * uniform();
    mHungry = false;
    // Hide first: the other way round would remove the fed emote just shown.
    hideEmote();
    showEmote(kFedEmote, 2.5f);
}

void cActorAnimal::enterState(int32_t state)
{
    if (state == 0)
    {
        // Turning is twice as likely as walking. With nextState staying idle half the time, an
        // unforced tick with nothing queued gives idle 1/2, turn 1/3 and walk 1/6.
        static const int32_t choices[3] = {kTurn, kTurn, kWalk};
        state = choices[rand() % 3];
    }
    // Set before the state starts, because turnAtRandom may enter another state through nextState,
    // and a later assignment would overwrite that one.
    mState = state;
    mTimeInState = 0.0f;
    if (state == kWalk)
        walkToRandomCell();
    else if (state == kTurn)
        turnAtRandom();
}

void cActorAnimal::turnAtRandom()
{
    mBusy = true;
    // |atan2| of a random point: only headings between 0 and pi.
    const float u = -0.5f + 1.01f * uniform();
    const float w = -0.5f + 1.01f * uniform();
    setTargetHeading(std::fabs(std::atan2(u, w)));
    // A step of zero time only asks whether the heading is already reached. If so, busy must be
    // cleared before nextState, which does nothing while busy.
    if (turnStep(0.5f, 0.0f, 1.0f))
    {
        mBusy = false;
        nextState(kIdle, false);
    }
}

void cActorAnimal::advanceStateTime(float dt)
{
    cActorBaseAI::advanceStateTime(dt);
    if (mState == kWalk)
    {
        if (!followPath(dt, false))
            stopWalking();
    }
    else if (mState == kTurn)
    {
        if (!turnStep(0.5f, dt, 1.0f))
            animateWalk(eAnimMode::Walk, dt);
        else
        {
            mBusy = false;
            resetWalkAnimation();
            nextState(kIdle, false);
        }
    }
    else if (mState == kIdle && mType == kChicken)
        animateWalk(eAnimMode::IdleLoop, dt);
}

// Occupancy is indexed row first, [y][x], unlike the [x][y] distance map. Cells off the grid are
// skipped: around (0, 0) only four of the nine are written.
void cActorAnimal::markBlock(float x, float y, int32_t value)
{
    IGarageWorld* farm = getGarageWorld();
    if (farm == nullptr)
        return;
    const int32_t cx = toCell(x), cy = toCell(y);
    for (int32_t j = cy - 1; j <= cy + 1; ++j)
        for (int32_t i = cx - 1; i <= cx + 1; ++i)
            if (isGarageCell(i, j))
                farm->getOccupancy()[j][i] = value;
}

void cActorAnimal::setCell(float x, float y)
{
    if (mType != kCow)
    {
        cActorMovableAI::setCell(x, y);
        return;
    }
    // A negative cell means none is held yet; clearing around (-1, -1) would wipe cell (0, 0). The
    // old block goes before the new one is marked because they can overlap: from (5, 5) to (6, 5)
    // they share six cells.
    if (mCellX >= 0.0f && mCellY >= 0.0f)
        markBlock(mCellX, mCellY, 0);
    mCellX = x;
    mCellY = y;
    markBlock(x, y, getMark());
}

bool cActorAnimal::isCellBlocked(int32_t x, int32_t y)
{
    if (cActorMovableAI::isCellBlocked(x, y))
        return true;
    IGarageWorld* farm = getGarageWorld();
    if (mType != kCow || farm == nullptr)
        return false;
    for (int32_t j = y - 1; j <= y + 1; ++j)
        for (int32_t i = x - 1; i <= x + 1; ++i)
            if (isGarageCell(i, j))
            {
                const int32_t value = farm->getOccupancy()[j][i];
                // The cow's own mark does not count, since its present block overlaps that of a
                // neighbouring cell and it would otherwise block itself.
                if (value > 0 && value != getMark())
                    return true;
            }
    return false;
}

cActorAnimalReward::cActorAnimalReward() = default;

int32_t cActorAnimalReward::tileOf(int32_t type)
{
    static const int32_t tiles[7] = {8, 7, 6, 9, 10, 12, 11};
    return type >= 0 && type < 7 ? tiles[type] : 4;
}

// The type is read here once, so it must be set before the item is added. The tile is a material
// uniform, hence the copy: set on a shared material it would change every item using it.
void cActorAnimalReward::onAddedToWorld(Tesk::cGameWorld* world)
{
    Tesk::cActorMesh::onAddedToWorld(world);
    Tesk::cRenderNodeModel* model = getModelNode();
    if (model == nullptr || model->getNode() == 0)
        return;
    const std::vector<H3DNodeId> meshes = Tesk::cRenderNodeModel::collectMeshNodes(model->getNode(), true);
    if (meshes.empty())
        return;
    Tesk::cRenderResourceMaterial original(Tesk::cRenderNodeModel::getMeshMaterial(meshes[0]));
    // The copy takes the original's uniforms: it must be loaded first.
    if (!original.isLoaded())
        original.loadFromFile();
    const H3DRes copy = original.clone("");
    if (copy == 0)
        return;
    mMaterial = std::make_unique<Tesk::cRenderResourceMaterial>(copy);
    Tesk::cRenderNodeModel::setMeshMaterial(meshes[0], copy);
    mMaterial->setUniform("tileIndex", true, float(tileOf(mType)), 0.0f, 0.0f, 0.0f);
}

void cActorAnimalReward::onRemovedFromWorld()
{
    Tesk::cActorMesh::onRemovedFromWorld();
    mMaterial.reset();
}

void cActorAnimalReward::update(float dt)
{
    Tesk::cActorMesh::update(dt);
    // Raising to dt makes the damping independent of frame rate: two steps of 0.05 s multiply to
    // the same factor as one of 0.1 s, about 0.851. With that step an upward speed of 5 becomes (5
    // - 1.5) * 0.851, about 2.98.
    const float k = std::pow(0.2f, dt);
    mVelocity = {mVelocity.x * k, (mVelocity.y - 15.0f * dt) * k, mVelocity.z * k};
    Tesk::float3 p = getPosition() + mVelocity * dt;
    // Resting on the floor; what speed is left stays (it dies away) and is not cleared.
    p.y = std::max(p.y, kFloor);
    setPosition(p);
    if (Tesk::cRenderNodeModel* model = getModelNode())
        model->setTransform(p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f);
}
