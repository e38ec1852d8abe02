#pragma once

#include "engine/pyro/CPyroFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// Builds an effect from its text description (README.md of this folder gives the format): bitmaps
// with procedurally painted frames, and emitters with their layers, parameters and sub-emitters.
// The file should be made without a library (an effect to be written). False, with
// "line N: what is wrong" in error, for anything the description gets wrong.
bool parseEffectText(const std::string& text, PyroParticles::CPyroFile& file, std::string& error);

// The effect file (version 0x28000) of a text description, read back once with the particle
// library before it is handed out. False with the reason in error.
bool writeEffect(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

} // namespace tools
