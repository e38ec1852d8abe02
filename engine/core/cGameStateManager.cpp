/*
 * Runs a stack of named states, whose callbacks fire from update and shutdown. registerState fills
 * the registry, and its first entry also seeds the stack; changeState only queues a command
 * stamped with a due time on mClock. update moves the clock, takes due commands off the queue and
 * hands them to apply, which edits the stack and tells the states involved. The stack holds names,
 * so each step finds its state through lookUp.
 */
#include "engine/core/cGameStateManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cMemory.h"
#include "engine/core/cSingleton.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tesk
{

namespace
{

// Logs a null or too long state name; false when the name is null.
bool checkName(const char* name)
{
    if (!name)
    {
        logMessage(kLogError, "szState mustn't be NULL");
        return false;
    }
    // Length is only logged here, and the result is still true: registerState tests it again to
    // refuse the name, while changeState goes on with the name cut by copyText.
    if (std::strlen(name) >= sStateCommand::kNameSize)
        logMessage(kLogError, "szState length too long");
    return true;
}

void copyText(char (&field)[sStateCommand::kNameSize], const char* text)
{
    std::snprintf(field, sizeof(field), "%s", text ? text : "");
}

void checkpoint(const char* name)
{
    if (cMemory* memory = cSingleton<cMemory>::mSingleton)
        memory->checkpoint(name);
}

} // namespace

void cGameStateManager::open()
{
    mRegistrationOpen = true;
    mFirstUpdatePending = true;
}

bool cGameStateManager::registerState(const char* name, IBaseState* state)
{
    if (!mRegistrationOpen)
        return false;
    if (!checkName(name) || !state || std::strlen(name) >= sStateCommand::kNameSize)
        return false; // a name a change command cannot hold could never become current again
    // emplace leaves an existing entry alone, so a duplicate name keeps its first state.
    if (!mRegistry.emplace(name, state).second)
        return false;
    if (mRegistry.size() == 1)
        mStack.emplace_back(name);
    return true;
}

IBaseState* cGameStateManager::lookUp(const std::string& name) const
{
    auto it = mRegistry.find(name);
    return it == mRegistry.end() ? nullptr : it->second;
}

IBaseState* cGameStateManager::findState(const char* name) const
{
    if (!checkName(name))
        return nullptr;
    return lookUp(name);
}

const char* cGameStateManager::getCurrentStateName() const
{
    return mStack.empty() ? nullptr : mStack.back().c_str();
}

IBaseState* cGameStateManager::getCurrentState() const
{
    if (mStack.empty())
    {
        logMessage(kLogError, "no current state");
        return nullptr;
    }
    return lookUp(mStack.back());
}

void cGameStateManager::changeState(const char* name, const char* parameter, int32_t flags, float delay)
{
    if (!checkName(name))
        return;
    if (!std::isfinite(delay))
    {
        // A command due at NaN or infinity would never run and hold back every later one.
        logMessage(kLogError, "Invalid state change delay");
        delay = 0.0f;
    }
    // Cleared before the new command is queued, so that one survives.
    if (flags & 1)
        mCommands.clear();
    sStateCommand command;
    command.kind = eStateCommand::Change;
    copyText(command.name, name);
    copyText(command.parameter, parameter);
    // An absolute time: a delay of 2 at clock 12.5 falls due at 14.5.
    command.due = mClock + delay;
    queueCommand(command);
}

void cGameStateManager::queueCommand(const sStateCommand& command)
{
    mCommands.push_back(command);
}

void cGameStateManager::enterState(IBaseState* state, const char* name, const char* previous, const char* parameter)
{
    checkpoint(name);
    state->enter(previous, parameter);
}

void cGameStateManager::apply(const sStateCommand& command)
{
    // A copy, because previous points into it and must stay valid for enter after the stack entry
    // is popped.
    const std::string current = mStack.empty() ? std::string() : mStack.back();
    switch (command.kind)
    {
    case eStateCommand::Change:
    case eStateCommand::Push:
    {
        // Asking for the state already on top does nothing: it neither leaves nor enters again,
        // and the parameter is dropped.
        if (!mStack.empty() && current == command.name)
            return;
        IBaseState* next = lookUp(command.name);
        if (!next)
        {
            // Refused before the current state leaves, so the stack never holds a name without a state.
            logMessage(kLogError, "Invalid state name : %s", command.name);
            return;
        }
        const char* previous = mStack.empty() ? kInvalidState : current.c_str();
        if (IBaseState* state = mStack.empty() ? nullptr : lookUp(current))
        {
            if (command.kind == eStateCommand::Change)
                state->leave(command.name);
            else
                state->pause(command.name);
        }
        // From the stack A, B, a Change to C gives A, C, while a Push gives A, B, C with B paused.
        if (command.kind == eStateCommand::Change && !mStack.empty())
            mStack.pop_back();
        // Stacked before enter runs, so a state asking for the current name from its enter gets
        // its own.
        mStack.emplace_back(command.name);
        enterState(next, command.name, previous, command.parameter);
        return;
    }
    case eStateCommand::Pop:
    case eStateCommand::PopToRoot:
        // Pop goes round once, PopToRoot until one state is left. From A, B, C it runs C leave, B
        // resume, B leave, A resume, so states in between are resumed before they leave.
        do
        {
            if (mStack.size() <= 1)
                return;
            // Copied because resume needs the name after the entry is gone.
            std::string popped = mStack.back();
            if (IBaseState* state = lookUp(popped))
                state->leave(mStack[mStack.size() - 2].c_str());
            mStack.pop_back();
            if (IBaseState* state = lookUp(mStack.back()))
                state->resume(popped.c_str());
        } while (command.kind == eStateCommand::PopToRoot);
        return;
    default:
        logMessage(kLogError, "Invalid state command : %d", command.kind);
        return;
    }
}

void cGameStateManager::update(float dt)
{
    // Returning here keeps the first update pending until a state is registered.
    if (mRegistry.empty())
        return;
    // Written as a negated range so that NaN, which fails both comparisons, is logged too.
    if (!(dt >= 0.0f && dt < 100.0f))
        logMessage(kLogError, "Invalid delta time. Possibly uninitialized variable");
    // A long but real frame still counts; a NaN, infinite or negative time would freeze, skip or
    // rewind every delayed change, so it is not added.
    if (dt >= 0.0f && std::isfinite(dt))
        mClock += dt;

    // Runs before the queue, so a change queued before the first update finds the first state
    // already entered when it tells it to leave.
    if (mFirstUpdatePending)
    {
        mFirstUpdatePending = false;
        if (IBaseState* state = mStack.empty() ? nullptr : lookUp(mStack.back()))
            enterState(state, mStack.back().c_str(), kInvalidState, "");
    }

    // Only the front is tested. With commands due at 5 and then 1, neither runs at clock 2 and
    // both run at 5. A change queued from enter with no delay can still run in this same loop.
    while (!mCommands.empty() && !(mCommands.front().due > mClock))
    {
        // Taken off the queue before it runs: the target's enter may queue, or clear, commands.
        sStateCommand command = mCommands.front();
        mCommands.erase(mCommands.begin());
        apply(command);
    }

    for (size_t i = mStack.size(); i-- > 0;)
    {
        if (i >= mStack.size())
            continue; // a state shut the stack down from its update
        if (IBaseState* state = lookUp(mStack[i]))
            state->update(dt);
    }
}

void cGameStateManager::shutdown()
{
    if (!mRegistrationOpen)
        return;
    // States leave while the registry is still filled, because lookUp needs it.
    for (size_t i = mStack.size(); i-- > 0;)
        if (IBaseState* state = lookUp(mStack[i]))
            state->leave(kInvalidState);
    mStack.clear();
    // Drops plain pointers; the states themselves are not deleted.
    mRegistry.clear();
    mCommands.clear();
    mRegistrationOpen = false;
    mFirstUpdatePending = false;
    // Due times count from zero again after the next open.
    mClock = 0.0f;
}

} // namespace Tesk
