#pragma once

#include "engine/core/IBaseState.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tesk
{

// Kinds of state command. changeState queues Change; the update also applies the others.
struct eStateCommand
{
    enum Enum : int32_t
    {
        Push = 0,
        Change = 1,
        Pop = 2,
        PopToRoot = 3,
    };
};

// One queued state command.
struct sStateCommand
{
    static constexpr size_t kNameSize = 64; // 63 characters and the terminator

    int32_t kind = eStateCommand::Change;
    char name[kNameSize] = {};      // target state
    float due = 0.0f;               // clock value at or after which the command is applied
    char parameter[kNameSize] = {}; // handed to the target's enter
};

// The game-state stack: states registered by name, a stack of names whose top is the current state,
// a clock, and a queue of timed commands applied strictly in queueing order at the next update.
// Owned by the engine root; main thread only. Problems are logged at error level and the manager
// goes on.
class cGameStateManager
{
public:
    // The text that stands in for a state name where there is none.
    static constexpr const char* kInvalidState = "invalid state";

    // Constructed closed: registration refused until open().
    cGameStateManager() = default;
    cGameStateManager(const cGameStateManager&) = delete;
    cGameStateManager& operator=(const cGameStateManager&) = delete;

    // Opens registration and marks the first update pending (the engine root, once its services exist).
    void open();

    // Registers a state under a name (at most 63 characters). False when registration is closed, the
    // name is taken or the arguments are unusable. The first state registered becomes current; it
    // is entered by the first update.
    bool registerState(const char* name, IBaseState* state);
    // The state of that name, or null; a null or too long name is logged.
    IBaseState* findState(const char* name) const;
    // The current state's name, or null when the stack is empty.
    const char* getCurrentStateName() const;
    // The current state, or null with a log line when the stack is empty.
    IBaseState* getCurrentState() const;

    // Queues a change to `name` with `parameter` (cut to 63 characters), due `delay` seconds from
    // now. Flags bit 0 drops the commands queued before. A null name is logged and not queued; a name
    // nobody registered is refused, with a log line, when the change falls due.
    void changeState(const char* name, const char* parameter, int32_t flags, float delay);

    // Once a frame: advances the clock by dt (a dt outside 0..100 is logged; a NaN, infinite or
    // negative one is not counted), enters the first state on the first update, applies the
    // commands that are due, then updates every stacked state from the top down.
    void update(float dt);

    // Every stacked state leaves, top first, then everything is cleared and registration closes.
    // Does nothing when not open.
    void shutdown();

    float getClock() const { return mClock; }
    size_t getQueuedCommandCount() const { return mCommands.size(); }

private:
    friend struct cGameStateManagerTestAccess;

    void queueCommand(const sStateCommand& command);
    void apply(const sStateCommand& command);
    void enterState(IBaseState* state, const char* name, const char* previous, const char* parameter);
    IBaseState* lookUp(const std::string& name) const;

    std::vector<std::string> mStack; // bottom first
    std::unordered_map<std::string, IBaseState*> mRegistry;
    bool mFirstUpdatePending = false;
    bool mRegistrationOpen = false;
    float mClock = 0.0f; // seconds
    std::vector<sStateCommand> mCommands;
};

} // namespace Tesk
