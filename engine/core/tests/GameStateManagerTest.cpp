/*
 * Checks cGameStateManager, which keeps a stack of named states and changes it through a queue of
 * timed commands. Callers queue a command, and an update advances the clock, applies the due
 * commands from the front of the queue and then updates the stacked states from the top down.
 * RecordingState writes each call with its arguments into a shared journal, so tests compare the
 * exact order of enter, leave, pause and resume. The manager accepts states only between open()
 * and shutdown(), and the fixture starts with "splash" already entered.
 */
#include "engine/core/cGameStateManager.h"
#include "engine/core/cMemory.h"
#include "engine/core/cSingleton.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Tesk::cGameStateManager;
using testing_support::LogCapture;
using Journal = std::vector<std::string>;

namespace Tesk
{
// Reaches the command kinds that only the update understands.
struct cGameStateManagerTestAccess
{
    static void queue(cGameStateManager& m, int32_t kind, const char* name)
    {
        sStateCommand c;
        c.kind = kind;
        std::snprintf(c.name, sizeof(c.name), "%s", name);
        // Due at the present clock, so the next update applies it. Several commands queued this
        // way run together in the order they were queued.
        c.due = m.getClock();
        m.queueCommand(c);
    }
};
} // namespace Tesk

namespace
{

// Writes every call it gets into a journal, e.g. "menu.enter(splash,p)".
struct RecordingState : Tesk::IBaseState
{
    RecordingState(Journal* journal, std::string name) : mJournal(journal), mName(std::move(name)) {}

    void enter(const char* previous, const char* parameter) override
    {
        note("enter(" + std::string(previous) + "," + parameter + ")");
        // Runs after the call is noted, so whatever the hook causes appears later in the journal.
        // It lets a test queue commands while the manager is still applying one.
        if (onEnter)
            onEnter();
    }
    void update(float dt) override
    {
        // Kept even when updates are not recorded, so a test can check the frame time without
        // filling the journal with update lines.
        lastDt = dt;
        if (recordUpdates)
            note("update");
    }
    void leave(const char* next) override { note("leave(" + std::string(next) + ")"); }
    void pause(const char* pushed) override { note("pause(" + std::string(pushed) + ")"); }
    void resume(const char* popped) override { note("resume(" + std::string(popped) + ")"); }

    void note(const std::string& what) { mJournal->push_back(mName + "." + what); }

    Journal* mJournal;
    std::string mName;
    float lastDt = 0.0f;
    bool recordUpdates = false;
    std::function<void()> onEnter;
};

struct StateFixture : ::testing::Test
{
    // The registration order fixes the indices for state(): 0 splash, 1 ruxgame, 2 menu, 3 intro.
    // Splash comes first and so becomes the starting state.
    StateFixture()
    {
        manager.open();
        for (const char* name : {"splash", "ruxgame", "menu", "intro"})
        {
            // Each state is allocated on its own, so its address stays the same while the vector
            // grows; the manager is given that raw pointer.
            states.push_back(std::make_unique<RecordingState>(&journal, name));
            EXPECT_TRUE(manager.registerState(name, states.back().get()));
        }
        manager.update(0.0f); // enters splash
        journal.clear();
    }
    RecordingState& state(size_t i) { return *states[i]; }
    Journal update(float dt)
    {
        journal.clear();
        manager.update(dt);
        return journal;
    }
    std::string current() const
    {
        const char* name = manager.getCurrentStateName();
        return name ? name : "(none)";
    }

    Journal journal;
    std::vector<std::unique_ptr<RecordingState>> states;
    // Declared last and so destroyed first, while the states it points to and their journal still
    // exist.
    cGameStateManager manager;
};

} // namespace

TEST(GameStateManager, FirstRegisteredStateIsEnteredByTheFirstUpdate)
{
    Journal journal;
    RecordingState splash(&journal, "splash"), menu(&journal, "menu");
    Tesk::cMemory memory;
    cGameStateManager manager;
    // Before open() registration is refused and an update does nothing, so the same call has to be
    // repeated below to succeed.
    EXPECT_FALSE(manager.registerState("splash", &splash)) << "closed until opened";
    manager.update(0.1f);
    EXPECT_TRUE(journal.empty());

    manager.open();
    EXPECT_TRUE(manager.registerState("splash", &splash));
    EXPECT_TRUE(manager.registerState("menu", &menu));
    EXPECT_FALSE(manager.registerState("menu", &splash)) << "a name is registered once";
    EXPECT_EQ(manager.findState("menu"), &menu);
    // The first registered state counts as current at once, although its enter() waits for the
    // first update.
    EXPECT_STREQ(manager.getCurrentStateName(), "splash");
    EXPECT_TRUE(journal.empty()) << "registration enters nothing";

    splash.recordUpdates = true;
    manager.update(0.1f);
    // There is no previous state yet, so enter() gets the text "invalid state" as its name. The
    // state is then updated in the same call.
    EXPECT_EQ(journal, (Journal{"splash.enter(invalid state,)", "splash.update"}));
    EXPECT_EQ(memory.getCounter(0), 0);
}

