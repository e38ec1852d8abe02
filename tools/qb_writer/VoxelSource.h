#pragma once

#include "game/voxel/QubicleFile.h"

#include <string>
#include <vector>

namespace tools
{

// Compiles a voxel model source (the text format of README.md: colours, matrices and the shapes
// that fill them) into Qubicle matrices whose words carry their colour, the solid bit, the glass
// bit and the visible faces. False with "line N: ..." in error on bad input.
bool compileVoxelSource(const std::string& text, std::vector<sQubicleMatrix>& matrices, std::string& error);

} // namespace tools
