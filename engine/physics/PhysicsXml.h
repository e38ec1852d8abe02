#pragma once

#include "engine/physics/BulletShape.h"

#include <LinearMath/btMatrix3x3.h>
#include <pugixml.hpp>

#include <memory>
#include <vector>

// Pieces shared by the physics-description and vehicle-definition readers.
namespace Tesk
{

// A new shape for a type word (any case): "box", "sphere", "cylinder", "capsule", "convex", and "mesh"
// when allowed; null for any other word.
BulletShape* newShapeOfType(const char* word, bool allowMesh);

// What a number read from a definition may be.
enum class eNumber
{
    Finite,
    NonNegative, // finite and 0 or more
    Positive,    // finite and above 0
};

// An attribute of the node as a number of the kind, or the fallback when it is absent. A value of
// another kind is refused with a warning naming the file and the field, and the fallback kept.
float readNumber(const pugi::xml_node& node, const char* attribute, float fallback, eNumber kind, const char* file);
// Attributes "x", "y", "z" of a node, each read as above; missing ones (or a missing node) read as the
// default.
btVector3 readXyz(const pugi::xml_node& node, float missing, eNumber kind, const char* file);
// Attributes "y", "p", "r" (radians) of an orientation node, as (y, p, r); finite, 0 when missing.
btVector3 readYpr(const pugi::xml_node& node, const char* file);
// Rz(y) * Ry(p) * Rx(r).
btMatrix3x3 yprBasis(const btVector3& ypr);

// Whether [first, first + count) lies within [0, total).
inline bool rangeFits(int first, int count, int total)
{
    return first >= 0 && count >= 0 && first <= total - count;
}

// A compound over the shapes at their local transforms (identity, own mass 0, the given material);
// the child wrappers are emptied and freed.
BulletShapeCompound* makeCompound(std::vector<std::unique_ptr<BulletShape>>& shapes, int32_t material);

} // namespace Tesk
