#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools
{

// Paints the sprite frames of effects: white or grey shapes with alpha, which a layer's colour
// gradient tints. Painters and their parameters (all optional; a value "a..b" runs from a on the
// first frame to b on the last):
//   disc   core=0 power=1.5            soft round glow: opaque out to core, fading to the edge
//   puff   seed=1 lumps=6 softness=0.5 shade=0.35   a smoke puff of overlapping lumps, lit from above
//   spark  length=1 width=0.15         a streak along x with a hot core
//   star   rays=4 width=0.08 core=0.25 a glint: a small glow crossed by rays
//   ring   radius=0.7 width=0.12       a soft ring
//   block  bevel=0.18                  a voxel cube face: lit top and left edges, shaded bottom and right
//   chunk  seed=1 rough=0.35           an irregular clod of dirt or stone, shaded
// Every painter also takes gray=1 (the brightness of its white) and scale=1 (the shape's size
// within the frame).
struct SpriteSpec
{
    std::string painter;
    // Parameter values at the first and the last frame.
    std::map<std::string, std::pair<float, float>> params;
};

struct SpriteImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top-down
};

// The frame of frameCount; false with a message for an unknown painter or parameter.
bool paintSprite(const SpriteSpec& spec, int width, int height, int frame, int frameCount, SpriteImage& image,
                 std::string& error);

// An uncompressed 32-bit TGA of the image, top row first: what effect files embed as frames.
std::vector<uint8_t> encodeTga(const SpriteImage& image);

} // namespace tools
