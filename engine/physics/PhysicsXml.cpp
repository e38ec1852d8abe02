/*
 * Turns words and attributes of physics XML into shape objects, checked numbers, vectors and
 * rotations. The vector readers go through readNumber, which answers a bad value with a warning
 * and the fallback, so loading carries on. The angles from readYpr are in the order yprBasis
 * expects.
 */
#include "engine/physics/PhysicsXml.h"

#include "engine/core/cLogger.h"

#include <cmath>
#include <strings.h>

namespace Tesk
{

// The word must not be null, as strcasecmp reads it. The caller owns the new shape; an unknown
// word, or "mesh" where it is not allowed, gives null.
BulletShape* newShapeOfType(const char* word, bool allowMesh)
{
    if (strcasecmp(word, "box") == 0)
        return new BulletShapeBox();
    if (strcasecmp(word, "sphere") == 0)
        return new BulletShapeSphere();
    if (strcasecmp(word, "cylinder") == 0)
        return new BulletShapeCylinder();
    if (strcasecmp(word, "capsule") == 0)
        return new BulletShapeCapsule();
    if (strcasecmp(word, "convex") == 0)
        return new BulletShapeConvex();
    if (allowMesh && strcasecmp(word, "mesh") == 0)
        return new BulletShapeStaticConcave();
    return nullptr;
}

float readNumber(const pugi::xml_node& node, const char* attribute, float fallback, eNumber kind, const char* file)
{
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a)
        return fallback;
    const float value = a.as_float();
    // Indexed by the value of eNumber, so the texts must stay in its order.
    static const char* const kWanted[] = {"a finite number", "a finite number of 0 or more", "a finite number above 0"};
    // NaN and infinities fail for every kind. With NonNegative and a fallback of 1, "0" is kept
    // while "-2" logs a warning and gives 1.
    const bool ok = std::isfinite(value) && (kind == eNumber::Finite || (kind == eNumber::NonNegative && value >= 0) ||
                                             (kind == eNumber::Positive && value > 0));
    if (ok)
        return value;
    logMessage(kLogWarning, "%s: %s \"%s\" is \"%s\", not %s; keeping %g", file ? file : "", node.path().c_str(),
               attribute, a.value(), kWanted[int(kind)], double(fallback));
    return fallback;
}

btVector3 readXyz(const pugi::xml_node& node, float missing, eNumber kind, const char* file)
{
    return btVector3(readNumber(node, "x", missing, kind, file), readNumber(node, "y", missing, kind, file),
                     readNumber(node, "z", missing, kind, file));
}

btVector3 readYpr(const pugi::xml_node& node, const char* file)
{
    // Here "y" is an angle, not a coordinate, and it lands in element 0.
    return btVector3(readNumber(node, "y", 0, eNumber::Finite, file), readNumber(node, "p", 0, eNumber::Finite, file),
                     readNumber(node, "r", 0, eNumber::Finite, file));
}

btMatrix3x3 yprBasis(const btVector3& ypr)
{
    btMatrix3x3 basis;
    // setEulerZYX takes the angles about x, y and z, in radians, hence the reversed order: element
    // 0 turns about z. The angles (1.5708, 0, 0) turn the x axis onto y.
    basis.setEulerZYX(ypr[2], ypr[1], ypr[0]);
    return basis;
}

BulletShapeCompound* makeCompound(std::vector<std::unique_ptr<BulletShape>>& shapes, int32_t material)
{
    auto* compound = new BulletShapeCompound();
    compound->setMaterial(material);
    compound->create(btTransform::getIdentity(), nullptr, 0);
    for (auto& child : shapes)
        compound->addChild(child.get());
    // The vector owns the child wrappers, so this destroys them and must follow the last addChild;
    // the caller's list comes back empty.
    shapes.clear();
    return compound;
}

} // namespace Tesk
