#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The "H3DA" animation file, versions 2 and 3: sampled tracks of rotation, translation and scale
// per animated node name. Reading into plain frames and writing them back (tools make the game's
// animations with the writer).
namespace Horde3D
{

struct AnimFrame
{
    float rotation[4] = {0, 0, 0, 1}; // quaternion x, y, z, w
    float translation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
};
static_assert(sizeof(AnimFrame) == 40, "ten floats per frame in the file");

struct AnimTrack
{
    std::string name;
    // The frame count of the file, or 1 for a version-3 track stored as a single frame.
    std::vector<AnimFrame> frames;
};

struct AnimationFileData
{
    int version = 3;
    uint32_t frameCount = 0;
    std::vector<AnimTrack> tracks; // in file order
};

// Name hash of node and track names: h = h * 65599 + c over the bytes (signed), wrapping at 32 bits.
uint32_t animationNameHash(const char* name);

// Reads an "H3DA" file; false with the message for "Animation resource '%s': %s". Counts are
// checked against the data, so a truncated file fails instead of reading past its end.
bool readAnimationFile(const uint8_t* data, size_t size, AnimationFileData& out, std::string& error);

// Writes an "H3DA" file. Version 2 needs frameCount frames in every track; version 3 also takes
// tracks of a single frame (stored with the single-frame mark). Names must be below 256 bytes.
bool writeAnimationFile(const AnimationFileData& source, std::vector<uint8_t>& out, std::string& error);

} // namespace Horde3D
