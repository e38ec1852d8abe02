#pragma once

#include <cstdint>
#include <string>

namespace Tesk
{

// Collision group and mask bits carried by every collision object. Two objects meet when each one's
// group is in the other's mask (and they are not both static).
struct eCollisionGroup
{
    enum Enum : int
    {
        Default = 1,  // every rigid body starts here, with mask All
        Vehicle = 2,  // chassis and loose car parts
        WheelRay = 4, // only the group of a suspension ray query
        Debris = 8,
        Static = 16,  // walkable and static level geometry; the only group a wheel ray hits
        Anchor = 256, // isolated anchors that meet only each other
        All = 0xFFFF,
    };
};

// Physics material ids stored on shapes and bodies.
struct ePhysicsMaterial
{
    enum Enum : int32_t
    {
        None = 0,
        Wood = 1,
        Metal = 2,
        Rubber = 3,
        Stone = 4,
        CarMetal = 5,
        Count = 6,
    };
};

// The material id of a description word ("wood", "metal", "rubber", "stone", "carmetal", any case);
// None for a null pointer or any other word.
int32_t physicsMaterialFromName(const char* name);

// Sounds of one material. The physics layer only stores them; the race world fills them and level
// actors play them on hard contacts.
struct sPhysicsMaterial
{
    std::string impactSound;
    std::string breakSound;
};

} // namespace Tesk
