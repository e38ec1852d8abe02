#pragma once

#include "engine/core/VectorMath.h"
#include "game/actors/IGarageWorld.h"
#include "game/actors/cActorGarageObject.h"

#include <cstdint>
#include <deque>

// A character of the farm that stands on a grid cell: its mark in the farm's occupancy grid, a
// small state machine driven by a decision tick, a queue of states the farm asks for, and a
// breadth-first path search over the cells. It does not move itself; cActorMovableAI walks.
// States are numbered by the subclasses; 1 is idle in all of them. Outside a farm world it searches
// no paths and writes no occupancy. Main thread only. Not registered in the class registry.
class cActorBaseAI : public cActorGarageObject
{
public:
    struct eAIMode
    {
        enum Enum : int32_t
        {
            Plain = 0,
            Animal = 1,
            FarmAvatar = 2,
            SeatedDriver = 3,
        };
    };
    static constexpr int32_t kIdle = 1;
    // Distance map values besides the step counts 1, 2, ...
    static constexpr int32_t kTarget = 9999;
    static constexpr int32_t kOwnCell = -3;
    static constexpr int32_t kClosed = -1;

    // A cell of a path (integral values).
    struct sPathCell
    {
        float x = 0.0f;
        float y = 0.0f;
        bool operator==(const sPathCell&) const = default;
    };

    explicit cActorBaseAI(int32_t aiMode);

    // The mesh actor's update, then the decision tick (modes Animal and FarmAvatar with the AI
    // enabled): every 0.2 s nextState(0, false), otherwise advanceStateTime(dt).
    void update(float dt) override;

    // Leaves the old cell's occupancy (0), takes the new one (the mark); cells outside the grid are
    // neither cleared nor written. Values are truncated to int.
    virtual void setCell(float x, float y);
    // Onto the cell's centre at the current height, then idle (forced).
    virtual void placeAtCell(float x, float y);
    virtual void advanceStateTime(float dt);
    // Starts a state; 0 asks the subclass to choose one. Nothing here.
    virtual void enterState(int32_t state);
    // Not busy, no queued actions, state idle (not entered).
    virtual void clearActions();

    // Chooses the next state: nothing while busy or idle for less than the idle duration (unless
    // forced); a queued action goes first; an unforced tick with nothing queued stays idle with
    // probability 1/2.
    void nextState(int32_t requested, bool force);
    // Distance map and path to the target cell (truncated to int); an empty path when the target
    // is the own cell, lies outside the grid, cannot be reached or the actor has no cell yet.
    void findPath(float targetX, float targetY);
    // Marks the free neighbours of (x, y) one further; whether any was marked.
    bool spreadDistance(int32_t x, int32_t y);
    void fillDistanceMap(int32_t targetX, int32_t targetY);
    // Appends the way down the distance map from (x, y) to the target.
    void tracePath(int32_t x, int32_t y, int32_t best);

    // The farm's orders.
    void queueAction(int32_t state) { mActions.push_back(state); }
    size_t getQueuedActionCount() const { return mActions.size(); }

    float getCellX() const { return mCellX; }
    float getCellY() const { return mCellY; }
    bool hasCell() const { return isGarageCell(toCell(mCellX), toCell(mCellY)); }
    int32_t getDistance(int32_t x, int32_t y) const { return mDistance[x][y]; }
    const std::deque<sPathCell>& getPath() const { return mPath; }
    int32_t getTargetReserved() const { return mTargetReserved; }
    int32_t getState() const { return mState; }
    int32_t getAIMode() const { return mAIMode; }
    bool isBusy() const { return mBusy; }
    void setBusy(bool busy) { mBusy = busy; }
    bool isAIEnabled() const { return mAIEnabled; }
    void setAIEnabled(bool enabled) { mAIEnabled = enabled; }
    float getIdleDuration() const { return mIdleDuration; }
    void setIdleDuration(float seconds) { mIdleDuration = seconds; }
    float getTimeInState() const { return mTimeInState; }
    float getTargetCellX() const { return mTargetCellX; }
    float getTargetCellY() const { return mTargetCellY; }
    void setTargetCell(float x, float y)
    {
        mTargetCellX = x;
        mTargetCellY = y;
    }
    const Tesk::float3& getSpot() const { return mSpot; }
    void setSpot(const Tesk::float3& spot) { mSpot = spot; }
    // The farm world this walker is in, handed down by the farm when it takes the walker
    // (handGarageWorld).
    void setGarageWorld(IGarageWorld* farm) { mGarageWorld = farm; }
    bool getRoamFreely() const { return mRoamFreely; }
    void setRoamFreely(bool roam) { mRoamFreely = roam; }
    // The area of random walks: centre cell and size in cells; homeX <= -1 means the whole grid.
    void setHome(float x, float y, float rangeX, float rangeY)
    {
        mHomeX = x;
        mHomeY = y;
        mHomeRangeX = rangeX;
        mHomeRangeY = rangeY;
    }

    // A cell coordinate as int, truncated; -1 for values no int holds.
    static int32_t toCell(float value);

protected:
    // No member initialisers: the search's queue of 1024 is not cleared on every call.
    struct sGridPoint
    {
        int32_t x;
        int32_t y;
    };

    // The farm world it was handed while it is in a world; null outside one or in another world.
    IGarageWorld* getGarageWorld() const;
    // spreadDistance, also appending the cells it marked to `marked` (count in *count) when given;
    // how many it marked.
    int32_t spreadInto(int32_t x, int32_t y, sGridPoint* marked, int32_t* count);

    float mCellX = -1.0f;
    float mCellY = -1.0f;
    int32_t mDistance[kGarageGridSize][kGarageGridSize] = {}; // [x][y]
    std::deque<sPathCell> mPath;                              // next first
    int32_t mTargetReserved = 0;
    bool mAIEnabled = true;
    int32_t mState = kIdle;
    bool mBusy = false;
    float mIdleDuration = 1.0f;
    std::deque<int32_t> mActions;
    float mTargetCellX = -1.0f;
    float mTargetCellY = -1.0f;
    Tesk::float3 mSpot{-1.0f, -1.0f, -1.0f};
    bool mRoamFreely = true;
    float mHomeX = -1.0f;
    float mHomeY = -1.0f;
    float mHomeRangeX = 8.0f;
    float mHomeRangeY = 8.0f;
    int32_t mAIMode;
    float mTimeInState = 0.0f;
    float mDecisionTimer = 0.0f;
    IGarageWorld* mGarageWorld = nullptr;
};

// What a farm world does for every actor it takes (Tesk::cGameWorld::onActorAdding): a walker is
// handed the farm; other actors are left alone.
void handGarageWorld(Tesk::cActor& actor, IGarageWorld* farm);
