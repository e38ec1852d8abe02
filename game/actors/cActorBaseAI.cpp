#include "game/actors/cActorBaseAI.h"

#include "engine/root/cGameWorld.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kDecisionPeriod = 0.2f;
} // namespace

cActorBaseAI::cActorBaseAI(int32_t aiMode) : mAIMode(aiMode) {}

int32_t cActorBaseAI::toCell(float value)
{
    if (!(std::fabs(value) < 2.0e9f))
        return -1;
    return int32_t(value);
}

IGarageWorld* cActorBaseAI::getGarageWorld() const
{
    return getWorld() != nullptr ? mGarageWorld : nullptr;
}

void handGarageWorld(Tesk::cActor& actor, IGarageWorld* farm)
{
    if (auto* walker = dynamic_cast<cActorBaseAI*>(&actor))
        walker->setGarageWorld(farm);
}

void cActorBaseAI::update(float dt)
{
    Tesk::cActorMesh::update(dt);
    if ((mAIMode != eAIMode::Animal && mAIMode != eAIMode::FarmAvatar) || !mAIEnabled)
        return;
    mDecisionTimer += dt;
    if (mDecisionTimer >= kDecisionPeriod)
        nextState(0, false);
    else
        advanceStateTime(dt);
}

void cActorBaseAI::setCell(float x, float y)
{
    IGarageWorld* garage = getGarageWorld();
    if (garage != nullptr && hasCell())
        garage->getOccupancy()[toCell(mCellY)][toCell(mCellX)] = 0;
    mCellX = x;
    mCellY = y;
    if (garage != nullptr && hasCell())
        garage->getOccupancy()[toCell(mCellY)][toCell(mCellX)] = getMark();
}

void cActorBaseAI::placeAtCell(float x, float y)
{
    setPosition(garageCellCentre(x, y, getPosition().y));
    setCell(x, y);
    mBusy = false;
    nextState(kIdle, true);
}

void cActorBaseAI::advanceStateTime(float dt)
{
    mTimeInState += dt;
}

void cActorBaseAI::enterState(int32_t) {}

void cActorBaseAI::clearActions()
{
    mBusy = false;
    mActions.clear();
    mState = kIdle;
}

void cActorBaseAI::nextState(int32_t requested, bool force)
{
    mDecisionTimer = 0.0f;
    if (mBusy || (mState == kIdle && !force && mTimeInState < mIdleDuration))
        return;
    if (mActions.empty() && !force)
    {
        const float r = float(rand()) / 2147483648.0f;
        if (requested == 0 && r > 0.5f)
        {
            mState = kIdle;
            return;
        }
    }
    int32_t state = requested;
    if (!mActions.empty())
    {
        state = mActions.front();
        mActions.pop_front();
    }
    enterState(state);
}

void cActorBaseAI::findPath(float targetX, float targetY)
{
    IGarageWorld* garage = getGarageWorld();
    if (garage == nullptr)
        return;
    const int32_t tx = toCell(targetX);
    const int32_t ty = toCell(targetY);
    const int32_t ox = toCell(mCellX);
    const int32_t oy = toCell(mCellY);
    for (const sGarageCell& cell : garage->getCells())
    {
        // A walk map larger than the grid must not write past the map.
        if (!isGarageCell(cell.cellX, cell.cellY))
            continue;
        int32_t& d = mDistance[cell.cellX][cell.cellY];
        if (cell.cellX == tx && cell.cellY == ty)
        {
            mTargetReserved = cell.reserved;
            d = kTarget;
        }
        else if (cell.cellX == ox && cell.cellY == oy)
            d = kOwnCell;
        else
            d = (cell.blocked != 0 || cell.reserved != 0) ? kClosed : 0;
    }
    mPath.clear();
    fillDistanceMap(tx, ty);
    // Without a cell there is nowhere to trace from (and nothing of the map to read there).
    if (isGarageCell(ox, oy) && isGarageCell(tx, ty))
        tracePath(ox, oy, kTarget);
}

bool cActorBaseAI::spreadDistance(int32_t x, int32_t y)
{
    return spreadInto(x, y, nullptr, nullptr) > 0;
}

int32_t cActorBaseAI::spreadInto(int32_t x, int32_t y, sGridPoint* marked, int32_t* count)
{
    const int32_t c = mDistance[x][y] == kTarget ? 1 : mDistance[x][y] + 1;
    int32_t n = 0;
    auto mark = [&](int32_t nx, int32_t ny) {
        if (mDistance[nx][ny] != 0)
            return;
        mDistance[nx][ny] = c;
        ++n;
        if (marked != nullptr)
            marked[(*count)++] = {nx, ny};
    };
    if (x + 1 < kGarageGridSize)
        mark(x + 1, y);
    if (y + 1 < kGarageGridSize)
        mark(x, y + 1);
    if (y > 0)
        mark(x, y - 1);
    if (x > 0)
        mark(x - 1, y);
    return n;
}

// Spreading level by level over the whole grid gives every cell its breadth-first step count, and
// cells of one level all receive the same value whichever of them marks them, so spreading from a
// queue in marking order yields the same map as scanning the grid once per level, at one visit
// per cell instead of one scan of the grid per level.
void cActorBaseAI::fillDistanceMap(int32_t targetX, int32_t targetY)
{
    if (!isGarageCell(targetX, targetY))
        return;
    sGridPoint queue[kGarageGridSize * kGarageGridSize];
    int32_t tail = 0;
    spreadInto(targetX, targetY, queue, &tail);
    for (int32_t head = 0; head < tail; ++head)
        spreadInto(queue[head].x, queue[head].y, queue, &tail);
}

void cActorBaseAI::tracePath(int32_t x, int32_t y, int32_t best)
{
    // Each step goes to a strictly lower value, so a trace ends within the grid's cell count; the
    // bound guards against a map left inconsistent by a cell list that misses cells.
    for (int32_t steps = 0; steps < kGarageGridSize * kGarageGridSize; ++steps)
    {
        if (mDistance[x][y] == kTarget)
            return;
        static constexpr int32_t kSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        int32_t bestX = -1;
        int32_t bestY = -1;
        for (const auto& step : kSteps)
        {
            const int32_t nx = x + step[0];
            const int32_t ny = y + step[1];
            if (!isGarageCell(nx, ny))
                continue;
            const int32_t value = mDistance[nx][ny];
            if (value == kTarget)
            {
                mPath.push_back({float(nx), float(ny)});
                return;
            }
            if (value > 0 && value <= best)
            {
                best = value;
                bestX = nx;
                bestY = ny;
            }
        }
        if (bestX < 0)
            return;
        mPath.push_back({float(bestX), float(bestY)});
        x = bestX;
        y = bestY;
    }
}
