#pragma once

#include <cstdint>
#include <vector>

namespace Tesk
{

// How the physics loaders (descriptions, mesh data, vehicle definitions) read game files: the whole
// file into bytes, through the file manager (packages, then the data folder). Returns false for a
// missing or empty file, or when there is no file manager. Main thread only.
bool readPhysicsFile(const char* name, std::vector<uint8_t>& bytes);

// Replaces the reader (null restores the file manager). Tests serve files from memory through it.
using PhysicsFileReader = bool (*)(const char* name, std::vector<uint8_t>& bytes, void* user);
void setPhysicsFileReader(PhysicsFileReader reader, void* user);

} // namespace Tesk
