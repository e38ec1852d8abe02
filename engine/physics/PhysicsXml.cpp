#include "engine/physics/PhysicsXml.h"

#include <strings.h>

namespace Tesk
{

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

btVector3 readXyz(const pugi::xml_node& node, float missing)
{
    return btVector3(node.attribute("x").as_float(missing), node.attribute("y").as_float(missing),
                     node.attribute("z").as_float(missing));
}

btVector3 readYpr(const pugi::xml_node& node)
{
    return btVector3(node.attribute("y").as_float(0), node.attribute("p").as_float(0), node.attribute("r").as_float(0));
}

btMatrix3x3 yprBasis(const btVector3& ypr)
{
    btMatrix3x3 basis;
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
    shapes.clear();
    return compound;
}

} // namespace Tesk
