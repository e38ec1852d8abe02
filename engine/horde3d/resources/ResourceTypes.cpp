/*
 * Fills the registry with the factories through which declareResource creates resources of these
 * types. Geometry and textures also bring an initialisation function, which registerType calls on
 * the spot, so those two calls already do work beyond storing an entry. The types that pass null
 * need no such setup. A type that has not been registered makes declareResource return 0, so this
 * has to run before resources of these types are declared.
 */
#include "engine/horde3d/resources/ResourceTypes.h"

#include "engine/horde3d/resources/AnimationResource.h"
#include "engine/horde3d/resources/CodeResource.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/resources/TextureResource.h"

namespace Horde3D
{

void registerResourceTypes()
{
    ResourceRegistry& registry = Modules::resources();
    registry.registerType(GeometryResource::Type, "Geometry", GeometryResource::initType, GeometryResource::releaseType,
                          GeometryResource::factoryFunc);
    registry.registerType(AnimationResource::Type, "Animation", nullptr, nullptr, AnimationResource::factoryFunc);
    registry.registerType(MaterialResource::Type, "Material", nullptr, nullptr, MaterialResource::factoryFunc);
    registry.registerType(CodeResource::Type, "Code", nullptr, nullptr, CodeResource::factoryFunc);
    registry.registerType(ShaderResource::Type, "Shader", nullptr, nullptr, ShaderResource::factoryFunc);
    registry.registerType(TextureResource::Type, "Texture", TextureResource::initType, TextureResource::releaseType,
                          TextureResource::factoryFunc);
}

} // namespace Horde3D
