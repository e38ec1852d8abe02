#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::synth
{

// The whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);
// Writes the bytes, making the parent folders first; false when that fails.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tools::synth
