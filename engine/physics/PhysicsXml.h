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

// Attributes "x", "y", "z" of a node; missing ones (or a missing node) read as the default.
btVector3 readXyz(const pugi::xml_node& node, float missing);
// Attributes "y", "p", "r" (radians) of an orientation node, as (y, p, r).
btVector3 readYpr(const pugi::xml_node& node);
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
