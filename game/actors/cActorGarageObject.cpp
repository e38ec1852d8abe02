#include "game/actors/cActorGarageObject.h"

namespace
{
// Main thread only, like every actor's construction.
int32_t gLastMark = 0;
} // namespace

cActorGarageObject::cActorGarageObject() : mMark(++gLastMark) {}
