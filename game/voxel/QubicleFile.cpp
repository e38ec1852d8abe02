/*
 * Decodes and encodes voxel models held as a block of bytes. One cursor runs through the data, so
 * the voxels of a matrix have to be walked over even when it is not wanted, or the next matrix
 * header would not be found. The select function decides which matrices get memory, and take
 * receives each one as soon as it is decoded. The writer builds the same layout in a growing byte
 * vector and, when compressing, chooses between runs and single words.
 */
#include "game/voxel/QubicleFile.h"

#include "engine/core/cBytes.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>

namespace
{
const uint32_t kRunMarker = 2;
const uint32_t kSliceEnd = 6;

// Takes the six words as stored: sizes in 0 to 2, position in 3 to 5 as signed numbers, so
// 0xFFFFFFFF is -1. The axis tests come first, so the final product multiplies sizes that are
// already bounded. A size of 0 passes and gives a matrix without cells.
bool withinLimits(const uint32_t (&dims)[6])
{
    const uint32_t axis = uint32_t(kMaxVoxelVolumeAxis);
    for (int i = 0; i < 3; ++i)
    {
        const int32_t pos = int32_t(dims[3 + i]);
        if (dims[i] > axis || pos < -kMaxVoxelVolumeOrigin || pos > kMaxVoxelVolumeOrigin)
            return false;
    }
    return size_t(dims[0]) * dims[1] * dims[2] <= kMaxVoxelVolumeCells;
}

// Plain data: as many whole words as the bytes hold; the rest stays 0. Moves the cursor past the
// matrix (or to the end).
void readPlain(Tesk::cByteCursor& in, size_t count, uint32_t* out)
{
    // With 10 words expected and 23 bytes left, 5 words are read and the last 3 bytes are skipped
    // below.
    const size_t available = std::min(count, in.remaining() / 4);
    const uint8_t* bytes = nullptr;
    in.readBytes(available * 4, bytes);
    if (out != nullptr)
        for (size_t i = 0; i < available; ++i)
            out[i] = Tesk::loadLE32(bytes + i * 4);
    if (available < count)
        in.readBytes(in.remaining(), bytes);
}

// Run-length data, slice by slice; out may be null to walk over a matrix.
void readRunLength(Tesk::cByteCursor& in, size_t sliceSize, uint32_t sliceCount, uint32_t* out)
{
    for (uint32_t z = 0; z < sliceCount; ++z)
    {
        uint32_t* slice = out != nullptr ? out + size_t(z) * sliceSize : nullptr;
        size_t pos = 0;
        uint32_t word = 0;
        // An end word before the slice is full leaves its other voxels at the 0 the caller
        // assigned.
        while (in.readU32(word) && word != kSliceEnd)
        {
            size_t count = 1;
            if (word == kRunMarker)
            {
                uint32_t n = 0;
                // The value replaces word without being tested as a marker, so a run can carry
                // voxels whose word is 2 or 6.
                if (!in.readU32(n) || !in.readU32(word))
                    return;
                count = n;
            }
            // Runs past the slice are read but not stored.
            const size_t stored = pos < sliceSize ? std::min(count, sliceSize - pos) : 0;
            if (slice != nullptr)
                std::fill_n(slice + pos, stored, word);
            // Adding what was stored, not what was read, keeps pos within the slice: with a slice
            // of 16 and pos at 14, a run of 5 stores 2 and pos stops at 16.
            pos += stored;
        }
        if (in.remaining() == 0)
            return;
    }
}

void appendRunLengthSlice(std::vector<uint8_t>& out, const uint32_t* slice, size_t count)
{
    size_t i = 0;
    while (i < count)
    {
        size_t run = 1;
        while (i + run < count && slice[i + run] == slice[i])
            ++run;
        const uint32_t w = slice[i];
        // A run costs three words, so a pair is cheaper written out: 9, 9 stays as it is and 9, 9,
        // 9, 9 becomes 2, 4, 9. A lone 6 becomes 2, 1, 6, or it would end the slice.
        if (run >= 3 || w == kRunMarker || w == kSliceEnd)
        {
            Tesk::appendLE32(out, kRunMarker);
            Tesk::appendLE32(out, uint32_t(run));
            Tesk::appendLE32(out, w);
        }
        else
        {
            for (size_t k = 0; k < run; ++k)
                Tesk::appendLE32(out, w);
        }
        i += run;
    }
    Tesk::appendLE32(out, kSliceEnd);
}
} // namespace

