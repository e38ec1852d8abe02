/*
 * Exercises the base walker's grid cells, path search, action queue and decision tick through a
 * subclass that records the states it is asked to enter. Searches are checked by the path and
 * distance map they leave behind, and cells by the marks in the farm world's occupancy grid.
 * Random decisions are checked by seeding the C library generator, repeating its draws and
 * comparing, so one extra or missing draw shows up.
 */
#include "engine/core/cSmartPtr.h"
#include "game/actors/cActorBaseAI.h"
#include "game/actors/tests/FarmFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using actors_test::cFarmTestWorld;
using Cell = cActorBaseAI::sPathCell;

namespace
{

// Records the states it is asked to enter; state 0 (choose one) leaves it idle.
class cRecordingAI : public cActorBaseAI
{
public:
    explicit cRecordingAI(int32_t mode) : cActorBaseAI(mode) { setRenderModelFilename("walker.h3d"); }
    // Each request is recorded, even state 0, but only a nonzero one changes mState. A choice
    // therefore leaves the walker in the state it had, and the next request starts from there.
    void enterState(int32_t state) override
    {
        entered.push_back(state);
        if (state != 0)
            mState = state;
    }
    std::vector<int32_t> entered;
};

class BaseAITest : public actors_test::FarmFixture
{
protected:
    Tesk::cSmartPtr<cRecordingAI> addWalker(int32_t mode = cActorBaseAI::eAIMode::Animal)
    {
        Tesk::cSmartPtr<cRecordingAI> ai(new cRecordingAI(mode));
        mWorld->addActor(ai.get());
        return ai;
    }
};

// The next value of the C library generator after srand(seed) and `skip` draws.
int nthRand(unsigned seed, int skip)
{
    // Reseeds the one generator that the walkers also draw from, so any sequence in progress is
    // lost; callers must seed again before they go on.
    srand(seed);
    for (int i = 0; i < skip; ++i)
        rand();
    return rand();
}

TEST_F(BaseAITest, CellsAreCentredOnTheGridAndMarkTheOccupancy)
{
    auto a = addWalker();
    auto b = addWalker();
    // Marks tell walkers apart in the occupancy grid, and two walkers made in a row get
    // consecutive ones.
    EXPECT_EQ(b->getMark(), a->getMark() + 1);
    a->setPosition({0.0f, 2.0f, 0.0f});
    a->placeAtCell(0, 0);
    EXPECT_NEAR(a->getPosition().x, 24.51f, 1e-5f);
    EXPECT_EQ(a->getPosition().y, 2.0f);
    EXPECT_NEAR(a->getPosition().z, -25.65f, 1e-5f);
    EXPECT_EQ(mWorld->mOccupancy[0][0], a->getMark());
    // Cells are 1.5 units wide; world x falls as cell x grows, while z rises with cell y. Here x =
    // 24.51 - 31 * 1.5 = -21.99 and z = -25.65 + 30 * 1.5 = 19.35.
    a->placeAtCell(31, 30);
    EXPECT_NEAR(a->getPosition().x, -21.99f, 1e-5f);
    EXPECT_NEAR(a->getPosition().z, 19.35f, 1e-5f);
    EXPECT_EQ(mWorld->mOccupancy[0][0], 0);
    EXPECT_EQ(mWorld->mOccupancy[30][31], a->getMark()) << "indexed [cell y][cell x]";
    EXPECT_EQ(a->entered, (std::vector<int32_t>{1, 1})) << "each placement enters idle, forced";

    // Leaving the grid clears the old cell and writes nowhere; fractions truncate.
    a->setCell(40.0f, 3.0f);
    EXPECT_EQ(mWorld->mOccupancy[30][31], 0);
    // Coming back from outside, (2.7, 5.9) truncates to column 2 of row 5.
    a->setCell(2.7f, 5.9f);
    EXPECT_EQ(mWorld->mOccupancy[5][2], a->getMark());
    a->setCell(-1.0f, -1.0f);
    EXPECT_EQ(mWorld->mOccupancy[5][2], 0);
    EXPECT_FALSE(a->hasCell());
}

// Map rows run along y and characters along x: '#' is blocked, 'R' reserved, and cells the map
// leaves out are free. The expected path omits the start and includes the target; an empty path
// means that there is no walk.
struct PathCase
{
    const char* what;
    std::vector<std::string> map;
    Cell start;
    Cell target;
    std::vector<Cell> path;
};

// Paths worked out by hand from the search's rules: breadth-first distances from the target, and
// a trace from the start that takes the lowest neighbour, the last of equals in the order
// (x, y - 1), (x + 1, y), (x, y + 1), (x - 1, y).
TEST_F(BaseAITest, PathsFollowTheShortestRouteWithTheTraceOrderForTies)
{
    const std::vector<std::string> wall = {"...#", "...#", "...#", "...#"};
    const std::vector<std::string> reservedWall = {"...R", "...R", "...R", "...R"};
    // The wall fills x = 3 for y 0 to 3, so the shortest way dips to row 4, which the map leaves
    // out, and takes ten steps.
    const std::vector<Cell> around = {{1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {5, 3}, {5, 2}, {5, 1}};
    // A blocked or reserved target still ends the path, because being closed matters only for the
    // cells on the way. The path is empty when all four neighbours of the target are closed, as
    // round (5, 5), when the start is the target, or when the target is off the grid.
    const std::vector<PathCase> cases = {
        {"straight", {}, {2, 2}, {5, 2}, {{3, 2}, {4, 2}, {5, 2}}},
        {"tie prefers +y, then +x", {}, {0, 0}, {2, 2}, {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"around a blocked wall", wall, {1, 1}, {5, 1}, around},
        {"around a reserved wall", reservedWall, {1, 1}, {5, 1}, around},
        {"blocked target", {"..#"}, {0, 0}, {2, 0}, {{1, 0}, {2, 0}}},
        {"reserved target", {"..R"}, {0, 0}, {2, 0}, {{1, 0}, {2, 0}}},
        {"walled-in target", {"", "", "", "", ".....#", "....#.#", ".....#"}, {0, 0}, {5, 5}, {}},
        {"start is the target", {}, {4, 4}, {4, 4}, {}},
        {"target past the grid", {}, {30, 5}, {32, 5}, {}},
        {"target before the grid", {}, {0, 5}, {-1, 5}, {}},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        mWorld->setMap(c.map);
        // A new walker for each case, so that no path or distance map carries over from the last
        // one.
        auto ai = addWalker();
        ai->setCell(c.start.x, c.start.y);
        ai->findPath(c.target.x, c.target.y);
        EXPECT_EQ(ai->getPath(), (std::deque<Cell>(c.path.begin(), c.path.end())));
        mWorld->removeActor(ai.get());
        mWorld->update(0.0f);
    }
}

TEST_F(BaseAITest, DistanceMapCountsStepsAroundClosedCells)
{
    mWorld->setMap({"...#", "...#", "...#", "...R"});
    auto ai = addWalker();
    ai->setCell(1, 1);
    ai->findPath(5, 1);
    struct Expect
    {
        int32_t x, y, value;
    };
    // Distances count from the target. Round the lower end of the wall, (4, 4) is 4 steps away,
    // (3, 4) is 5 and (0, 0) is 6 + 2 + 4 = 12. The walker's own cell holds a marker instead of
    // its distance, and blocked and reserved cells read the same.
    for (const Expect& e : std::vector<Expect>{{5, 1, cActorBaseAI::kTarget},
                                               {1, 1, cActorBaseAI::kOwnCell},
                                               {3, 0, cActorBaseAI::kClosed},
                                               {3, 3, cActorBaseAI::kClosed},
                                               {4, 1, 1},
                                               {3, 4, 5},
                                               {2, 4, 6},
                                               {1, 2, 9},
                                               {0, 0, 12},
                                               {31, 31, 26 + 30}})
        EXPECT_EQ(ai->getDistance(e.x, e.y), e.value) << e.x << "," << e.y;
    EXPECT_EQ(ai->getTargetReserved(), 0);
    // The target is now the reserved cell itself, unlike (5, 1) before, which was free and gave 0.
    ai->findPath(3, 3);
    EXPECT_EQ(ai->getTargetReserved(), 1) << "the reserved value of the target's record";
}

// A walk started before the walker has a cell: nothing to trace from, and no read outside the map.
TEST_F(BaseAITest, WalkerWithoutACellGetsNoPath)
{
    auto ai = addWalker();
    ASSERT_FALSE(ai->hasCell());
    ai->findPath(3, 3);
    EXPECT_TRUE(ai->getPath().empty());
    // The distance map is filled all the same: (0, 0) is 3 + 3 steps from the target. Only the
    // trace lacks a starting cell.
    EXPECT_EQ(ai->getDistance(3, 3), cActorBaseAI::kTarget);
    EXPECT_EQ(ai->getDistance(0, 0), 6);
}

TEST_F(BaseAITest, OutsideAFarmWorldThereIsNoSearchAndNoOccupancy)
{
    Tesk::cGameWorld plain(false, false, true);
    Tesk::cSmartPtr<cRecordingAI> ai(new cRecordingAI(cActorBaseAI::eAIMode::Animal));
    plain.addActor(ai.get());
    ai->setCell(2, 2);
    ai->findPath(5, 2);
    EXPECT_TRUE(ai->getPath().empty());
    // The map was never filled, so even the target reads 0 rather than its marker.
    EXPECT_EQ(ai->getDistance(5, 2), 0);
    EXPECT_EQ(ai->getCellX(), 2.0f) << "the cell is still stored";
    // This is the fixture's farm world, which the walker never joined; its grid must stay
    // untouched.
    for (const auto& row : mWorld->mOccupancy)
        for (int32_t v : row)
            EXPECT_EQ(v, 0);
}

TEST_F(BaseAITest, QueuedActionsGoFirstAndBusyBlocksEvenForcedRequests)
{
    auto ai = addWalker();
    ai->queueAction(4);
    ai->queueAction(6);
    // Although state 2 is asked for, the oldest queued action, 4, is entered, and 6 stays queued
    // until the clear below.
    ai->nextState(2, true);
    EXPECT_EQ(ai->entered, (std::vector<int32_t>{4}));

    // Unforced with a queued action: the action starts without a draw once idle time is over.
    ai->clearActions();
    ai->queueAction(5);
    ai->advanceStateTime(1.0f);
    // Taken before the generator is seeded again, because nthRand reseeds it. If nextState drew a
    // number, the rand() below would return the second value of the sequence instead of the first.
    const int expected = nthRand(7, 0);
    srand(7);
    ai->nextState(0, false);
    EXPECT_EQ(rand(), expected) << "no random draw with a queued action";
    EXPECT_EQ(ai->entered, (std::vector<int32_t>{4, 5}));

    ai->setBusy(true);
    // Queued while busy, the action waits. Clearing then drops it together with the busy flag and
    // returns the state to idle.
    ai->queueAction(3);
    ai->nextState(2, true);
    EXPECT_EQ(ai->entered.size(), 2u);
    ai->clearActions();
    EXPECT_FALSE(ai->isBusy());
    EXPECT_EQ(ai->getQueuedActionCount(), 0u);
    EXPECT_EQ(ai->getState(), cActorBaseAI::kIdle);
    EXPECT_EQ(ai->entered.size(), 2u) << "clearing enters nothing";
}

// Idle for its idle duration, then an even chance to start something at each unforced request.
TEST_F(BaseAITest, IdleWalkersWaitThenChangeOnHalfTheTicks)
{
    auto ai = addWalker();
    ai->advanceStateTime(0.75f);
    srand(11);
    ai->nextState(0, false);
    EXPECT_EQ(rand(), nthRand(11, 0)) << "no draw before the idle duration";
    // Brings the idle time to exactly 1 s, the full idle duration, so from here on each request
    // draws.
    ai->advanceStateTime(0.25f);

    const unsigned seed = 12345;
    std::vector<int32_t> expected;
    // Replays the walker's rule on the same seed: one draw per request, scaled by 2 to the 31st,
    // with up to one half meaning a new choice. The walker stays idle after state 0, so all 200
    // requests draw.
    srand(seed);
    for (int i = 0; i < 200; ++i)
        if (double(rand()) / 2147483648.0 <= 0.5)
            expected.push_back(0);
    srand(seed);
    for (int i = 0; i < 200; ++i)
        ai->nextState(0, false);
    EXPECT_EQ(ai->entered, expected);
    // About 100 are expected with a spread of about 7, so these limits make sure that the seed
    // gives a fair mix of both outcomes.
    EXPECT_GT(expected.size(), 70u);
    EXPECT_LT(expected.size(), 130u);
    EXPECT_EQ(ai->getState(), cActorBaseAI::kIdle);

    // Another state than idle keeps drawing: above 1/2 it falls back to idle without entering.
    ai->nextState(2, true);
    // Works out the draw beforehand, because it decides which of the two outcomes below must hold.
    const int first = nthRand(3, 0);
    srand(3);
    ai->nextState(0, false);
    if (double(first) / 2147483648.0 > 0.5)
        EXPECT_EQ(ai->getState(), cActorBaseAI::kIdle);
    else
        EXPECT_EQ(ai->entered.back(), 0);
}

// The decision tick fires every 0.2 s for animals and the farm avatar; the updates on which it
// fires add no state time.
TEST_F(BaseAITest, DecisionTickRunsOnlyForAnimalsAndTheAvatar)
{
    struct Case
    {
        int32_t mode;
        bool enabled;
        // Also tells which cases tick at all: zero means that the walker neither gathers state
        // time nor draws.
        float timeAfter15;
    };
    for (const Case& c : std::vector<Case>{{cActorBaseAI::eAIMode::Plain, true, 0.0f},
                                           {cActorBaseAI::eAIMode::Animal, true, 1.0f},
                                           {cActorBaseAI::eAIMode::FarmAvatar, true, 1.0f},
                                           {cActorBaseAI::eAIMode::SeatedDriver, true, 0.0f},
                                           {cActorBaseAI::eAIMode::Animal, false, 0.0f}})
    {
        SCOPED_TRACE(c.mode);
        auto ai = addWalker(c.mode);
        ai->setAIEnabled(c.enabled);
        srand(5);
        // With steps of 0.125 s the 0.2 s tick fires on every second update. Of 15 updates 7 tick
        // and 8 add time, giving 8 * 0.125 = 1 s exactly, so the 16th, which ticks, finds the idle
        // duration over.
        for (int i = 0; i < 15; ++i)
            ai->update(0.125f);
        EXPECT_EQ(ai->getTimeInState(), c.timeAfter15);
        EXPECT_EQ(rand(), nthRand(5, 0)) << "no draw while idle for less than a second";
        srand(5);
        ai->update(0.125f);
        EXPECT_EQ(rand(), nthRand(5, c.timeAfter15 > 0.0f ? 1 : 0)) << "the 16th update ticks and draws";
    }
}

} // namespace
