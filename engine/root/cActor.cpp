/*
 * Publishes the actor class to the reflection system, so that actors can be created by name and
 * their properties go through the class's own getters and setters.
 */
#include "engine/root/cActor.h"

namespace Tesk
{

sClassInfo* cActor::sClass = nullptr;

void cActor::registerClass()
{
    // Qualified because the bare name would find this member function.
    sClass = Tesk::registerClass("cActor", "cObject", &newInstance);
    sClass->properties.push_back(new cProperty_int("UID", 1, "", &cActor::getUID, &cActor::setUID));
    sClass->properties.push_back(new cProperty_vec3("Position", 4, "", &cActor::getPosition, &cActor::setPosition));
    sClass->properties.push_back(
        new cProperty_quat("Orientation", 4, "", &cActor::getOrientation, &cActor::setOrientation));
    sClass->properties.push_back(new cProperty_float("Scale", 4, "", &cActor::getScale, &cActor::setScale));
}

} // namespace Tesk