TEST_F(StateFixture, ChangesApplyInQueueOrderWhenDue)
{
    // Brings the clock to 20 * 0.5 = 10, so the delays below are tested against a clock that is
    // not zero.
    for (int i = 0; i < 20; ++i)
        update(0.5f);
    EXPECT_FLOAT_EQ(manager.getClock(), 10.0f);

    manager.changeState("splash", "", 0, 0.0f);
    EXPECT_TRUE(update(0.0f).empty()) << "a change to the current state is consumed silently";
    EXPECT_EQ(manager.getQueuedCommandCount(), 0u);

    // Due at 10 + 2 = 12. The clock reaches 10.5, 11 and 11.5 without effect, and the fourth
    // update hits 12 exactly, which already counts as due.
    manager.changeState("menu", "hello", 0, 2.0f);
    EXPECT_TRUE(update(0.5f).empty());
    EXPECT_TRUE(update(0.5f).empty());
    EXPECT_TRUE(update(0.5f).empty());
    EXPECT_EQ(update(0.5f), (Journal{"splash.leave(menu)", "menu.enter(splash,hello)"})) << "due at 12.0";
    EXPECT_EQ(current(), "menu");

    // A later command with an earlier due time waits behind the first.
    manager.changeState("ruxgame", "", 0, 5.0f);
    // Due at 12, before the 17 of ruxgame, but only the front of the queue is looked at. At 13
    // nothing happens, and at 17 both changes run in one update.
    manager.changeState("intro", "", 0, 0.0f);
    EXPECT_TRUE(update(1.0f).empty());
    EXPECT_EQ(update(4.0f), (Journal{"menu.leave(ruxgame)", "ruxgame.enter(menu,)", "ruxgame.leave(intro)",
                                     "intro.enter(ruxgame,)"}));

    // Flags bit 0 drops what was queued before.
    manager.changeState("menu", "", 0, 0.0f);
    // Clears the queued change to menu before adding its own, so intro leaves straight for splash.
    manager.changeState("splash", "", 1, 0.0f);
    EXPECT_EQ(update(0.1f), (Journal{"intro.leave(splash)", "splash.enter(intro,)"}));
}

TEST_F(StateFixture, CommandsQueuedWhileOneIsApplied)
{
    // menu's enter queues the next change, dropping the rest: that change must survive and, being
    // due, run in the same update.
    state(2).onEnter = [this] { manager.changeState("intro", "", 1, 0.0f); };
    manager.changeState("menu", "", 0, 0.0f);
    manager.changeState("ruxgame", "", 0, 0.0f);
    EXPECT_EQ(update(0.1f),
              (Journal{"splash.leave(menu)", "menu.enter(splash,)", "menu.leave(intro)", "intro.enter(menu,)"}));
    EXPECT_EQ(manager.getQueuedCommandCount(), 0u);
}