eQubicleRead readQubicle(const uint8_t* data, size_t size, sQubicleHeader& header, const tQubicleSelect& select,
                         const tQubicleTake& take)
{
    if (data == nullptr || size < kQubicleHeaderSize)
        return eQubicleRead::TooShort;
    Tesk::cByteCursor in(data, size);
    uint32_t* fields[6] = {&header.version,    &header.colorFormat,           &header.zAxisOrientation,
                           &header.compressed, &header.visibilityMaskEncoded, &header.matrixCount};
    // The size check above guarantees these 24 bytes, so the results need no test.
    for (uint32_t* field : fields)
        in.readU32(*field);

    for (uint32_t m = 0; m < header.matrixCount; ++m)
    {
        uint8_t nameLength = 0;
        const uint8_t* name = nullptr;
        uint32_t dims[6];
        if (!in.readU8(nameLength) || !in.readBytes(nameLength, name))
            return eQubicleRead::Truncated;
        for (uint32_t& d : dims)
            if (!in.readU32(d))
                return eQubicleRead::Truncated;
        // Files come from players too: a matrix must fit a volume before anything is allocated.
        if (!withinLimits(dims))
            return eQubicleRead::TooLarge;
        sQubicleMatrix matrix;
        matrix.name.assign(reinterpret_cast<const char*>(name), nameLength);
        const bool wanted = !select || select(m, matrix.name);
        const size_t count = size_t(dims[0]) * dims[1] * dims[2];
        if (wanted)
        {
            matrix.sizeX = int32_t(dims[0]);
            matrix.sizeY = int32_t(dims[1]);
            matrix.sizeZ = int32_t(dims[2]);
            matrix.posX = int32_t(dims[3]);
            matrix.posY = int32_t(dims[4]);
            matrix.posZ = int32_t(dims[5]);
            matrix.words.assign(count, 0u);
        }
        uint32_t* out = wanted ? matrix.words.data() : nullptr;
        if (header.compressed == 0)
            readPlain(in, count, out);
        else
            readRunLength(in, size_t(dims[0]) * dims[1], dims[2], out);
        // Matrices handed over here stay with the receiver even if a later one ends the reading
        // with an error.
        if (wanted && take)
            take(std::move(matrix));
    }
    return eQubicleRead::Ok;
}

eQubicleRead readQubicleMatrices(const uint8_t* data, size_t size, sQubicleHeader& header,
                                 std::vector<sQubicleMatrix>& matrices)
{
    return readQubicle(data, size, header, nullptr, [&](sQubicleMatrix&& m) { matrices.push_back(std::move(m)); });
}

std::vector<uint8_t> writeQubicle(const std::vector<sQubicleMatrix>& matrices, bool compressed)
{
    std::vector<uint8_t> out;
    sQubicleHeader header;
    header.compressed = compressed ? 1 : 0;
    header.matrixCount = uint32_t(matrices.size());
    for (uint32_t field : {header.version, header.colorFormat, header.zAxisOrientation, header.compressed,
                           header.visibilityMaskEncoded, header.matrixCount})
        Tesk::appendLE32(out, field);
    for (const sQubicleMatrix& m : matrices)
    {
        const size_t count = size_t(std::max(m.sizeX, 0)) * size_t(std::max(m.sizeY, 0)) * size_t(std::max(m.sizeZ, 0));
        // The name length is stored in one byte. One unfit matrix discards the whole output,
        // including matrices already encoded.
        if (m.name.size() > 255 || m.words.size() != count)
            return {};
        out.push_back(uint8_t(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        for (int32_t v : {m.sizeX, m.sizeY, m.sizeZ, m.posX, m.posY, m.posZ})
            Tesk::appendLE32(out, uint32_t(v));
        if (!compressed)
        {
            for (uint32_t w : m.words)
                Tesk::appendLE32(out, w);
            continue;
        }
        const size_t slice = size_t(m.sizeX) * size_t(m.sizeY);
        // Each z slice is coded on its own, so a run stops at its end: a 2 x 2 x 2 matrix filled
        // with 9 gives 2, 4, 9, 6 twice.
        for (int32_t z = 0; z < m.sizeZ; ++z)
            appendRunLengthSlice(out, m.words.data() + size_t(z) * slice, slice);
    }
    return out;
}
