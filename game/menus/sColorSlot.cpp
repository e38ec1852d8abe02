/*
 * Turns a palette slot into the forms its users need: a packed brush value, GUI colours, a looping
 * preview and an entry in a volume's colour table. Colours travel as words with red in the lowest
 * byte, and floats are converted at the edges. registerColorSlot stores the tableIndex that
 * getBrushValue later packs, so a slot has to be registered before its brush value can refer to
 * its table entry.
 */
#include "game/menus/sColorSlot.h"

#include "engine/gui/cGuiAction.h"
#include "engine/gui/cWidget.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>

namespace
{

// rgb(255, 234, 0) gives 0x00EAFF. The parts are not masked, so each must be at most 255.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// Cuts off rather than rounds: 0.5 becomes 127. Values outside 0 to 1 end at 0 or 255, so they
// cannot spill into the neighbouring channel.
uint32_t channel(float value)
{
    return uint32_t(std::clamp(int(value * 255.0f), 0, 255));
}

} // namespace

uint32_t sColorSlot::getBrushValue() const
{
    // The frame count takes bits 16 to 19 and the speed bits 20 to 23: speed 3 with 2 frames adds
    // 0x320000. An index of 0 or below is packed as 0.
    const uint32_t index = tableIndex > 0 ? uint32_t(tableIndex) & kVoxelTableIndexBits : 0u;
    return (glass ? kVoxelGlass : 0u) | (uint32_t(speed & 0xF) << 20) | (uint32_t(frameCount & 0xF) << 16) | index;
}

Tesk::sGuiColor3f sColorSlot::getFrameColor(int32_t i) const
{
    return colorFromWord(frames[size_t(std::clamp(i, 0, kMaxFrames - 1))]);
}

std::array<sColorSlot, 12> makeDefaultColorSlots()
{
    const uint32_t colours[12] = {rgb(255, 255, 255), rgb(251, 242, 139), rgb(255, 234, 0),   rgb(248, 166, 111),
                                  rgb(150, 206, 135), rgb(0, 180, 168),   rgb(247, 145, 70),  rgb(244, 124, 96),
                                  rgb(240, 74, 110),  rgb(162, 94, 167),  rgb(221, 112, 170), rgb(255, 0, 0)};
    std::array<sColorSlot, 12> slots;
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].frames[0] = colours[i];
    // The last two slots show the special kinds: one glass colour, and one that alternates between
    // red and blue.
    slots[10].glass = true;
    slots[11].frames[1] = rgb(0, 0, 255);
    slots[11].frameCount = 2;
    return slots;
}

uint32_t colorWordFromFloats(float r, float g, float b)
{
    return rgb(channel(r), channel(g), channel(b));
}

Tesk::sGuiColor3f colorFromWord(uint32_t word)
{
    return {float(word & 0xFF) / 255.0f, float((word >> 8) & 0xFF) / 255.0f, float((word >> 16) & 0xFF) / 255.0f};
}

Tesk::cGuiAction* makeColorAnimation(const sColorSlot& slot)
{
    auto* sequence = new Tesk::cGuiSequence();
    const int32_t count = std::clamp(slot.frameCount, 1, sColorSlot::kMaxFrames);
    // Speed 1 holds each frame for 0.5 s and speed 5 for 0.1 s. Speeds below 1 count as 1, which
    // avoids a division by zero.
    const float wait = 0.5f / float(std::max(slot.speed, 1));
    for (int32_t i = 0; i < count; ++i)
    {
        sequence->addAction(Tesk::cGuiSet::create(Tesk::cWidget::getPropertyColor(), slot.getFrameColor(i)));
        sequence->addAction(new Tesk::cGuiDelay(wait));
    }
    return new Tesk::cGuiRepeatForever(sequence);
}

bool registerColorSlot(sColorSlot& slot, cVoxelVolume* body, const cVoxelUndoStack* undo)
{
    // Without a volume or a table there is nothing to register in: this counts as success and
    // leaves tableIndex as it was.
    if (body == nullptr || body->getColorTable() == nullptr)
        return true;
    const uint32_t count = uint32_t(std::clamp(slot.frameCount, 1, sColorSlot::kMaxFrames));
    slot.tableIndex = addColorTableEntry(body->getColorTable(), slot.frames.data(), count, 1);
    if (slot.tableIndex != -1)
        return true;
    // A result of -1 means no entry was obtained. One retry follows, and only if freeing unused
    // entries gained something.
    if (freeUnusedColorEntries(*body, undo) > 0)
        slot.tableIndex = addColorTableEntry(body->getColorTable(), slot.frames.data(), count, 1);
    if (slot.tableIndex != -1)
        return true;
    // Replaces the -1, so a failed slot falls back to index 0 and the caller learns of it from the
    // result.
    slot.tableIndex = 0;
    return false;
}
