#pragma once

#include "engine/gui/sGuiTypes.h"

#include <array>
#include <cstdint>

class cVoxelUndoStack;
class cVoxelVolume;
namespace Tesk
{
class cGuiAction;
}

// One colour of the car editor's palette, and the colour editor's working copy: up to eight
// animation frames shown one after the other at `speed`, plain or glass. Colour words hold red in
// the low byte, then green, then blue; the top byte is ignored.
struct sColorSlot
{
    static constexpr int32_t kMaxFrames = 8;

    std::array<uint32_t, kMaxFrames> frames{0xFFFFFFu, 0, 0, 0, 0, 0, 0, 0}; // frame 0 is the slot's colour
    int32_t tableIndex = -1; // the body's colour-table entry of the frames, -1 when not registered
    bool glass = false;
    int32_t frameCount = 1; // 1..8
    int32_t speed = 4;      // 1..8; each frame shows for 0.5 / speed seconds

    // The voxel word that add block, brush and paint write, without the solid and face bits the
    // world adds: glass in bit 31, speed in bits 20-23, frame count in bits 16-19, the table index
    // (0 while not registered) in the low bits.
    uint32_t getBrushValue() const;
    // Frame i's colour as floats (byte / 255).
    Tesk::sGuiColor3f getFrameColor(int32_t i) const;
};

// The car editor's twelve starting slots: white, ten colours of the farm (slot 10 glass) and a red
// and blue blinker.
std::array<sColorSlot, 12> makeDefaultColorSlots();

// A colour word from floats 0..1 (int(channel * 255), truncated) and back (byte / 255).
uint32_t colorWordFromFloats(float r, float g, float b);
Tesk::sGuiColor3f colorFromWord(uint32_t word);

// Runs forever over the slot's frames: sets the target's "Color" to frame i, waits 0.5 / speed s,
// and on; a one-frame slot sets and waits the same way. A new action of reference count 0.
Tesk::cGuiAction* makeColorAnimation(const sColorSlot& slot);

// Gives the slot's frames an entry of the body's colour table (an equal entry or the first free
// one, the palette texture uploaded). When the table is full, the entries that neither the body's
// voxels nor the words the undo stack (optional) can put back use are freed first and the slot
// tried again. False when still no entry is free: the slot's table index is then 0 (white). A
// missing body or one without a colour table needs nothing: true.
bool registerColorSlot(sColorSlot& slot, cVoxelVolume* body, const cVoxelUndoStack* undo);
