#pragma once

#include "engine/core/cPackageWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace package_fixtures
{

constexpr uint32_t kKey = 0x5ec0a11du;

inline std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Deterministic bytes that do not compress (xorshift), of any length.
inline std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    for (auto& b : out)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed);
    }
    return out;
}

// Files that cover the block sizes the format treats differently: empty, under one word, a
// partly and a fully scrambled head, compressible text and incompressible noise.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> sampleFiles()
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i % 37) + " of a compressible text\n";
    return {
        {"empty.txt", {}},
        {"abc.bin", bytesOf("abc")},
        {"six.bin", bytesOf("sixsix")},
        {"Models/Car.h3d", noise(100, 1)},
        {"levels/track.json", bytesOf(text)},
        {"sounds/noise.wav", noise(5000, 2)},
    };
}

inline std::vector<uint8_t> buildPackage(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                         int32_t version, Tesk::eCompression::Enum compression, uint32_t key = kKey)
{
    Tesk::cPackageWriter writer(key, version);
    for (const auto& f : files)
        writer.addFile(f.first, f.second.data(), f.second.size(), compression);
    std::vector<uint8_t> out;
    writer.build(out);
    return out;
}

} // namespace package_fixtures
