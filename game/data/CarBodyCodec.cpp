/*
 * Packs the voxel words and the colour table of a car body into byte runs and unpacks them again.
 * The encoders choose a run kind from the words ahead and write a control byte, then the colour
 * bytes it needs. The decoders walk those bytes and check each run against the data and the cells
 * or entries left before they store it. Voxel and free-entry run lengths are stored less one, so a
 * run of zero cannot be written. The voxel decoder relies on a buffer of zeros, while the table
 * decoder resets its table itself.
 */
#include "game/data/CarBodyCodec.h"

#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>

namespace
{

// What a code keeps of a word: colour, frame count and speed, and the glass bit.
constexpr uint32_t kCodedBits = 0x80FFFFFFu;

// Only the top byte decides. Comparing under kCodedBits ignores bits 24 to 30 and so cannot tell
// empty from solid, which is why the run loops below also test for emptiness.
bool isEmpty(uint32_t word)
{
    return (word >> 24) == 0;
}

void appendCode(std::vector<uint8_t>& out, uint32_t word)
{
    out.push_back(uint8_t(word >> 16));
    out.push_back(uint8_t(word >> 8) | ((word & kVoxelGlass) ? 0x80 : 0));
    out.push_back(uint8_t(word));
}

// The word of a code; false for a colour-table index past the table.
bool decodeCode(const uint8_t* code, uint32_t& word)
{
    word = kVoxelSolid | uint32_t(code[0]) << 16 | uint32_t(code[1] & 0x0F) << 8 | code[2];
    if ((word & kVoxelTableIndexBits) >= uint32_t(kColorTableEntries))
        return false;
    if (code[1] & 0x80)
        word |= kVoxelGlass;
    return true;
}

} // namespace

std::vector<uint8_t> encodeBodyVoxels(const uint32_t* words, size_t count)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count)
    {
        const uint32_t v = words[i];
        size_t run = 1;
        if (isEmpty(v))
        {
            // Seven bits hold run - 1, hence the limit of 128: 300 empty voxels become 0xFF, 0xFF,
            // 0xAB, that is 128 + 128 + 44.
            while (i + run < count && run < 128 && isEmpty(words[i + run]))
                ++run;
            out.push_back(uint8_t(0x80 | (run - 1)));
        }
        else if (i + 1 == count || (words[i + 1] & kVoxelColorBits) == (v & kVoxelColorBits))
        {
            while (i + run < count && run < 64 && !isEmpty(words[i + run]) &&
                   (words[i + run] & kCodedBits) == (words[i + run - 1] & kCodedBits))
                ++run;
            out.push_back(uint8_t(0x40 | (run - 1)));
            appendCode(out, v);
        }
        else
        {
            // A voxel joins only if it differs from the one after it, so the first of an equal
            // pair is left to start a copy run. A B C C gives 0x01 with A and B, then 0x41 with
            // one C.
            while (i + run < count && run < 64 && !isEmpty(words[i + run]) &&
                   (i + run + 1 == count || (words[i + run] & kCodedBits) != (words[i + run + 1] & kCodedBits)))
                ++run;
            out.push_back(uint8_t(run - 1));
            for (size_t k = 0; k < run; ++k)
                appendCode(out, words[i + k]);
        }
        i += run;
    }
    return out;
}

eBodyDecode::Enum decodeBodyVoxels(const uint8_t* data, size_t length, uint32_t* words, size_t count)
{
    size_t pos = 0;
    size_t cell = 0;
    while (pos < length)
    {
        const uint8_t c = data[pos++];
        // In an empty run bit 0x40 belongs to the length: 0xC1 is 0x41 + 1 = 66 empty voxels,
        // while 0x41 is two copies of one code.
        const size_t run = size_t(c & (c & 0x80 ? 0x7F : 0x3F)) + 1;
        // Codes cut off by the end of the data are no voxels at all.
        const size_t codeBytes = c & 0x80 ? 0 : c & 0x40 ? 3 : 3 * run;
        if (length - pos < codeBytes)
            return eBodyDecode::Refused;
        // cell never passes count, so the subtraction cannot wrap. A run that is too long is
        // dropped whole, and the runs before it stay.
        if (run > count - cell)
            return eBodyDecode::Mismatch;
        if (c & 0x40 && !(c & 0x80))
        {
            uint32_t word = 0;
            if (!decodeCode(data + pos, word))
                return eBodyDecode::Refused;
            for (size_t k = 0; k < run; ++k)
                words[cell + k] = word;
        }
        else if (!(c & 0x80))
        {
            // A bad index found midway leaves earlier voxels written, so after Refused the caller
            // has to discard the buffer.
            for (size_t k = 0; k < run; ++k)
                if (!decodeCode(data + pos + 3 * k, words[cell + k]))
                    return eBodyDecode::Refused;
        }
        pos += codeBytes;
        cell += run;
    }
    return cell == count ? eBodyDecode::Exact : eBodyDecode::Mismatch;
}

std::vector<uint8_t> encodeColorTableRuns(const uint32_t* table)
{
    std::vector<uint8_t> out;
    int i = 1;
    while (i < kColorTableEntries)
    {
        // A table holds at most 8 frames an entry; a larger count in a damaged word is cut to that,
        // so the count byte always matches the triples after it.
        const uint32_t frames = std::min(colorTableFrameCount(table, i), uint32_t(kColorTableFrames));
        if (frames != 0)
        {
            out.push_back(uint8_t(frames));
            for (uint32_t k = 0; k < frames; ++k)
            {
                const uint32_t colour = table[i * kColorTableFrames + int(k)];
                out.push_back(uint8_t(colour >> 16));
                out.push_back(uint8_t(colour >> 8));
                out.push_back(uint8_t(colour));
            }
            ++i;
            continue;
        }
        // A wholly free table takes 8 bytes: seven times 0xFF for 896 entries, then 0xFE for the
        // last 127.
        int free = 1;
        while (free < 128 && i + free < kColorTableEntries && colorTableFrameCount(table, i + free) == 0)
            ++free;
        out.push_back(uint8_t(0x80 | (free - 1)));
        i += free;
    }
    return out;
}

eBodyDecode::Enum decodeColorTableRuns(const uint8_t* data, size_t length, uint32_t* table)
{
    initColorTable(table);
    size_t pos = 0;
    int index = 1;
    // Past entry 1024 nothing more can be set; stopping there also keeps the index from overflowing.
    while (pos < length && index <= kColorTableEntries)
    {
        const uint8_t c = data[pos++];
        if (c & 0x80)
        {
            // This may jump past the table without writing there: from entry 1000, 0xFF leads to
            // 1128, which ends the loop as a Mismatch.
            index += (c & 0x7F) + 1;
            continue;
        }
        const uint32_t frames = c;
        // This has to come before the copy, since colours holds only kColorTableFrames values.
        if (frames > uint32_t(kColorTableFrames) || index >= kColorTableEntries || length - pos < 3 * size_t(frames))
            return eBodyDecode::Mismatch;
        uint32_t colours[kColorTableFrames];
        for (uint32_t k = 0; k < frames; ++k, pos += 3)
            colours[k] = uint32_t(data[pos]) << 16 | uint32_t(data[pos + 1]) << 8 | data[pos + 2];
        // A count of 0 sets nothing and takes up its entry.
        if (frames != 0)
            setColorTableEntry(table, index, colours, frames);
        ++index;
    }
    return pos == length && index == kColorTableEntries ? eBodyDecode::Exact : eBodyDecode::Mismatch;
}
