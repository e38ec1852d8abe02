#pragma once

namespace Horde3D
{

// Registers the resource types of geometry (2), animations (3), materials (4), shader code (5),
// shaders (6) and textures (7) with the registry. Their static initialisation creates GPU
// objects, so this runs once the render device is initialised.
void registerResourceTypes();

} // namespace Horde3D
