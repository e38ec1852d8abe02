#pragma once

#include "engine/core/cSmartPtr.h"

namespace Tesk
{

// A game state ("splash", "menu", ...), registered by name with the state stack, which calls it on
// the main thread. Weakly referenceable so that queued calls and listeners can target it. The stack
// does not own its states; they live as long as the program.
class IBaseState : public cWeakPtrBase
{
public:
    // The state becomes current; `previous` is the state that left ("invalid state" the first time),
    // `parameter` the text queued with the change.
    virtual void enter(const char* previous, const char* parameter) = 0;
    // Every frame while the state is on the stack; dt in seconds.
    virtual void update(float dt) = 0;
    // The state stops being current for good; `next` is the state that follows ("invalid state" at
    // shutdown).
    virtual void leave(const char* next) = 0;
    // Another state was pushed on top of this one.
    virtual void pause(const char* /*pushed*/) {}
    // The state above this one was popped.
    virtual void resume(const char* /*popped*/) {}
};

} // namespace Tesk
