#pragma once

#include "engine/physics/PhysicsMeshData.h"

#include <string>

namespace tools
{

// Reads the geometry of a Wavefront OBJ text: "v x y z" vertices and "f" faces of three or more
// corners (1-based or negative relative indices, "a/b/c" forms allowed), fanned into triangles.
// Other lines are ignored. False with a message naming the line on bad input.
bool parseObjMesh(const std::string& text, Tesk::sMeshData& out, std::string& error);

} // namespace tools
