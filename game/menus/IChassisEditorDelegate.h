#pragma once

#include <cstdint>

// What the farm world tells the car editor window while it edits the current car's body: the
// picker's finds and the undo stack's changes. The window hands itself to the world
// (IGarageHub::setEditorDelegate) and takes itself back before it goes. Main thread only.
class IChassisEditorDelegate
{
public:
    virtual ~IChassisEditorDelegate() = default;

    // The picker hit a voxel of the body: its word (colour-table index, frame count, speed, glass).
    virtual void onVoxelPicked(uint32_t voxel) = 0;
    // The picker hit a voxel of the car's carriage, whose voxels hold plain colours (0..1).
    virtual void onColorPicked(float red, float green, float blue) = 0;
    // The undo stack changed; empty tells whether nothing is left to undo.
    virtual void onUndoStackChanged(bool empty) = 0;
};
