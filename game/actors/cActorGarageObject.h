#pragma once

#include "engine/root/cActorMesh.h"

#include <cstdint>

// Base of every object of the farm that walks: numbers it with a mark that is unique for the
// program's run (1 for the first, then 2, ...; never reused), which it writes into the farm's
// occupancy grid where it stands. Not registered in the class registry.
class cActorGarageObject : public Tesk::cActorMesh
{
public:
    cActorGarageObject();

    int32_t getMark() const { return mMark; }

private:
    int32_t mMark;
};
