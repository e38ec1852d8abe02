#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The Qubicle binary voxel format (".qb"): a header of six little-endian words and named matrices
// of 32-bit voxels R, G, B, A (the word A << 24 | B << 16 | G << 8 | R), A being the visibility
// mask (bit 0 visible, bits 1-6 the faces +x, -x, +y, -y, +z, -z). Plain data is x fastest, then
// y, then z; run-length data codes each z slice as words where 2 is followed by a count and a
// value, 6 ends the slice and any other word is one voxel.

struct sQubicleHeader
{
    uint32_t version = 0x00000101u;
    uint32_t colorFormat = 0; // 0 RGBA
    uint32_t zAxisOrientation = 1;
    uint32_t compressed = 0; // 0 plain, else run-length
    uint32_t visibilityMaskEncoded = 1;
    uint32_t matrixCount = 0;
};

struct sQubicleMatrix
{
    std::string name;
    int32_t sizeX = 0, sizeY = 0, sizeZ = 0;
    int32_t posX = 0, posY = 0, posZ = 0;
    // sizeX * sizeY * sizeZ words, x fastest.
    std::vector<uint32_t> words;
};

const uint32_t kQubicleHeaderSize = 24;

// Whether the reader decodes a matrix whose header it has read (index counts from 0), and what
// receives each decoded matrix.
using tQubicleSelect = std::function<bool(uint32_t index, const std::string& name)>;
using tQubicleTake = std::function<void(sQubicleMatrix&& matrix)>;

enum class eQubicleRead
{
    Ok,
    TooShort,  // less than a header: nothing read
    Truncated, // a matrix header ran past the data: reading stopped there
    TooLarge,  // a matrix was larger than a volume may be: reading stopped there
};

// Reads the header and decodes every selected matrix, in file order, handing each to take; the
// others are walked over. Voxel data past the end of the bytes reads as 0; run-length slices stop
// at the end of the data and never write past the matrix. A matrix beyond kMaxVoxelVolumeAxis per
// axis, kMaxVoxelVolumeCells cells or kMaxVoxelVolumeOrigin from the origin stops the reading
// before anything is allocated for it.
eQubicleRead readQubicle(const uint8_t* data, size_t size, sQubicleHeader& header, const tQubicleSelect& select,
                         const tQubicleTake& take);
// Every matrix of trusted data (the tools' own files).
eQubicleRead readQubicleMatrices(const uint8_t* data, size_t size, sQubicleHeader& header,
                                 std::vector<sQubicleMatrix>& matrices);

// A file of the matrices (header count = matrices.size(), visibility masks as the words carry
// them), plain or run-length. Words equal to the run-length markers 2 and 6 are written as runs.
// Empty when a name is longer than 255 bytes or a matrix's words do not match its size.
std::vector<uint8_t> writeQubicle(const std::vector<sQubicleMatrix>& matrices, bool compressed);
