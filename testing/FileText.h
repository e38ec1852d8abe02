#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testing_support
{

// The whole file as text; empty when it cannot be read (the caller's check then fails).
inline std::string readFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testing_support
