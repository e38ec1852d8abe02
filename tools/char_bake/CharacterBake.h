#pragma once

#include "game/voxel/QubicleFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Characters: voxel body parts (matrices of a voxel source) bound to a joint hierarchy, baked into
// a skinned renderer model with its geometry, materials, palette and a procedural animation.
namespace tools
{

struct sCharJoint
{
    std::string name;
    int parent = -1;     // index of an earlier joint, -1 for a root
    float pivot[3] = {}; // model space, in voxels
};

struct sCharPart
{
    std::string matrix; // the matrix, and the mesh's name
    int joint = 0;
    // A rigid part is a mesh node of its own at its joint's pivot, moved by the animation directly
    // (the head, which the game turns by its node); other parts are skinned to their joint.
    bool rigid = false;
    std::string group = "main"; // parts of a group share a material
};

enum eCharChannel
{
    kChanRx,
    kChanRy,
    kChanRz,
    kChanTx,
    kChanTy,
    kChanTz
};

enum eCharWave
{
    kWaveSin,    // amp * sin(2 pi (f - from) / period + phase)
    kWaveBounce, // amp * |sin(...)|
    kWaveConst   // amp
};

// One term of a joint channel over the frames from..to (inclusive); channels sum their terms.
// Angles in degrees, moves in voxels.
struct sCharMove
{
    int joint = 0;
    int channel = kChanRx;
    int from = 0, to = 0;
    int wave = kWaveSin;
    float amp = 0, period = 1, phase = 0;
};

// A bind pose other than the built one: rotations of joints (degrees) and a shift of the whole
// model (voxels), chosen when baking (the seated driver).
struct sCharPose
{
    std::string name;
    std::vector<std::pair<int, std::array<float, 3>>> rotations;
    float shift[3] = {};
};

struct sCharColour
{
    char key = 0;
    uint32_t rgb = 0; // red in the low byte
};

const int kCharPaletteSize = 64; // slots of the 64 x 1 palette texture

struct sCharSource
{
    float scale = 0.0625f;            // world units per voxel
    std::vector<sCharColour> colours; // in declaration order: palette slots
    std::vector<sQubicleMatrix> matrices;
    std::vector<sCharJoint> joints;
    std::vector<sCharPart> parts;
    int frames = 0; // 0: no animation
    std::vector<sCharMove> moves;
    std::vector<sCharPose> poses;
    std::string texture; // the parts' albedo texture; empty: the model's own palette "<name>.png"
};

// Reads a character source: the voxel source commands of qb_writer plus the rig commands of
// README.md. False with "line N: ..." on bad input.
bool readCharacterSource(const std::string& text, sCharSource& out, std::string& error);

struct sBakedCharacter
{
    std::string modelText;
    std::vector<uint8_t> geometry;
    std::vector<uint8_t> animation;                             // empty without frames
    std::vector<std::pair<std::string, std::string>> materials; // data path, text
    std::vector<uint8_t> palette; // kCharPaletteSize x 1 RGBA, when the source names no texture
    std::string palettePath;
};

// Bakes the character as data path NAME (e.g. "models/animals/cow": the model "NAME.h3d" names
// "NAME.geo", the materials "NAME_<group>.material"), bound in the pose named (empty: as built).
bool bakeCharacter(const sCharSource& source, const std::string& name, const std::string& pose, sBakedCharacter& out,
                   std::string& error);

// The palette of a source's colours (RGBA, kCharPaletteSize x 1), with colours replaced by key.
std::vector<uint8_t> characterPalette(const sCharSource& source, const std::vector<sCharColour>& replaced = {});

// Skin lists: "skin NAME K=RRGGBB ..." lines, one palette each, colours replaced by key. False
// with "line N: ..." for a key the source does not declare or a bad colour.
bool readSkins(const std::string& text, const sCharSource& source, std::vector<std::vector<uint8_t>>& palettes,
               std::vector<std::string>& names, std::string& error);

} // namespace tools