TEST_F(StateFixture, BadNamesAndTimesAreLoggedAndRefused)
{
    LogCapture log;
    manager.changeState("nowhere", "", 0, 0.0f);
    // The name has to be looked up before the current state is told to leave; otherwise the game
    // would be left without a state.
    EXPECT_TRUE(update(0.1f).empty()) << "the current state does not leave for a name nobody registered";
    EXPECT_EQ(log.count("Invalid state name : nowhere"), 1u);
    EXPECT_EQ(current(), "splash");
    EXPECT_NE(manager.getCurrentState(), nullptr);

    manager.changeState(nullptr, "", 0, 0.0f);
    EXPECT_EQ(log.count("szState mustn't be NULL"), 1u);
    // A null name never gets into the queue, so the next update has nothing to refuse.
    EXPECT_EQ(manager.getQueuedCommandCount(), 0u);
    EXPECT_EQ(manager.findState(nullptr), nullptr);
    // 64 characters is one too many, as the terminating zero needs a place as well. Names that
    // long are refused, not shortened, since a shortened name could match another state.
    std::string longName(64, 'n');
    EXPECT_EQ(manager.findState(longName.c_str()), nullptr);
    EXPECT_EQ(log.count("szState length too long"), 1u);
    EXPECT_FALSE(manager.registerState(longName.c_str(), &state(0)));

    // A long parameter is cut to what the command holds.
    std::string longParameter(100, 'p');
    manager.changeState("menu", longParameter.c_str(), 0, 0.0f);
    // Of the 100 characters 63 arrive, and the terminating zero takes the last place.
    EXPECT_EQ(update(0.1f).back(), "menu.enter(splash," + std::string(63, 'p') + ")");

    // A delay that can never fall due would hold back every later change.
    log.clear();
    // Comparisons with NaN are false, so such a due time would never be reached, and the queue
    // runs strictly from the front. The delay is logged and the change happens at the next update
    // instead.
    manager.changeState("intro", "", 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(update(0.1f).back(), "intro.enter(menu,)");
    EXPECT_EQ(log.count("Invalid state change delay"), 1u);
}

TEST_F(StateFixture, InvalidFrameTimesAreLoggedAndOnlyRealOnesCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct sCase
    {
        float dt;
        // Whether the time is added to the clock. 100 and 150 are logged as suspicious but still
        // counted, while negative, NaN and infinite times leave the clock alone.
        bool counted;
    };
    for (const sCase& c : {sCase{150.0f, true}, sCase{100.0f, true}, sCase{-1.0f, false}, sCase{nan, false},
                           sCase{std::numeric_limits<float>::infinity(), false}})
    {
        const float dt = c.dt;
        LogCapture log;
        float clock = manager.getClock();
        update(dt);
        EXPECT_EQ(log.count("Invalid delta time. Possibly uninitialized variable"), 1u) << dt;
        EXPECT_EQ(manager.getClock(), c.counted ? clock + dt : clock) << dt;
        // NaN does not equal itself, so EXPECT_EQ would fail even if the state got exactly that
        // value.
        if (!std::isnan(dt))
        {
            EXPECT_EQ(state(0).lastDt, dt) << "the states still get the frame time";
        }
    }
    // The clock stands at 150 + 100 = 250, so this is due at 251. The NaN frame adds nothing, 0.6
    // gives 250.6 and the next 0.6 passes 251. A NaN that got into the clock would block the
    // change for good.
    manager.changeState("menu", "", 0, 1.0f);
    update(nan);
    update(0.6f);
    EXPECT_EQ(update(0.6f), (Journal{"splash.leave(menu)", "menu.enter(splash,)"})) << "delays still run out";
}

TEST_F(StateFixture, PushAndPopPauseAndResume)
{
    using Access = Tesk::cGameStateManagerTestAccess;
    Access::queue(manager, Tesk::eStateCommand::Push, "menu");
    Access::queue(manager, Tesk::eStateCommand::Push, "menu");
    Access::queue(manager, Tesk::eStateCommand::Push, "intro");
    // Turned on after the fixture has entered splash, so the journal shows which stacked states
    // are updated and in what order.
    for (auto& s : states)
        s->recordUpdates = true;
    EXPECT_EQ(update(0.1f), (Journal{"splash.pause(menu)", "menu.enter(splash,)", "menu.pause(intro)",
                                     "intro.enter(menu,)", "intro.update", "menu.update", "splash.update"}))
        << "a push of the current state does nothing; stacked states update top down";

    // A pop needs no name: the state to return to is the one below on the stack.
    Access::queue(manager, Tesk::eStateCommand::Pop, "");
    EXPECT_EQ(update(0.1f), (Journal{"intro.leave(menu)", "menu.resume(intro)", "menu.update", "splash.update"}));

    Access::queue(manager, Tesk::eStateCommand::Push, "ruxgame");
    // Goes down one level at a time, so menu is resumed and then left before splash is resumed; no
    // state in between is skipped.
    Access::queue(manager, Tesk::eStateCommand::PopToRoot, "");
    Access::queue(manager, Tesk::eStateCommand::Pop, "");
    EXPECT_EQ(update(0.1f),
              (Journal{"menu.pause(ruxgame)", "ruxgame.enter(menu,)", "ruxgame.leave(menu)", "menu.resume(ruxgame)",
                       "menu.leave(splash)", "splash.resume(menu)", "splash.update"}))
        << "popping the root does nothing";
}

TEST_F(StateFixture, ShutdownLeavesTopFirstAndCloses)
{
    using Access = Tesk::cGameStateManagerTestAccess;
    Access::queue(manager, Tesk::eStateCommand::Push, "menu");
    update(0.1f);
    // Still waiting when the manager shuts down. It must be discarded, not applied, so intro does
    // not show up in the journal.
    manager.changeState("intro", "", 0, 5.0f);

    journal.clear();
    manager.shutdown();
    // Each state is left without the one below being resumed, and "invalid state" takes the place
    // of the next state's name.
    EXPECT_EQ(journal, (Journal{"menu.leave(invalid state)", "splash.leave(invalid state)"}));
    EXPECT_EQ(manager.getCurrentStateName(), nullptr);
    EXPECT_EQ(manager.getQueuedCommandCount(), 0u);
    EXPECT_EQ(manager.getClock(), 0.0f);
    // Shutting down closes the manager again, so registering needs a new open().
    EXPECT_FALSE(manager.registerState("splash", &state(0)));

    LogCapture log;
    // Asking for the state object when there is none is logged and gives null.
    EXPECT_EQ(manager.getCurrentState(), nullptr);
    EXPECT_EQ(log.count("no current state"), 1u);
    manager.shutdown();
    EXPECT_TRUE(update(0.1f).empty());
}
